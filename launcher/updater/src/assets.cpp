// Assets: entry point of the bundle update and name-table queries.
#include "updater/assets.h"

#include "updater/bundles.h"
#include "updater/helper.h"

namespace AB {

engine::Task<void> Assets::Initialize(bool isCheckCDN, bool isCheckDynamic,
                                      bool isCheckDynamicConfigCode,
                                      bool isCheckDynamicRandomMapUnit) {
    auto init = Bundles::InitializeBundles(isCheckCDN, isCheckDynamic, isCheckDynamicConfigCode,
                                           isCheckDynamicRandomMapUnit);
    co_await std::move(init);
}

// path is taken by value, so the caller's string stays as it was whatever the extension step does
// to it. The lookup that follows ignores ASCII case.
bool Assets::Exists(std::string path) {
    Helper::FixTextAssetExt(path);
    return Bundles::State().msData.Names.Contains(path);
}

// Looks the path up exactly as given, without the extension step of Exists.
bool Assets::ExistsPrefab(const std::string& path) {
    return Bundles::State().msData.Names.Contains(path);
}

// Empties the four root paths only; the manifest that Exists queries is not touched here.
void Assets::ResetState() {
    AssetRootPath.clear();
    DynamicAssetRootPath.clear();
    ConfigCodeDynamicAssetRootPath.clear();
    DyanmicRandomMapRootPath.clear();
}

}  // namespace AB
