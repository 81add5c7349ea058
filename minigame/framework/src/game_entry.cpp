// The entry routine of both copies, and the stand-alone copy's part builder, loading tracker and
// asset loader.
#include "tamskg/game_entry.h"

#include <engine/engine.h>
#include <engine/errors.h>
#include <engine/log.h>
#include <engine/time.h>
#include <text/utf.h>

#include <cmath>
#include <cstdio>

#include "tamskg/delegate_mgr.h"

namespace CasualGame::TamskGShared {

// Brings a game up: finds its TamskGame, collects the managers, waits until they report ready and
// then marks the game as initialised. In the stand-alone copy, TamskGameEntryGenFromPrefab first
// has its listed parts loaded, tracks them through the tokens of TamskLoadingHelper, and calls
// StartInit on the entry once all are loaded. TamskLoadMgr passes requests to a supplied loader
// function and converts what is delivered to the type each caller asked for.
template <class Copy>
TamskGameT<Copy>* TamskGameEntryT<Copy>::FindRoot(TamskGameEntryT& entry) {
    TamskGameT<Copy>* root = nullptr;
    if constexpr (kIsLuaHost<Copy>)
        root = entry.template GetComponent<TamskGameT<Copy>>().Get();
    else
        root = engine::FindComponent<TamskGameT<Copy>>(false).Get();
    if (!root) throw engine::MissingObjectError("no TamskGame for the game entry");
    return root;
}

template <class Copy>
void TamskGameEntryT<Copy>::Awake() {
    if constexpr (kIsLuaHost<Copy>) TamskGameT<Copy>::SetInstance(nullptr);
    FindRoot(*this)->SetAsInstance();
}

// The stand-alone copy starts nothing here; its part builder calls StartInit after the parts have
// loaded.
template <class Copy>
void TamskGameEntryT<Copy>::Start() {
    if constexpr (kIsLuaHost<Copy>) this->StartRoutine(Init());
}

template <class Copy>
engine::Task<void> TamskGameEntryT<Copy>::Init() {
    using Game = TamskGameT<Copy>;
    // This raw pointer is used only before the first co_await. After a suspension the object might
    // be gone, so later steps go through the static functions of Game.
    Game* root = FindRoot(*this);
    root->SetAsInstance();
    root->_applicationIsQuitting = false;
    engine::Log::Info("Add mgr start!");
    // Added before the search below, so the delegate manager is in place ahead of the managers
    // found there.
    if constexpr (!kIsLuaHost<Copy>) Game::template AddMgr<DelegateMgrT<Copy>>();
    std::vector<engine::Handle<TamskMonoSingletonBaseT<Copy>>> found;
    // The Lua-host copy looks only below its own root object, while the stand-alone copy searches
    // without such a limit.
    if constexpr (kIsLuaHost<Copy>)
        found =
            root->Owner().template GetComponentsInChildren<TamskMonoSingletonBaseT<Copy>>(false);
    else
        found = engine::FindComponents<TamskMonoSingletonBaseT<Copy>>(false);
    for (const auto& handle : found) {
        auto* mgr = handle.Get();
        if (!mgr) continue;
        // A manager that does not implement ITamskSingletonT is skipped without a message.
        if (auto* singleton = dynamic_cast<ITamskSingletonT<Copy>*>(mgr))
            Game::AddMgr(mgr->Type(), singleton);
    }
    engine::Log::Info("wait all mgr inited!");
    while (!Game::IsAllAysncInited()) {
        engine::Log::Info("TamskGame.IsAllAysncInited() : False");
        co_await engine::NextFrame();
    }
    // At least one frame passes before SetInited, even when every manager was ready at the first
    // check.
    co_await engine::NextFrame();
    engine::Log::Info("Add mgr done!");
    Game::SetInited();
}

template class TamskGameEntryT<LuaHostCopy>;
template class TamskGameEntryT<StandAloneCopy>;

}  // namespace CasualGame::TamskGShared

namespace CasualGame::Holvi::TamskG {

namespace {
// With no tokens the division is 0/0, which is NaN in floating point; it is written out by hand
// because printf spells it differently between platforms. One of three gives "0.33".
void LogProgress(const std::string& label, size_t loaded, size_t total) {
    const float share = static_cast<float>(loaded) / static_cast<float>(total);
    char number[32];
    if (std::isnan(share))
        std::snprintf(number, sizeof number, "NaN");
    else
        std::snprintf(number, sizeof number, "%.2f", static_cast<double>(share));
    engine::Log::Info(label + " :Loading Progeress : " + number);
}
}  // namespace

// The helper's list and the caller share the token, so it outlives a caller that drops its own
// pointer.
std::shared_ptr<TamskLoadingRefer> TamskLoadingHelper::NewLoadingRefer() {
    auto token = std::make_shared<TamskLoadingRefer>();
    if (!loadingList)
        loadingList = std::make_unique<std::vector<std::shared_ptr<TamskLoadingRefer>>>();
    loadingList->push_back(token);
    return token;
}

engine::Task<void> TamskLoadingHelper::WaitAllLoaded(std::string debug) {
    auto count_loaded = [this] {
        size_t n = 0;
        if (loadingList)
            for (const auto& t : *loadingList) n += t->loaded ? 1 : 0;
        return n;
    };
    const size_t total = loadingList ? loadingList->size() : 0;
    LogProgress(debug, count_loaded(), total);
    while (true) {
        const size_t loaded = count_loaded();
        // The total is counted anew on each pass, so tokens added during the wait are waited for
        // too. With no list both counts are 0 and the wait ends at once.
        const size_t now_total = loadingList ? loadingList->size() : 0;
        if (loaded == now_total) {
            loadingList.reset();
            co_return;
        }
        if (debug.empty() && engine::Time::FrameCount() % 60 == 1)
            LogProgress(debug, loaded, now_total);
        co_await engine::NextFrame();
    }
}

void TamskGameEntryGenFromPrefab::StartFromLua() {
    gameEntry = GetComponent<TamskGameEntry>();
    _tamskLoadingHelper = std::make_unique<TamskLoadingHelper>();
    for (auto& reference : list) {
        std::shared_ptr<TamskLoadingRefer> token = _tamskLoadingHelper->NewLoadingRefer();
        const std::string name = reference.name;
        // The callback may run after the entry is gone, so it captures a handle and looks it up
        // again instead of keeping a pointer.
        engine::Handle<TamskGameEntry> entry = gameEntry;
        // The token is passed by reference and the local pointer dies with this iteration; the
        // helper's list is what keeps it alive.
        reference.InitReferAndGen(*token, [entry, name](engine::ObjectHandle clone) {
            if (!clone) return;
            if (TamskGameEntry* e = entry.Get()) clone->SetParent(e->OwnerHandle(), true);
            clone->SetName(name);
        });
    }
    // Must come after the loop: started earlier, the wait could find 0 of 0 loaded and finish
    // before any part was requested.
    StartRoutine(WaitAllLoaded());
}

engine::Task<void> TamskGameEntryGenFromPrefab::WaitAllLoaded() {
    auto wait = _tamskLoadingHelper->WaitAllLoaded(
        ::CasualGame::TamskGShared::detail::ShortName(TypeName()));
    co_await std::move(wait);
    // The helper may go only now, because the awaited routine works on its list until it returns.
    _tamskLoadingHelper.reset();
    if (TamskGameEntry* entry = gameEntry.Get()) entry->StartInit();
}

// A loader must have been set first; without one the request throws StateError and the completion
// is never called.
void TamskLoadMgr::Load(const std::string& path, const std::string& referName,
                        Completion completion) {
    if (!loadFunc) throw engine::StateError("TamskLoadMgr has no loader (call Create first)");
    loadFunc(path, referName, std::move(completion));
}

void TamskLoadMgr::LoadAsset(const std::string& path, const std::string& referName,
                             Completion handler) {
    Load(path, referName, std::move(handler));
}

// A null or wrongly typed delivery throws TypeError out of the completion, so it surfaces in the
// code that delivered it. The clone is created even when no handler was given.
void TamskLoadMgr::LoadPrefab(const std::string& path, const std::string& referName,
                              std::function<void(engine::ObjectHandle)> handler) {
    Load(path, referName, [handler = std::move(handler)](engine::EngineObject* delivered) {
        auto* tmpl = dynamic_cast<assets::ObjectTemplate*>(delivered);
        if (!tmpl) throw engine::TypeError("the delivered object is not an object template");
        engine::ObjectHandle clone = tmpl->Instantiate();
        if (handler) handler(clone);
    });
}

// Unlike LoadPrefab, a delivery of another type does not throw; the handler receives null and must
// test for it.
void TamskLoadMgr::LoadTexture2D(const std::string& path, const std::string& referName,
                                 std::function<void(render::Texture2D*)> handler) {
    Load(path, referName, [handler = std::move(handler)](engine::EngineObject* delivered) {
        if (handler) handler(dynamic_cast<render::Texture2D*>(delivered));
    });
}

void TamskLoadMgr::LoadText(const std::string& path, const std::string& referName,
                            std::function<void(const std::string&)> handler) {
    Load(path, referName, [handler = std::move(handler)](engine::EngineObject* delivered) {
        // This return comes before the type check, so without a handler a wrongly typed delivery
        // passes silently.
        if (!handler) return;
        auto* asset = dynamic_cast<assets::TextAsset*>(delivered);
        if (!asset) throw engine::TypeError("the delivered object is not a text asset");
        const auto& bytes = asset->Bytes();
        std::string raw(bytes.begin(), bytes.end());
        handler(text::Utf16ToUtf8(text::Utf8ToUtf16(raw)));
    });
}

}  // namespace CasualGame::Holvi::TamskG
