// Bundle folder places and the plain-file-name check.
#include "launcher/bundle_location.h"

#include <algorithm>

#include <engine/folders.h>

namespace Morv {

// Places the bundle folder under the engine's data and packaged paths, and tells whether a name
// can stand for one file inside a folder.
std::filesystem::path BundleLocation::DataFolder() {
    return engine::Folders::DataPath() / kFolderName;
}

std::filesystem::path BundleLocation::PackagedFolder() {
    return engine::Folders::PackagedPath() / kFolderName;
}

bool BundleLocation::IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Separators of both styles are refused, and so is a zero character, which would end a C path
    // early.
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || c == '\\' || c == '\0'; });
}

}  // namespace Morv
