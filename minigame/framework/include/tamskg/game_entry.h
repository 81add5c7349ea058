// The entry of a framework game: it makes the root registry the instance, registers the managers,
// waits until every asynchronously initialised one is ready and opens the gate one frame later.
// The stand-alone copy adds the entry that first builds the game's parts from object templates,
// the loading tracker and the pluggable asset loader. Main thread only; the routines are frame
// routines of their components.
#pragma once

#include <engine/task.h>
#include <render/texture.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tamskg/refer.h"
#include "tamskg/tamsk_game.h"
#include "tamskg/tamsk_mono.h"

namespace CasualGame::TamskGShared {

template <class Copy>
class TamskGameEntryT : public TamskMonoT<Copy> {
public:
    // Stand-alone copy: starts the entry routine on this component.
    void StartInit() requires(!kIsLuaHost<Copy>) { this->StartRoutine(Init()); }
    // The entry routine.
    engine::Task<void> Init();

protected:
    // Makes the root registry the instance (Lua-host copy: the one on this object, after clearing
    // the instance; stand-alone copy: the first active one in the loaded scenes). Without one:
    // engine::MissingObjectError.
    void Awake() override;
    // Lua-host copy: the entry routine starts with the component.
    void Start() override;

private:
    static TamskGameT<Copy>* FindRoot(TamskGameEntryT& entry);
};

extern template class TamskGameEntryT<LuaHostCopy>;
extern template class TamskGameEntryT<StandAloneCopy>;

}  // namespace CasualGame::TamskGShared

namespace CasualGame::lib_Vorlane::TamskG {
using TamskGameEntry =
    ::CasualGame::TamskGShared::TamskGameEntryT<::CasualGame::TamskGShared::LuaHostCopy>;
}  // namespace CasualGame::lib_Vorlane::TamskG

namespace CasualGame::Holvi::TamskG {

using TamskGameEntry =
    ::CasualGame::TamskGShared::TamskGameEntryT<::CasualGame::TamskGShared::StandAloneCopy>;

// Tracks tokens of awaited objects for one load.
class TamskLoadingHelper {
public:
    TamskLoadingHelper()
        : loadingList(std::make_unique<std::vector<std::shared_ptr<TamskLoadingRefer>>>()) {}
    // None once everything has loaded.
    std::unique_ptr<std::vector<std::shared_ptr<TamskLoadingRefer>>> loadingList;

    std::shared_ptr<TamskLoadingRefer> NewLoadingRefer();
    // Logs "<debug> :Loading Progeress : <share>" first, then ends in the first step in which every
    // token is loaded (the progress line again every 60 frames while waiting, when debug is
    // empty). The helper must outlive the routine.
    engine::Task<void> WaitAllLoaded(std::string debug);
};

// Builds the game's parts from object templates, waits for them and then starts the entry.
class TamskGameEntryGenFromPrefab
    : public ::CasualGame::TamskGShared::TamskMonoT<::CasualGame::TamskGShared::StandAloneCopy> {
public:
    engine::Handle<TamskGameEntry> gameEntry;
    std::vector<Refer::TamskReferObject> list;
    std::unique_ptr<TamskLoadingHelper> _tamskLoadingHelper;

    // The tracker's tokens, or nullptr when no load runs.
    const std::vector<std::shared_ptr<TamskLoadingRefer>>* loadingList() const {
        return _tamskLoadingHelper ? _tamskLoadingHelper->loadingList.get() : nullptr;
    }
    void StartFromLua();
    void StartFromScene() { StartFromLua(); }
    engine::Task<void> WaitAllLoaded();
    // Editor validation: repeats removed from list.
    void OnValidate() { list = Refer::DistinctReferences(list); }

protected:
    void Start() override { StartFromLua(); }
};

// The pluggable asset loader (a manager outside the gate).
class TamskLoadMgr : public ::CasualGame::TamskGShared::TamskMonoSingletonT<
                         ::CasualGame::TamskGShared::StandAloneCopy, TamskLoadMgr> {
public:
    using Completion = std::function<void(engine::EngineObject*)>;
    using LoadFunc =
        std::function<void(const std::string& path, const std::string& referName, Completion)>;
    LoadFunc loadFunc;

    void Create(LoadFunc func) { loadFunc = std::move(func); }
    // Each load hands the three to the loader; without a loader: engine::StateError.
    void LoadAsset(const std::string& path, const std::string& referName, Completion handler);
    // The clone of the delivered object template (made without a handler too); anything else
    // ends the completion with engine::TypeError and the handler is not called.
    void LoadPrefab(const std::string& path, const std::string& referName,
                    std::function<void(engine::ObjectHandle)> handler);
    void LoadTexture2D(const std::string& path, const std::string& referName,
                       std::function<void(render::Texture2D*)> handler);
    // The delivered text asset's bytes read as UTF-8 (invalid sequences become U+FFFD).
    void LoadText(const std::string& path, const std::string& referName,
                  std::function<void(const std::string&)> handler);
    void TestLoader(const std::string&, const std::string&, Completion) {}

private:
    void Load(const std::string& path, const std::string& referName, Completion completion);
};

}  // namespace CasualGame::Holvi::TamskG
