// File service requests, the profile-picture flow through the Java bridge and its status reports.
#include "hesk/sdk_file_server.h"

#include <fstream>
#include <iterator>

#include <hesk/errors.h>
#include <hesk/http2.h>
#include <hesk/jotra.h>
#include <hesk/names.h>
#include <hesk/sd.h>
#include <hesk/sdk_core.h>
#include <hesk/thread_manager.h>
#include <hesk/url_text.h>
#include <hesk/v3_sdk_manager.h>
#include <java/errors.h>

#include "base64_text.h"

namespace Hesk {
namespace {

// Sends pictures and files to the file service, downloads them, and runs the profile-picture flow.
// Plain uploads and downloads are static and keep no state; the multipart ones share
// MultipartUpload, which adds the token and the client id. The profile flow lives in the shared
// instance: GetUserProfile stores the callbacks and configuration and starts the Java activity,
// whose answer reaches OnLocalImage. From there the outcome is reported and a picture may go on
// through UploadProfile to ProfileUploadDone. As there is one set of callbacks, a new profile
// request also takes over reports still to come from an earlier one.
constexpr const char* kService = "fileserver";
constexpr const char* kAlbumClass = "com.zeph.zephalbum.ZephAlbum";
constexpr const char* kProfileActivityClass =
    "com.zeph.hesk.sdkfileserver.profile.ZephProfileActivity";
constexpr const char* kTooLarge = "图片大于1M,请上传小于1M 的图片";
constexpr const char* kNoToken = "character JWTToken error!";
constexpr const char* kRequestSuccess = "Request success";
constexpr const char* kUploadSuccess = "upload success";

// Goes through the serializer so that quotes and control characters in the value come out escaped.
std::string OneMember(const char* key, const std::string& value) {
    JsonValue object = JsonValue::object();
    object[key] = value;
    return Jotra::Serialize(object);
}

std::string JsonOr(const char* key, const std::string& text) {
    // Judged by the first character alone: a text starting with "{" is taken for a finished object
    // and passed unchanged, while null becomes {"upload":"null"} under the key "upload".
    return text.rfind('{', 0) == 0 ? text : OneMember(key, text);
}

// URL + "?client_id=" / "&client_id=" + GameId ":" GameId; unchanged without an application.
std::string WithFileClientId(std::string url) {
    const auto& app = V3SDKManager::Manager().appInfo;
    if (!app) return url;
    // The service path may already carry a query: "/upload/new" gets "?client_id=", a URL with a
    // "?" in it gets "&client_id=".
    url += url.find('?') != std::string::npos ? "&client_id=" : "?client_id=";
    url += UrlText::EncodeQueryComponent(app->GameId + ":" + app->GameId);
    return url;
}

std::string AsText(const SDKFileServer::Bytes& bytes) {
    // Built from the byte range, so zero bytes inside a picture are kept.
    return std::string(bytes.begin(), bytes.end());
}

// Multipart upload with the character token; `success_text` replaces the success message.
void MultipartUpload(const std::string& path, std::vector<web::MultipartPart> parts,
                     SDKFileServer::V3UploadCallBack callBack,
                     SDKFileServer::V3UploadProgress progress, const char* success_text) {
    // Read at the time of the call. Without a token the callback runs before this function
    // returns, and no request is made.
    const std::string token = V3SDKManager::Manager().CharacterToken();
    if (token.empty()) {
        if (callBack) callBack(false, kNoToken, std::nullopt);
        return;
    }
    const std::string url = WithFileClientId(Names::SharedInstance().GetServerUrl(kService) + path);
    auto request = Http2::CreateRequest(
        url, web::Method::Post,
        [callBack, success_text](bool success, const std::string& message,
                                 const std::optional<std::string>& content) {
            if (!callBack) return;
            // Only a success message is replaced; a failure keeps its own text. success_text is
            // captured as a bare pointer, so it must be null or a string that outlives the
            // request, such as the constants above.
            callBack(success, success && success_text ? std::string(success_text) : message,
                     content);
        });
    if (!request) return;
    // Parts, token header and progress receiver have to be in place before Send.
    request->SetMultipart(std::move(parts));
    request->SetRequestHeader(std::string(SDKCore::JWTTokenKey), SDKCore::CreateJWTToken(token));
    if (progress) request->OnUploadProgress(progress);
    try {
        request->Send();
    } catch (const std::exception& e) {
        // An exception from Send becomes an ordinary failure, so callers need no handler of their
        // own.
        if (callBack) callBack(false, std::string("error : ") + e.what(), std::nullopt);
    }
}

}  // namespace

std::string ProfileUpload::ProfileFileConfig::ToJson() const {
    // The enums go out as numbers; the default configuration gives compressType 1, uploadType 1
    // and mime "image/jpeg".
    JsonValue json = JsonValue::object();
    json["compressType"] = static_cast<int>(compressType);
    json["uploadType"] = static_cast<int>(uploadType);
    json["mime"] = mime;
    return Jotra::Serialize(json);
}

SDKFileServer& SDKFileServer::SharedManager() {
    // Created on first use and kept until the program ends, which the callbacks capturing this or
    // self rely on when they run later.
    static SDKFileServer server;
    return server;
}

const char* SDKFileServer::CheckTypeName(FileCheckType type) {
    switch (type) {
        case FileCheckType::WeakCheck:
            return "WeakCheck";
        case FileCheckType::StrongCheck:
            return "StrongCheck";
        // Also takes values outside the enum, so the check_type sent is one of three known names.
        default:
            return "NoCheck";
    }
}

// Answers still under way may arrive after this. They find empty callbacks and report nothing, and
// without a configuration OnLocalImage does not start an upload.
void SDKFileServer::Reset() {
    getImageCallback = nullptr;
    UserProfileConfig_.reset();
    Config.reset();
    _profileUploadCallBack = nullptr;
    _profileUploadProgress = nullptr;
    androidProfileListener.reset();
    _mainActivity = java::ObjectRef();
}

void SDKFileServer::OriginImageSelectView(GetImageCallback callBack) {
    // An empty callback leaves the earlier receiver in place.
    if (callBack) getImageCallback = std::move(callBack);
}

void SDKFileServer::OriginAndroidAlbum(const std::string& objectName,
                                       const std::string& methodName) {
    java::ClassRef(kAlbumClass).CallStatic("OpenAlbum", objectName, methodName);
}

void SDKFileServer::OriginAndroidAlbumWithoutCompress(const std::string& objectName,
                                                      const std::string& methodName) {
    java::ClassRef(kAlbumClass).CallStatic("OpenAlbumWithoutCompress", objectName, methodName);
}

void SDKFileServer::UploadImage(const std::string& imageBase64String, FileCheckType checkType,
                                const std::string& env, const std::string& dataMime,
                                const std::string& mfileName, UploadImageCallBack callback,
                                const std::string& dirPrefix) {
    std::string reason;
    // Decoding serves to validate and measure; what is sent below is the original Base64 text.
    const auto bytes = fileserver::DecodeBase64(imageBase64String, reason);
    if (!bytes) {
        if (callback) callback(false, "error : " + reason, std::nullopt);
        return;
    }
    // The limit applies to the decoded size: 1048575 bytes pass, 1048576 are refused, although the
    // text for them is about a third longer.
    if (bytes->size() >= kPictureLimit) {
        if (callback) callback(false, kTooLarge, std::nullopt);
        return;
    }
    const std::string url = Names::SharedInstance().GetServerUrl(kService) + "/upload" +
                            "?access_token=" + "&check_type=" + CheckTypeName(checkType) +
                            "&env=" + UrlText::EncodeQueryComponent(env) +
                            "&data_mime=" + UrlText::EncodeQueryComponent(dataMime) +
                            "&file_name=" + UrlText::EncodeQueryComponent(mfileName) +
                            "&dir_prefix=" + UrlText::EncodeQueryComponent(dirPrefix);
    JsonValue body = JsonValue::object();
    body["content"] = imageBase64String;
    Http2::Post(url, Jotra::Serialize(body), std::move(callback),
                {{"Content-Type", "application/x-www-form-urlencoded"}});
}

void SDKFileServer::DownloadImage(const std::string& url, DownloadCallBack callback) {
    Http2::GetWithDownloadData(url, std::move(callback));
}

void SDKFileServer::UploadFile(const Bytes& file, V3UploadCallBack callBack,
                               const std::string& fileName, V3UploadProgress uploadProgress,
                               const std::string& dataMime, const std::string&,
                               FileCheckType checkType,
                               const std::optional<std::string>& dirPrefix) {
    std::vector<web::MultipartPart> parts;
    parts.push_back(web::MultipartPart::Field("check_type", CheckTypeName(checkType)));
    // Absent means the field is left out; an empty prefix is still sent as an empty field.
    if (dirPrefix) parts.push_back(web::MultipartPart::Field("dir_prefix", *dirPrefix));
    parts.push_back(web::MultipartPart::File(
        "file", fileName, AsText(file), dataMime.empty() ? "application/octet-stream" : dataMime));
    // No success text is given, so the caller sees the message of the request itself.
    MultipartUpload("/upload/new", std::move(parts), std::move(callBack), std::move(uploadProgress),
                    nullptr);
}

void SDKFileServer::UploadFile(const Bytes& file, V3UploadCallBack callBack,
                               V3UploadProgress uploadProgress, const std::string& dataMime,
                               const std::string& env, FileCheckType checkType,
                               const std::optional<std::string>& dirPrefix) {
    // The default type is filled in here because the other overload would turn an empty one into
    // "application/octet-stream".
    UploadFile(file, std::move(callBack), "image.png", std::move(uploadProgress),
               dataMime.empty() ? "image/png" : dataMime, env, checkType, dirPrefix);
}

void SDKFileServer::DownloadFile(const std::string& url, DownloadCallBack CallBack,
                                 V3DownloadProgress DownloadProgress) {
    auto request = Http2::CreateRequest(url, web::Method::Get,
                                        [CallBack](bool success, const std::string& message,
                                                   const std::optional<std::string>& content) {
                                            if (!CallBack) return;
                                            // No content stays none, while an empty reply becomes
                                            // an empty byte list, so the caller can tell them
                                            // apart.
                                            std::optional<Bytes> bytes;
                                            if (content)
                                                bytes.emplace(content->begin(), content->end());
                                            CallBack(success, message, bytes);
                                        });
    if (!request) return;
    // Registered before Send, so that progress is reported from the start.
    if (DownloadProgress) request->OnDownloadProgress(DownloadProgress);
    try {
        request->Send();
    } catch (const std::exception& e) {
        if (CallBack) CallBack(false, std::string("error : ") + e.what(), std::nullopt);
    }
}

void SDKFileServer::UploadProfile(const Bytes& file, V3UploadCallBack CallBack,
                                  V3UploadProgress UploadProgress,
                                  const std::optional<std::string>& DataMime,
                                  FileCheckType CheckType) {
    const std::string mime = DataMime ? *DataMime : "image/jpeg";
    // The name follows the type: "image/jpeg" gives image.jpeg, a type without "jpeg" in it, such
    // as "image/png", gives image.png.
    const std::string name = mime.find("jpeg") != std::string::npos ? "image.jpeg" : "image.png";
    std::vector<web::MultipartPart> parts;
    parts.push_back(web::MultipartPart::Field("check_type", CheckTypeName(CheckType)));
    parts.push_back(web::MultipartPart::Field("file_type", "1"));
    parts.push_back(web::MultipartPart::File("file", name, AsText(file), mime));
    // The constant replaces the message on success, and ProfileUploadDone passes it on to the
    // host.
    MultipartUpload("/upload/permanent", std::move(parts), std::move(CallBack),
                    std::move(UploadProgress), kUploadSuccess);
}

void SDKFileServer::GetUserProfile(std::shared_ptr<UserProfileConfig> userProfileConfig,
                                   GetProfileUploadCallBack callBack,
                                   ProfileUploadProgress profileUploadProgress) {
    // Without a receiver nothing is touched, so an earlier request keeps its callbacks.
    if (!callBack) return;
    // Stored before the checks below, since their errors are reported through this very member.
    // The progress receiver is replaced along with it, even by an empty one.
    _profileUploadCallBack = std::move(callBack);
    _profileUploadProgress = std::move(profileUploadProgress);
    if (!userProfileConfig) return CallBackUserProfileError("userProfileConfig is null");
    if (!userProfileConfig->FileConfig()) {
        return CallBackUserProfileError("userProfileConfig.FileConfig is null");
    }
    UserProfileConfig_ = userProfileConfig;
    const std::string& activity_class = userProfileConfig->AndroidMainActivityFullName();
    if (activity_class.empty()) {
        return CallBackUserProfileError("android must has MainActivityFullName");
    }
    // The activity is looked up once and then kept until Reset; a later request with another class
    // name still uses the kept one.
    if (!_mainActivity) {
        try {
            _mainActivity =
                java::ClassRef(activity_class).GetStatic<java::ObjectRef>("currentActivity");
        } catch (const std::exception& e) {
            // Logged and not reported here: the check that follows turns both an exception and a
            // null field into one error for the host.
            SD::LogError(std::string("find main activity: ") + e.what());
        }
    }
    if (!_mainActivity)
        return CallBackUserProfileError("Main Activity not found at " + activity_class);

    Config = userProfileConfig->FileConfig();
    auto listener = std::make_shared<java::InterfaceProxy>(kProfileInterface);
    listener->On("LocalImageCallBack", [this](const java::Args& args) {
        // Runs on a Java thread; nothing it raises reaches the Java side.
        try {
            // The picture is an optional third argument; an answer without it is handled as one
            // with an empty value.
            OnLocalImage(java::Arg<std::int32_t>(args, 0), java::Arg<std::string>(args, 1),
                         args.size() > 2 ? args[2] : java::Value());
        } catch (const std::exception&) {
        }
        return java::Value();
    });
    // The member keeps the listener alive after this method returns, as the Java answer comes
    // later. A new request replaces it.
    androidProfileListener = listener;
    try {
        const java::ClassRef activity(kProfileActivityClass);
        // The interface is set before the fetch starts, so the activity has a receiver by the time
        // it can answer.
        activity.CallStatic("setProfileInterface", listener->Object());
        activity.CallStatic("FetchProfile", _mainActivity, Config->ToJson());
    } catch (const std::exception& e) {
        CallBackUserProfileError(FormatText("call exception as:{0}", {e.what()}));
    }
}

void SDKFileServer::OnLocalImage(std::int32_t code, const std::string& msg,
                                 const java::Value& bytesObj) {
    // Called on a Java thread: the report takes copies of code and msg to the main thread. Code 1
    // is a success, 2 a cancel, and the rest are errors.
    ThreadManager::RunInMainThread([this, code, msg] {
        if (code == 1) {
            CallBackUserProfileLocalSuccess(msg, "");
        } else if (code == 2) {
            CallBackUserProfileCancel(msg);
        } else {
            CallBackUserProfileError(msg);
        }
    });
    // Only a successful local picture goes on to the upload; cancel and error end with their
    // report.
    if (code != 1) return;
    const auto config = UserProfileConfig_;
    const auto file_config = Config;
    if (!config || !file_config || file_config->uploadType == FileUploadType::NoUpload) return;
    Bytes bytes;
    // The bytes arrive inside a Java object whose "Buffer" field holds them. They are copied out
    // here, so the main thread gets plain data and no Java object.
    if (const auto* holder = bytesObj.AsObject(); holder && *holder) {
        const java::Value buffer = (*holder)->GetField("Buffer");
        if (const auto* data = buffer.AsBytes()) bytes = *data;
    }
    // With no bytes the flow ends at the local-success report, and no upload status follows.
    if (bytes.empty()) return;
    // The SDK's session state and requests belong to the main thread: the upload starts there,
    // right after the local-success report.
    ThreadManager::RunInMainThread([this, bytes = std::move(bytes), config, file_config] {
        UploadProfile(
            bytes, ProfileUploadDone(),
            [this](std::int64_t up, std::int64_t length) {
                CallBackProfileUploadProgress(up, length);
            },
            file_config->mime, config->checkType);
    });
}

// Turns the end of the request into a final status. A transfer that succeeded is not enough, as
// the reply must also carry code 200: {"code":200,"result":{"a":1}} reports UPLOAD_SUCCESS with
// {"a":1}, and {"code":403,"message":"no"} reports UPLOAD_ERROR with {"err":"no"}.
SDKFileServer::V3UploadCallBack SDKFileServer::ProfileUploadDone() {
    return
        [this](bool success, const std::string& message, const std::optional<std::string>& data) {
            if (!success) return CallBackUserProfileUploadError(message);
            try {
                const auto json = Jotra::Deserialize(data);
                // Thrown to reach the catch below, which reports an unusable reply as "parse
                // error" and the reason.
                if (!json || !json->is_object()) throw SdkError("reply is not a JSON object");
                const auto code = json->find("code");
                if (code == json->end()) throw SdkError("reply has no code");
                if (Jotra::ToInt64(*code) == 200) {
                    const auto result = json->find("result");
                    // A reply without a result still counts as a success; its data becomes
                    // {"upload":"null"} through JsonOr.
                    CallBackUserProfileUploadSuccess(
                        message, result == json->end() ? "null" : Jotra::Serialize(*result));
                } else {
                    CallBackUserProfileUploadError(Jotra::SafeGetString(*json, "message"));
                }
            } catch (const std::exception& e) {
                // Also catches what the conversion of the code or the reading of the message
                // throws, so the host gets an upload status and not an exception.
                CallBackUserProfileUploadError(FormatText("parse error {0}", {e.what()}));
            }
        };
}

void SDKFileServer::SendImage2Server(const std::filesystem::path& uri) {
    auto& self = SharedManager();
    // Type and check come from the latest profile request, so one must have got as far as storing
    // both. The upload type is not consulted: calling this uploads even under NoUpload.
    if (!self.UserProfileConfig_ || !self.Config) {
        throw SdkError("SendImage2Server: no profile request was made");
    }
    std::ifstream in(uri, std::ios::binary);
    if (!in) throw SdkError("SendImage2Server: cannot open " + uri.string());
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw SdkError("SendImage2Server: cannot read " + uri.string());
    // Takes the same path as a picture from the activity, so progress and result reach the
    // callbacks of the latest profile request.
    UploadProfile(
        bytes, self.ProfileUploadDone(),
        [&self](std::int64_t up, std::int64_t length) {
            self.CallBackProfileUploadProgress(up, length);
        },
        self.Config->mime, self.UserProfileConfig_->checkType);
}

void SDKFileServer::CallBackUserProfileError(const std::string& errorMessage) {
    if (_profileUploadCallBack) {
        // A message that is already a JSON object passes as it is; "userProfileConfig is null"
        // becomes {"err":"userProfileConfig is null"}.
        _profileUploadCallBack(SDKFileProfileStatus::ERROR, JsonOr("err", errorMessage), "");
    }
}

void SDKFileServer::CallBackUserProfileCancel(const std::string& cancelMessage) {
    if (_profileUploadCallBack) {
        _profileUploadCallBack(SDKFileProfileStatus::CANCEL, JsonOr("cancel", cancelMessage), "");
    }
}

void SDKFileServer::CallBackUserProfileLocalSuccess(const std::string& successInfo,
                                                    const std::string& localURI) {
    if (_profileUploadCallBack) {
        // Both texts are wrapped whatever they contain, unlike in the error and cancel reports.
        // OnLocalImage passes no path, which gives {"local_uri":""}.
        _profileUploadCallBack(SDKFileProfileStatus::LOCAL_SUCCESS,
                               OneMember("success", successInfo), OneMember("local_uri", localURI));
    }
}

void SDKFileServer::CallBackUserProfileUploadError(const std::string& errorMessage) {
    if (_profileUploadCallBack) {
        // Same shape as the local error; the status alone tells a failed upload from a failed
        // fetch.
        _profileUploadCallBack(SDKFileProfileStatus::UPLOAD_ERROR, JsonOr("err", errorMessage), "");
    }
}

void SDKFileServer::CallBackUserProfileUploadSuccess(const std::string& successInfo,
                                                     const std::string& data) {
    if (_profileUploadCallBack) {
        // The data is the serialized result: an object goes through unchanged, while a list or
        // plain value is wrapped as text under "upload".
        _profileUploadCallBack(SDKFileProfileStatus::UPLOAD_SUCCESS,
                               OneMember("success", successInfo), JsonOr("upload", data));
    }
}

void SDKFileServer::CallBackProfileUploadProgress(std::int64_t uploaded, std::int64_t length) {
    // The progress receiver is optional, so an upload without one runs silently up to its final
    // status.
    if (_profileUploadProgress) _profileUploadProgress(uploaded, length);
}

}  // namespace Hesk
