// File operations on the shared external storage; the storage root comes from the Java side.
#include "foundation/game_file_util_android.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <engine/log.h>
#include <java/handles.h>

#include "foundation/foundation_logger.h"
#include "foundation/java_names.h"
#include "foundation/qarn_open_udid.h"

namespace Hesk {

namespace fs = std::filesystem;

// The root is asked from Java on each call, and a failure becomes an empty string, which
// GetWritePath passes on as no path.
std::string GameFileUtilAndroid::GetAndroidExternalStoragePath() {
    try {
        const std::string path = java::ClassRef(JavaNames::kEnvironment)
                                     .CallStatic<java::ObjectRef>("getExternalStorageDirectory")
                                     .Call<std::string>("getAbsolutePath");
        FoundationLogger::Log("ExternalStoragePath is " + path);
        return path;
    } catch (const std::exception& e) {
        FoundationLogger::Log(e.what());
        return "";
    }
}

std::string GameFileUtilAndroid::GetWritePath(const std::string& filepath) {
    const std::string root = GetAndroidExternalStoragePath();
    // Without this check a failed lookup would leave filepath alone, which would then point below
    // the root of the file system.
    if (root.empty()) return "";
    // No separator is added, so filepath has to begin with a slash: "/storage/emulated/0" and
    // "/a/b" give "/storage/emulated/0/a/b".
    return root + filepath;
}

bool GameFileUtilAndroid::FileExist(const std::string& filepath) {
    std::string dropped;
    return FileExist(filepath, dropped);
}

bool GameFileUtilAndroid::FileExist(const std::string& filepath, std::string& outFullPath) {
    if (filepath.empty()) return false;
    const std::string full = GetWritePath(filepath);
    std::error_code ec;
    // A folder of that name does not count. The error_code form makes an unreachable path read as
    // absent instead of throwing, and outFullPath is left untouched on failure.
    if (full.empty() || !fs::is_regular_file(full, ec)) return false;
    outFullPath = full;
    return true;
}

bool GameFileUtilAndroid::CreateFolderByFile(const std::string& filepath) {
    // The folder is what precedes the last slash, so "/a/b/c" creates "/a/b". A name without a
    // slash, or with just a leading one as in "/c", has no folder to create and gives false.
    const auto slash = filepath.rfind('/');
    if (slash == std::string::npos) return false;
    const fs::path folder = filepath.substr(0, slash);
    if (folder.empty()) return false;
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    fs::create_directories(folder, ec);
    return !ec;
}

void GameFileUtilAndroid::WriteFile(const std::string& fileName, const std::string& info) {
    if (fileName.empty()) return;
    std::error_code ec;
    if (!fs::exists(fileName, ec)) {
        FoundationLogger::Log("File  exist is fileName = " + fileName);
        // The result can be ignored, since opening the file below fails if the folder is absent.
        CreateFolderByFile(fileName);
    }
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) return;
    // A line break is added after the content, and ReadUDID strips it when it reads the id back.
    out << info << '\n';
    // Closing flushes the buffer, so a full disk may show only here. The stream is tested again
    // before the write is logged.
    out.close();
    if (!out) return;
    // The only content written here is the device id.
    FoundationLogger::Log("WriteFile externnal is fileName = " + fileName +
                          ", info = " + QarnOpenUDID::Mask(info) + ";");
}

std::string GameFileUtilAndroid::ReadFile(const std::string& fileName) {
    std::error_code ec;
    // A missing file is an ordinary case and gives empty text without an error in the log.
    if (fileName.empty() || !fs::exists(fileName, ec)) return "";
    auto fail = [&](const std::string& reason) {
        engine::Log::Error("FileUtil.ReadFile {" + fileName + ": " + reason + "}");
        return std::string();
    };
    // On Linux a folder can be opened for reading and fails only at the read, so it is turned away
    // first.
    if (fs::is_directory(fileName, ec)) return fail(std::strerror(EISDIR));
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return fail(std::strerror(errno));
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return fail("read error");
    return content;
}

}  // namespace Hesk
