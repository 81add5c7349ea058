// The two folders the engine works with: the writable data folder and the read-only packaged
// files. Both are set at start from the command line or the environment, never the working
// directory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

class Folders {
public:
    // Reads --data-dir / --packaged-dir (as "--x DIR" or "--x=DIR") from args, falling back to
    // CLIENT_DATA_DIR / CLIENT_PACKAGED_DIR. Relative paths are made absolute. The data folder is
    // created when missing. Throws FolderError when no data folder is given or it cannot be
    // created. Engine::Initialize calls this.
    static void Configure(const std::vector<std::string>& args, std::filesystem::path data_dir = {},
                          std::filesystem::path packaged_dir = {});
    static bool IsConfigured();
    // Throws FolderError before Configure.
    static const std::filesystem::path& DataPath();
    // Empty when the build has no packaged files.
    static const std::filesystem::path& PackagedPath();
    static void Reset();
};

}  // namespace engine
