// Helper's paths and small utilities.
#include "updater/helper.h"

#include <algorithm>

#include <engine/application.h>
#include <engine/folders.h>
#include <launcher/bundle_location.h>
#include <text/percent.h>

#include "updater/assets.h"

namespace AB {

// Builds the updater's paths and URLs, rewrites asset paths, and keeps the actions to run when
// loading a resource fails. The remote paths all go through Rooted, which joins a root from Assets
// with a folder and a file name, while local files are found through the launcher's
// BundleLocation. The list of actions is the only state held here; ResetState empties it.
std::vector<std::function<void()>> Helper::loadResFailAction_;

namespace {

std::string Rooted(const std::string& root, const std::string& folder, const std::string& path) {
    std::string out = root;
    // Adds the slash only if the root lacks one: "root" and "root/" give the same result. An empty
    // root gives a relative path, not one that starts with a slash.
    if (!out.empty() && out.back() != '/') out += '/';
    out += folder;
    out += '/';
    out += path;
    return out;
}

bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string Helper::GetBundlePath(const std::string& path, bool remote) {
    return GetDataPath(path, remote);
}

std::string Helper::GetDataPath(const std::string& path, bool remote) {
    if (!remote) return std::string(BundleSaveName) + "/" + path;
    return Rooted(Assets::AssetRootPath, BundleSaveName, path);
}

std::string Helper::GetRemoteBundleManifestPath() {
    // The save name serves as both folder and file name, so the path ends in the name, a slash,
    // the name again and "_size".
    return GetDataPath(BundleSaveName, true) + "_size";
}

std::string Helper::GetDynamicABDataPath(const std::string& path) {
    return Rooted(Assets::DynamicAssetRootPath, DynamicBundleSaveName, path);
}

std::string Helper::GetDynamicBundleManifestPath() {
    return GetDynamicABDataPath(DynamicBundleSaveName) + "_size";
}

std::string Helper::GetConfigCodeDynamicABDataPath(const std::string& path) {
    return Rooted(Assets::ConfigCodeDynamicAssetRootPath, ConfigCodeDynamicBundleSaveName, path);
}

std::string Helper::GetConfigCodeDynamicBundleManifestPath() {
    return GetConfigCodeDynamicABDataPath(ConfigCodeDynamicBundleSaveName) + "_size";
}

std::string Helper::GetRandomMapABDataPath(const std::string& path) {
    return Rooted(Assets::DyanmicRandomMapRootPath, DynamicRandomMapBundleSaveName, path);
}

std::string Helper::GetDynamicRandomMapManifestPath() {
    return GetRandomMapABDataPath(DynamicRandomMapBundleSaveName) + "_size";
}

std::string Helper::GetInternalPath(const std::string& path) {
    return engine::Folders::PackagedPath().string() + "/" + BundleSaveName + "/" + path;
}

std::optional<std::string> Helper::GetPlatformName() {
    switch (engine::Application::Platform()) {
        case engine::PlatformId::Windows:
            return "win32";
        case engine::PlatformId::IOS:
            return "ios";
        case engine::PlatformId::Android:
            return "android";
        default:
            return std::nullopt;
    }
}

// The ending is added, not swapped, so the original one stays in the path; other paths are left as
// they are.
void Helper::FixTextAssetExt(std::string& path) {
    if (EndsWith(path, STR_EXTENSION_PROTO) || EndsWith(path, STR_EXTENSION_TSV) ||
        EndsWith(path, STR_EXTENSION_DEF))
        path += ".txt";
}

// Gives the file name without folder and ending: "ui/hero" plus the atlas ending has its slash at
// 2 and its end at 7, so the 4 characters "hero" are taken. On false, atlasName is empty.
bool Helper::ConvertToAtlasName(std::string atlasPath, std::string& atlasName) {
    atlasName.clear();
    if (!EndsWith(atlasPath, STR_EXTENSION_ATLAS)) return false;
    // Backslashes are dropped, not turned into slashes, so they don't separate folders.
    atlasPath.erase(std::remove(atlasPath.begin(), atlasPath.end(), '\\'), atlasPath.end());
    const auto slash = atlasPath.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    const auto end = atlasPath.size() - std::string_view(STR_EXTENSION_ATLAS).size();
    // Keeps the unsigned length below from wrapping around. An empty name passes: "ui/" plus the
    // ending returns true with "".
    if (end < slash + 1) return false;
    atlasName = atlasPath.substr(slash + 1, end - slash - 1);
    return true;
}

void Helper::RegisterLoadResFailAction(std::function<void()> action) {
    if (action) loadResFailAction_.push_back(std::move(action));
}

void Helper::CallLoadResFailAction() {
    // Works on a copy, because an action may register another or reset the list, which would
    // invalidate the loop. An action added meanwhile runs at the next call.
    auto actions = loadResFailAction_;
    for (auto& action : actions) action();
}

void Helper::TraceTime(const std::string& /*name*/, const std::function<void()>& action) {
    if (action) action();
}

std::filesystem::path Helper::DataBundleFolder() {
    return Morv::BundleLocation::DataFolder();
}

bool Helper::IsPlainFileName(std::string_view name) {
    return Morv::BundleLocation::IsPlainFileName(name);
}

std::string Helper::FileUrl(const std::filesystem::path& path) {
    // A file URL has no working folder to start from, so the path is made absolute and its "." and
    // ".." parts are resolved before encoding.
    return "file://" +
           text::PercentEncode(std::filesystem::absolute(path).lexically_normal().string(), "/");
}

void Helper::ResetState() {
    loadResFailAction_.clear();
}

}  // namespace AB
