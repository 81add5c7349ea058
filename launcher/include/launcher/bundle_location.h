// Where bundle files live and how the launcher learns their names: the bundle folder below the
// writable data and packaged folders, the check that a bundle file name stays inside it, and the
// manifest lookup the updater provides.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Morv {

struct BundleLocation {
    // Folder of bundle files below the data folder, the packaged folder and the CDN root.
    static constexpr const char* kFolderName = "AssetBundles";
    // Data folder + "/AssetBundles".
    static std::filesystem::path DataFolder();
    // Packaged folder + "/AssetBundles".
    static std::filesystem::path PackagedFolder();
    // A name without separators or NUL that is not "." or "..": it cannot leave the folder.
    static bool IsPlainFileName(std::string_view name);
};

// The bundle manifest as the launcher sees it; the updater implements it once the manifest is
// read and registers it with Launch::SetBundleResolver. Main thread only.
class IBundleResolver {
public:
    virtual ~IBundleResolver() = default;
    // The bundle file name holding a lower-case asset path, or none when the manifest lacks it.
    virtual std::optional<std::string> ResourceNameOf(const std::string& lowerAssetPath) = 0;
    // A bundle file of the data folder could not be opened (reason says why): it is of no use
    // and the next start must fetch it again.
    virtual void StoredBundleUnusable(const std::string& resourceName,
                                      const std::string& reason) = 0;
};

}  // namespace Morv
