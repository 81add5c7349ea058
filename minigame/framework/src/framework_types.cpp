// Registration of the framework's types for both copies.
#include "tamskg/framework_types.h"

#include <assets/asset.h>

#include "tamskg/delegate_mgr.h"
#include "tamskg/fps_mgr.h"
#include "tamskg/game_entry.h"
#include "tamskg/localize_mgr.h"
#include "tamskg/mono_func.h"
#include "tamskg/pool_mgr.h"
#include "tamskg/refer.h"
#include "tamskg/tamsk_game.h"
#include "tamskg/tamsk_game_path.h"
#include "tamskg/tamsk_level.h"

namespace CasualGame::TamskGShared {

namespace {

template <class Copy>
std::string Named(const char* name) {
    return std::string(CopyNamespace<Copy>()) + "." + name;
}

template <class Copy>
void RegisterCopy() {
    using engine::TypeRegistry;
    TypeRegistry::Register<TamskMonoT<Copy>>(Named<Copy>("TamskMono"))
        .Field("_eventSuber", &TamskMonoT<Copy>::_eventSuber);
    TypeRegistry::Register<TamskMonoAsyncT<Copy>, TamskMonoT<Copy>>(Named<Copy>("TamskMonoAsync"));
    TypeRegistry::Register<TamskMonoSingletonBaseT<Copy>, TamskMonoT<Copy>>(
        Named<Copy>("TamskMonoSingleton"));
    TamskGamePathT<Copy>::RegisterType();
    TypeRegistry::Register<TamskGameT<Copy>, TamskMonoT<Copy>>(Named<Copy>("TamskGame"))
        .Field("TamskGamePath", &TamskGameT<Copy>::TamskGamePath)
        .Field("debugMgr", &TamskGameT<Copy>::debugMgr)
        .Field("Language", &TamskGameT<Copy>::Language)
        .Field("levelIndex", &TamskGameT<Copy>::levelIndex)
        .Order(kOrderTamskGame);
    detail::RegisterManagerType<Copy, DelegateMgrT<Copy>>(Named<Copy>("DelegateMgr"))
        .Order(kOrderManager);
    detail::RegisterManagerType<Copy, TamskLocalizeMgrT<Copy>>(Named<Copy>("TamskLocalizeMgr"))
        .Order(kOrderLocalizeMgr);
    TypeRegistry::Register<TamskLocalizerT<Copy>>(Named<Copy>("TamskLocalizer"))
        .Field("key", &TamskLocalizerT<Copy>::key);
}

}  // namespace

template <class Copy>
void TamskGamePathT<Copy>::RegisterType() {
    using P = TamskGamePathT<Copy>;
    assets::DataAssets::Register<P>(Named<Copy>("TamskGamePath"))
        .Field("gameName", &P::gameName)
        .Field("gamePath", &P::gamePath)
        .Field("artPath", &P::artPath)
        .Field("dataPath", &P::dataPath)
        .Field("luaPath", &P::luaPath)
        .Field("matPath", &P::matPath)
        .Field("otherPath", &P::otherPath)
        .Field("prefabPath", &P::prefabPath)
        .Field("scriptPath", &P::scriptPath)
        .Field("shaderPath", &P::shaderPath)
        .Field("PoolReferSo", &P::PoolReferSo)
        .Field("savePath", &P::savePath)
        .Field("FolderPath", &P::FolderPath)
        .Field("AssetBundlePrefix", &P::AssetBundlePrefix)
        .Field("ShadowHidden", &P::ShadowHidden)
        .Field("ShadowUI", &P::ShadowUI);
}
template void TamskGamePathT<LuaHostCopy>::RegisterType();
template void TamskGamePathT<StandAloneCopy>::RegisterType();

void RegisterFrameworkTypes() {
    static const bool done = [] {
        RegisterCopy<LuaHostCopy>();
        RegisterCopy<StandAloneCopy>();
        using lib_Vorlane::TamskG::TamskLevel;
        engine::TypeRegistry::Register<TamskLevel, TamskMonoT<LuaHostCopy>>(
            Named<LuaHostCopy>("TamskLevel"))
            .Field("levelPrefix", &TamskLevel::levelPrefix)
            .Field("levelIndex", &TamskLevel::levelIndex);
        using namespace Holvi::TamskG;
        engine::TypeRegistry::Register<TamskGameEntryGenFromPrefab, TamskMonoT<StandAloneCopy>>(
            Named<StandAloneCopy>("TamskGameEntryGenFromPrefab"))
            .Order(kOrderPartBuilder);
        detail::RegisterManagerType<StandAloneCopy, TamskLoadMgr>(
            Named<StandAloneCopy>("TamskLoadMgr"))
            .Order(kOrderManager);
        RegisterReferTypes();
        MonoFunc::RegisterRelayTypes();
        return true;
    }();
    (void)done;
}

}  // namespace CasualGame::TamskGShared
