// Component bases of both framework copies, the per-copy reset list and type-name helpers.
#include "tamskg/tamsk_mono.h"

#include <engine/engine.h>
#include <engine/log.h>

#include "tamskg/delegate_mgr.h"
#include "tamskg/tamsk_game.h"

namespace CasualGame::TamskGShared {

namespace detail {

// Turns each "::" into one dot and keeps a lone colon, so "A::B" becomes "A.B".
std::string DottedName(std::string_view registered) {
    std::string out;
    out.reserve(registered.size());
    for (size_t i = 0; i < registered.size(); ++i) {
        if (registered[i] == ':' && i + 1 < registered.size() && registered[i + 1] == ':') {
            out.push_back('.');
            ++i;
        } else {
            out.push_back(registered[i]);
        }
    }
    return out;
}

// Cuts at the last separator before the first '<', so separators inside template arguments do not
// count: "Game::Foo<Lib::Bar>" gives "Foo<Lib::Bar>". A name without a separator is returned
// whole.
std::string ShortName(std::string_view registered) {
    std::string_view head = registered.substr(0, registered.find('<'));
    size_t cut = head.find_last_of(".:");
    return std::string(cut == std::string_view::npos ? registered : registered.substr(cut + 1));
}

// The list is moved to a local first, so a callback may add to the original without disturbing the
// loop. Such additions wait for the next call.
void RunAndClear(std::vector<std::function<void()>>& callbacks) {
    std::vector<std::function<void()>> run = std::move(callbacks);
    // A moved-from vector has an unspecified content, so it is emptied explicitly.
    callbacks.clear();
    for (auto& callback : run)
        if (callback) callback();
}

namespace {
// A function-local static exists from its first use, so resets can be registered even during
// static initialisation.
template <class Copy>
std::vector<std::function<void()>>& CopyResets() {
    static std::vector<std::function<void()>> resets;
    return resets;
}
}  // namespace

// Each reset must be repeatable, because the list is kept after it has run.
template <class Copy>
void AddCopyReset(std::function<void()> reset) {
    engine::Engine::RegisterModuleReset(&ResetCopyState<Copy>);
    CopyResets<Copy>().push_back(std::move(reset));
}

template <class Copy>
bool RootExists() {
    return TamskGameT<Copy>::Instance() != nullptr;
}

template <class Copy>
engine::SceneObject* RootObject() {
    TamskGameT<Copy>* root = TamskGameT<Copy>::Instance();
    return root ? &root->Owner() : nullptr;
}

template <class Copy>
void RootSetInitBool(ITamskSingletonT<Copy>& singleton, bool bo) {
    TamskGameT<Copy>::SetInitBool(&singleton, bo);
}

// Asks GetMgr directly, so a missing bus is passed over without the single try and the warning of
// TryGetDelegateMgr.
template <class Copy>
void BusUnSubAll(IEventSuberT<Copy>& suber) {
    if (DelegateMgrT<Copy>* bus = TamskGameT<Copy>::template GetMgr<DelegateMgrT<Copy>>())
        bus->UnSubAll(suber);
}

// Instantiates the five link functions for one copy; a new link function needs a line here.
#define TAMSKG_LINKS(Copy)                                              \
    template void AddCopyReset<Copy>(std::function<void()>);            \
    template bool RootExists<Copy>();                                   \
    template engine::SceneObject* RootObject<Copy>();                   \
    template void RootSetInitBool<Copy>(ITamskSingletonT<Copy>&, bool); \
    template void BusUnSubAll<Copy>(IEventSuberT<Copy>&);
TAMSKG_LINKS(LuaHostCopy)
TAMSKG_LINKS(StandAloneCopy)
#undef TAMSKG_LINKS

}  // namespace detail

// Runs the resets newest first. The list is not cleared, because the state holders register only
// once and must be reset again next time. A reset must not register another one, as growing the
// vector would invalidate the iterators.
template <class Copy>
void ResetCopyState() {
    auto& resets = detail::CopyResets<Copy>();
    for (auto it = resets.rbegin(); it != resets.rend(); ++it) (*it)();
}
template void ResetCopyState<LuaHostCopy>();
template void ResetCopyState<StandAloneCopy>();

template <class Copy>
void TamskMonoT<Copy>::SyncName() {
    Owner().SetName(detail::ShortName(TypeName()));
}

template <class Copy>
void TamskMonoT<Copy>::OnCreated() {
    BeforeAwake();
    Awake();
}

// Unsubscribes only marked subscribers, and only while a root exists to reach the bus through. An
// override that skips this base method loses the automatic unsubscribing.
template <class Copy>
void TamskMonoT<Copy>::OnDestroy() {
    if (_eventSuber && TamskGameT<Copy>::Instance()) detail::BusUnSubAll<Copy>(*this);
}

// The flag is set before the callbacks run, so one registered from inside a callback also runs at
// once. Passing false only lowers the flag, and callbacks queued after that wait for the next
// true.
template <class Copy>
void TamskMonoAsyncT<Copy>::SetAysncInitBool(bool bo) {
    _isAsyncInited = bo;
    if (bo) detail::RunAndClear(onAsyncInited);
}

// Queues first and then flushes if already initialised, so early and late callbacks take the same
// path and empty ones are skipped in both cases.
template <class Copy>
void TamskMonoAsyncT<Copy>::RegisterOnAsyncInited(std::function<void()> a) {
    onAsyncInited.push_back(std::move(a));
    if (_isAsyncInited) detail::RunAndClear(onAsyncInited);
}

template class TamskMonoT<LuaHostCopy>;
template class TamskMonoT<StandAloneCopy>;
template class TamskMonoAsyncT<LuaHostCopy>;
template class TamskMonoAsyncT<StandAloneCopy>;

}  // namespace CasualGame::TamskGShared
