// The debug configuration file in the data folder, checked once per process at load time.
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <engine/folders.h>
#include <engine/log.h>

#include "foundation/foundation.h"

namespace Hesk {

void Foundation::GetLogConfigAtFile() {
    const std::filesystem::path file = engine::Folders::DataPath() / "FoundationConfig";
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        engine::Log::Warning("Foundation : debug config file not exist.");
        return;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    if (content.str().empty()) {
        engine::Log::Warning("Foundation : debug config file is empty.");
    }
    // The content is read but not interpreted.
}

void QarnFoundationRuntimeInit() {
    // Once per process, as soon as the engine knows its data folder.
    static std::mutex mutex;
    static bool done = false;
    std::lock_guard lock(mutex);
    if (done || !engine::Folders::IsConfigured()) return;
    done = true;
    Foundation::GetLogConfigAtFile();
}

}  // namespace Hesk
