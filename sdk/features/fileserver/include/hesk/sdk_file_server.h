// SDKFileServer: uploads and downloads at the directory's file service ("fileserver"): a Base64
// picture, multipart files and the profile picture, which it can also fetch from the phone's
// profile-picture activity through the Java bridge; and the album picker. Host calls and every
// callback run on the main thread; Java answers are moved there through ThreadManager.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <java/handles.h>
#include <java/interface_proxy.h>

namespace Hesk {

enum class SDKFileProfileStatus {
    LOCAL_SUCCESS = 1,
    CANCEL = 2,
    ERROR = 3,
    ERROR_COMPRESS = 4,
    UPLOAD_SUCCESS = 5,
    UPLOAD_ERROR = 6,
};

class SDKFileServer;

namespace ProfileUpload {

enum class CompressType { NoCompress = 0, Compress = 1 };
enum class FileUploadType { NoUpload = 0, Upload = 1 };

struct ProfileFileConfig {
    CompressType compressType = CompressType::Compress;
    FileUploadType uploadType = FileUploadType::Upload;
    std::string mime = "image/jpeg";
    // {"compressType": n, "uploadType": n, "mime": text}, as handed to Java.
    std::string ToJson() const;
};

}  // namespace ProfileUpload

class SDKFileServer {
public:
    enum class FileCheckType { NoCheck = 0, WeakCheck = 1, StrongCheck = 2 };
    using CompressType = ProfileUpload::CompressType;
    using FileUploadType = ProfileUpload::FileUploadType;
    using Bytes = std::vector<std::uint8_t>;

    using GetImageCallback = std::function<void(const std::string& imageBase64String)>;
    using UploadImageCallBack = std::function<void(bool success, const std::string& message,
                                                   const std::optional<std::string>& content)>;
    using DownloadCallBack = std::function<void(bool success, const std::string& message,
                                                const std::optional<Bytes>& imageData)>;
    using V3UploadCallBack = std::function<void(bool success, const std::string& message,
                                                const std::optional<std::string>& data)>;
    using V3UploadProgress = std::function<void(std::int64_t uploaded, std::int64_t length)>;
    using V3DownloadProgress = V3UploadProgress;
    using ProfileUploadProgress = V3UploadProgress;
    using GetProfileUploadCallBack = std::function<void(
        SDKFileProfileStatus status, const std::string& message, const std::string& data)>;
    using IOSFileserverCallback =
        std::function<void(int code, const std::string& message, const std::string& data)>;

    // Configuration of one profile request.
    class UserProfileConfig {
    public:
        UserProfileConfig(FileCheckType checkType, std::string androidMainActivityFullName,
                          std::shared_ptr<ProfileUpload::ProfileFileConfig> fileConfig)
            : checkType(checkType),
              androidMainActivityFullName(std::move(androidMainActivityFullName)),
              _fileConfig(std::move(fileConfig)) {}
        FileCheckType CheckType() const { return checkType; }
        const std::string& AndroidMainActivityFullName() const {
            return androidMainActivityFullName;
        }
        const std::shared_ptr<ProfileUpload::ProfileFileConfig>& FileConfig() const {
            return _fileConfig;
        }

        FileCheckType checkType = FileCheckType::NoCheck;
        std::string androidMainActivityFullName;
        std::shared_ptr<ProfileUpload::ProfileFileConfig> _fileConfig;
    };

    static constexpr std::size_t kPictureLimit = 1048576;  // decoded pictures stay below this
    static constexpr const char* kProfileInterface =
        "com.zeph.hesk.sdkfileserver.profile.GetProfileInterface";

    static SDKFileServer& SharedManager();

    void OriginImageSelectView(GetImageCallback callBack);
    // Static Java calls ZephAlbum.OpenAlbum / OpenAlbumWithoutCompress(objectName, methodName).
    void OriginAndroidAlbum(const std::string& objectName, const std::string& methodName);
    void OriginAndroidAlbumWithoutCompress(const std::string& objectName,
                                           const std::string& methodName);

    // POST of {"content": BASE64} (form content type, no token) to "/upload". A picture of
    // kPictureLimit bytes or more is refused; a text that is not Base64 answers
    // (false, "error : " + reason, none). Values in the URL are percent-encoded.
    static void UploadImage(const std::string& imageBase64String, FileCheckType checkType,
                            const std::string& env, const std::string& dataMime,
                            const std::string& mfileName, UploadImageCallBack callback,
                            const std::string& dirPrefix);
    static void DownloadImage(const std::string& url, DownloadCallBack callback);

    // Multipart POST to "/upload/new" with the character token: "check_type", "dir_prefix"
    // (when given) and the file. Without a token: (false, "character JWTToken error!", none).
    static void UploadFile(const Bytes& file, V3UploadCallBack callBack,
                           const std::string& fileName, V3UploadProgress uploadProgress,
                           const std::string& dataMime, const std::string& env,
                           FileCheckType checkType, const std::optional<std::string>& dirPrefix);
    // The same with the file name "image.png" and the default type "image/png".
    static void UploadFile(const Bytes& file, V3UploadCallBack callBack,
                           V3UploadProgress uploadProgress, const std::string& dataMime,
                           const std::string& env, FileCheckType checkType,
                           const std::optional<std::string>& dirPrefix);
    static void DownloadFile(const std::string& url, DownloadCallBack CallBack,
                             V3DownloadProgress DownloadProgress);
    // Multipart POST to "/upload/permanent"; success says "upload success".
    static void UploadProfile(const Bytes& file, V3UploadCallBack CallBack,
                              V3UploadProgress UploadProgress,
                              const std::optional<std::string>& DataMime, FileCheckType CheckType);

    // Fetches a profile picture through the phone's activity and uploads it unless the
    // configuration says NoUpload; statuses go to callBack.
    void GetUserProfile(std::shared_ptr<UserProfileConfig> userProfileConfig,
                        GetProfileUploadCallBack callBack,
                        ProfileUploadProgress profileUploadProgress = {});
    // Uploads a stored picture with the configuration of the latest profile request. Raises
    // SdkError without one, or when the file cannot be read.
    static void SendImage2Server(const std::filesystem::path& uri);

    void CallBackUserProfileError(const std::string& errorMessage);
    void CallBackUserProfileCancel(const std::string& cancelMessage);
    void CallBackUserProfileLocalSuccess(const std::string& successInfo,
                                         const std::string& localURI);
    void CallBackUserProfileUploadError(const std::string& errorMessage);
    void CallBackUserProfileUploadSuccess(const std::string& successInfo, const std::string& data);
    void CallBackProfileUploadProgress(std::int64_t uploaded, std::int64_t length);

    // Name of a check type ("NoCheck", ...).
    static const char* CheckTypeName(FileCheckType type);

    GetImageCallback getImageCallback;
    std::shared_ptr<UserProfileConfig> UserProfileConfig_;
    std::shared_ptr<ProfileUpload::ProfileFileConfig> Config;

    SDKFileServer(const SDKFileServer&) = delete;
    SDKFileServer& operator=(const SDKFileServer&) = delete;

    // Forgets the receivers, configurations, listener and the kept activity (tests).
    void Reset();

private:
    SDKFileServer() = default;
    void OnLocalImage(std::int32_t code, const std::string& msg, const java::Value& bytesObj);
    V3UploadCallBack ProfileUploadDone();

    GetProfileUploadCallBack _profileUploadCallBack;
    ProfileUploadProgress _profileUploadProgress;
    std::shared_ptr<java::InterfaceProxy> androidProfileListener;
    java::ObjectRef _mainActivity;
};

}  // namespace Hesk
