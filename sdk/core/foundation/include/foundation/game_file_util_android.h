// Files on the shared external storage, used only while the storage switch is on.
#pragma once

#include <string>

namespace Hesk {

class GameFileUtilAndroid {
public:
    // Whether the device id may be read from and written to external storage. Starts false;
    // only a step that obtains storage permission may turn it on.
    static inline bool mCanWriteStorage = false;
    static inline std::string mExternalStorageDirectoryPath;

    // The external storage root from the Java side; "" on any error.
    static std::string GetAndroidExternalStoragePath();
    // Storage root + filepath; "" when the root is "".
    static std::string GetWritePath(const std::string& filepath);
    static bool FileExist(const std::string& filepath);
    static bool FileExist(const std::string& filepath, std::string& outFullPath);
    // Creates the folder part of filepath; false without a "/" or on an error.
    static bool CreateFolderByFile(const std::string& filepath);
    // Writes info and a line end to the full path fileName; errors end it silently.
    static void WriteFile(const std::string& fileName, const std::string& info);
    // The whole file at the full path fileName; "" when missing or on an error (logged).
    static std::string ReadFile(const std::string& fileName);
    static bool CanWriteStorage() { return mCanWriteStorage; }
    static void RequestExternal() { mCanWriteStorage = false; }
};

}  // namespace Hesk
