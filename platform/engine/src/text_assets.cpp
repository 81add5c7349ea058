// Built-in text assets read from the packaged folder's resources.
#include "engine/text_assets.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/folders.h"

namespace engine {
namespace {

// Finds a text asset by name in the packaged resources and returns its whole content. Load refuses
// names that are empty, rooted or hold a ".." part, then tries the name as given and after that
// with each extension in list order. The first file that can be read wins, and no match gives
// nullopt.
constexpr const char* kResourcesFolder = "resources";
constexpr const char* kExtensions[] = {".txt", ".json", ".bytes", ".xml", ".csv"};

// A relative name that stays inside the resources folder.
bool SafeName(std::string_view name) {
    if (name.empty()) return false;
    std::filesystem::path p{std::string(name)};
    if (p.is_absolute() || p.has_root_name()) return false;
    // Whole path parts are compared, so "a..b" passes while "a/../b" is refused.
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
}

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
    std::error_code ec;
    // A folder or a missing path counts as not found; passing ec keeps the check from throwing.
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

}  // namespace

std::optional<TextAsset> TextAssets::Load(std::string_view name) {
    const std::filesystem::path& packaged = Folders::PackagedPath();
    if (packaged.empty() || !SafeName(name)) return std::nullopt;
    std::filesystem::path base = packaged / kResourcesFolder / std::string(name);
    if (auto text = ReadFile(base)) return TextAsset{std::string(name), std::move(*text)};
    for (const char* ext : kExtensions) {
        std::filesystem::path file = base;
        // Appends instead of replacing an extension: "level.1" tries "level.1.txt".
        file += ext;
        if (auto text = ReadFile(file)) return TextAsset{std::string(name), std::move(*text)};
    }
    return std::nullopt;
}

}  // namespace engine
