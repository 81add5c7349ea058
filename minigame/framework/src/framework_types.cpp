// Registration of the framework's types for both copies.
#include "tamskg/framework_types.h"

#include <assets/asset.h>

#include "tamskg/delegate_mgr.h"
#include "tamskg/fps_mgr.h"
#include "tamskg/fsm.h"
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

// Registers the framework's classes, assets and records with the engine's type registry, so that
// they are known by name together with their listed fields. RegisterFrameworkTypes is the way in
// and does its work once: it registers the records, then runs RegisterCopy for each of the two
// copies, then adds the types that belong to one copy alone. Names are built from the namespace of
// the copy, which keeps the two sets of otherwise equal type names apart.
template <class Copy>
std::string Named(const char* name) {
    return std::string(CopyNamespace<Copy>()) + "." + name;
}

// Runs once per copy with the same steps, so a type added here is registered for both. Types that
// belong to one copy go into RegisterFrameworkTypes instead.
template <class Copy>
void RegisterCopy() {
    using engine::TypeRegistry;
    // TamskMono goes in first because the component types after it name it as their base.
    TypeRegistry::Register<TamskMonoT<Copy>>(Named<Copy>("TamskMono"))
        .Field("_eventSuber", &TamskMonoT<Copy>::_eventSuber);
    TypeRegistry::Register<TamskMonoAsyncT<Copy>, TamskMonoT<Copy>>(Named<Copy>("TamskMonoAsync"));
    // The registered name leaves out the Base of the class name; a lookup by name has to use
    // TamskMonoSingleton.
    TypeRegistry::Register<TamskMonoSingletonBaseT<Copy>, TamskMonoT<Copy>>(
        Named<Copy>("TamskMonoSingleton"));
    TamskPluginT<Copy>::RegisterType();
    TamskGamePathT<Copy>::RegisterType();
    TypeRegistry::Register<TamskGameT<Copy>, TamskMonoT<Copy>>(Named<Copy>("TamskGame"))
        .Field("TamskGamePath", &TamskGameT<Copy>::TamskGamePath)
        .Field("debugMgr", &TamskGameT<Copy>::debugMgr)
        .Field("Language", &TamskGameT<Copy>::Language)
        .Field("levelIndex", &TamskGameT<Copy>::levelIndex)
        .Order(kOrderTamskGame);
    detail::RegisterManagerType<Copy, DelegateMgrT<Copy>>(Named<Copy>("DelegateMgr"))
        .Order(kOrderManager);
    using Loc = TamskLocalizeMgrT<Copy>;
    // LanguageCsv is declared in the base LocalizeMgrCopyFields, so &Loc::LanguageCsv has the type
    // of a pointer into that base. The cast turns it into a pointer to a member of Loc, the type
    // being registered.
    detail::RegisterManagerType<Copy, Loc>(Named<Copy>("TamskLocalizeMgr"))
        .Field("LanguageCsv",
               static_cast<decltype(LocalizeMgrCopyFields<Copy>::LanguageCsv) Loc::*>(
                   &Loc::LanguageCsv))
        .Order(kOrderLocalizeMgr);
    TypeRegistry::Register<TamskLocalizerT<Copy>>(Named<Copy>("TamskLocalizer"))
        .Field("key", &TamskLocalizerT<Copy>::key);
}

}  // namespace

// Name and member pointer are given separately, so renaming a member does not change the
// registered name. A new member stays unknown to the registry until it gets its own line here.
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
        .Field("ShadowUI", &P::ShadowUI)
        .Field("plugins", &P::plugins);
}

// Apart from pluginPath, the path fields come in pairs of one cur and one tar entry, and both
// halves need their own line.
template <class Copy>
void TamskPluginT<Copy>::RegisterType() {
    using P = TamskPluginT<Copy>;
    assets::DataAssets::Register<P>(Named<Copy>("TamskPlugin"))
        .Field("description", &P::description)
        .Field("pluginName", &P::pluginName)
        .Field("pluginPath", &P::pluginPath)
        .Field("curArtPath", &P::curArtPath)
        .Field("tarArtPath", &P::tarArtPath)
        .Field("curDataPath", &P::curDataPath)
        .Field("tarDataPath", &P::tarDataPath)
        .Field("curLuaPath", &P::curLuaPath)
        .Field("tarLuaPath", &P::tarLuaPath)
        .Field("curMatPath", &P::curMatPath)
        .Field("tarMatPath", &P::tarMatPath)
        .Field("curOtherPath", &P::curOtherPath)
        .Field("tarOtherPath", &P::tarOtherPath)
        .Field("curPrefabPath", &P::curPrefabPath)
        .Field("tarPrefabPath", &P::tarPrefabPath)
        .Field("curScriptPath", &P::curScriptPath)
        .Field("tarScriptPath", &P::tarScriptPath)
        .Field("curShaderPath", &P::curShaderPath)
        .Field("tarShaderPath", &P::tarShaderPath);
}
// The bodies above live in this source file, so each copy has to be instantiated explicitly for
// callers elsewhere to link. These lines instantiate RegisterType alone, not the whole class.
template void TamskPluginT<LuaHostCopy>::RegisterType();
template void TamskPluginT<StandAloneCopy>::RegisterType();
template void TamskGamePathT<LuaHostCopy>::RegisterType();
template void TamskGamePathT<StandAloneCopy>::RegisterType();

void RegisterFrameworkTypes() {
    // The static's initialiser runs the lambda once, and other threads arriving meanwhile wait for
    // it. If a step throws, done stays uninitialised and the next call repeats everything from the
    // start. No step may call RegisterFrameworkTypes itself, because re-entering a static's
    // initialisation is undefined behaviour.
    static const bool done = [] {
        // Records first: the copies' fields hold them.
        RegisterReferTypes();
        Holvi::TamskG::Fsm::RegisterFsmTypes();
        RegisterCopy<LuaHostCopy>();
        RegisterCopy<StandAloneCopy>();
        using lib_Vorlane::TamskG::TamskLevel;
        // Exists for the Lua-host copy only. Its base TamskMonoT<LuaHostCopy> was registered by
        // RegisterCopy just before, so this has to stay below those calls.
        engine::TypeRegistry::Register<TamskLevel, TamskMonoT<LuaHostCopy>>(
            Named<LuaHostCopy>("TamskLevel"))
            .Field("levelPrefix", &TamskLevel::levelPrefix)
            .Field("levelIndex", &TamskLevel::levelIndex);
        using namespace Holvi::TamskG;
        // Exists for the stand-alone copy only, and likewise names a base that RegisterCopy has
        // already registered.
        engine::TypeRegistry::Register<TamskGameEntryGenFromPrefab, TamskMonoT<StandAloneCopy>>(
            Named<StandAloneCopy>("TamskGameEntryGenFromPrefab"))
            .Field("list", &TamskGameEntryGenFromPrefab::list)
            .Order(kOrderPartBuilder);
        detail::RegisterManagerType<StandAloneCopy, TamskLoadMgr>(
            Named<StandAloneCopy>("TamskLoadMgr"))
            .Order(kOrderManager);
        MonoFunc::RegisterRelayTypes();
        return true;
    }();
    (void)done;
}

}  // namespace CasualGame::TamskGShared
