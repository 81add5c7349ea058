// The root registry and initialisation gate of both framework copies, and the registration of the
// framework's component and asset types.
#include "tamskg/tamsk_game.h"

#include <algorithm>

#include "tamskg/delegate_mgr.h"
#include "tamskg/framework_types.h"

namespace CasualGame::TamskGShared {

namespace {

// Class-wide state of one copy's root.
template <class Copy>
struct RootStatics {
    // The shared way to the copy's root. SetInstance fills it, Instance() may fill it outside play
    // mode, and in the stand-alone copy OnDestroy empties it.
    engine::Handle<TamskGameT<Copy>> _Instance;
    bool IsInited = false;
    // Callbacks waiting for the gate to open. SetInited runs and empties the list, while CloseGate
    // empties it without running anything.
    std::vector<std::function<void()>> onInited;
    std::vector<typename TamskGameT<Copy>::PlayModeCallback> onPlayModeStateChange;
};

// The inner lambda runs once, on the first call, and registers a reset that assigns a fresh value
// to the same static object. References returned earlier therefore stay valid across a reset, but
// handles and callbacks stored in the object are gone.
template <class Copy>
RootStatics<Copy>& Root() {
    static RootStatics<Copy>& s = []() -> RootStatics<Copy>& {
        static RootStatics<Copy> state;
        detail::AddCopyReset<Copy>([] { state = RootStatics<Copy>{}; });
        return state;
    }();
    return s;
}

}  // namespace

// While playing, this returns only what SetInstance stored, so the result can be null and callers
// must check it. Outside play mode an empty handle is filled by a scene lookup, provided the
// engine is initialised, and the find is kept for later calls.
template <class Copy>
TamskGameT<Copy>* TamskGameT<Copy>::Instance() {
    auto& s = Root<Copy>();
    if (!engine::Application::IsPlaying() && !s._Instance && engine::Engine::IsInitialized())
        s._Instance = engine::FindComponent<TamskGameT>(false);
    return s._Instance.Get();
}

template <class Copy>
const engine::Handle<TamskGameT<Copy>>& TamskGameT<Copy>::InstanceHandle() {
    return Root<Copy>()._Instance;
}

template <class Copy>
void TamskGameT<Copy>::SetInstance(TamskGameT* root) {
    Root<Copy>()._Instance = root;
}

template <class Copy>
bool TamskGameT<Copy>::IsInited() {
    return Root<Copy>().IsInited;
}

// The flag belongs to the root object, so with no root the answer is false.
template <class Copy>
bool TamskGameT<Copy>::ApplicationIsQuitting() {
    TamskGameT* root = Instance();
    return root && root->_applicationIsQuitting;
}

template <class Copy>
bool TamskGameT<Copy>::DebugMgr() {
    TamskGameT* root = Instance();
    return root && root->debugMgr;
}

// The requires clause removes this method from the Lua host copy, and the explicit instantiation
// of that copy at the end skips it.
template <class Copy>
bool TamskGameT<Copy>::Running() requires(!kIsLuaHost<Copy>) {
    TamskGameT* root = Instance();
    return root && root->running;
}

// Registers a manager that already exists. It does nothing without a root, or when obj is not also
// a component. The first registration under a key wins.
template <class Copy>
void TamskGameT<Copy>::AddMgr(const engine::TypeInfo& t, ITamskSingleton* obj) {
    TamskGameT* root = Instance();
    auto* component = dynamic_cast<engine::Component*>(obj);
    if (!root || !component) return;
    // The key drops the namespace, so two types with the same short name in different namespaces
    // share one key and the second is turned away as existing.
    const std::string key = detail::ShortName(t.name);
    if (root->mgrDict.count(key)) {
        if (root->debugMgr) engine::Log::Info("mgr exist : " + detail::DottedName(t.name));
        return;
    }
    if (root->debugMgr) engine::Log::Info("add mgr : " + detail::DottedName(t.name));
    root->Register(key, *component, obj, false);
}

// Expects a non-null singleton and a key not yet in mgrDict. A repeated key would replace the
// dictionary entry but add a second line to mgrNameList, which is why AddMgr checks first.
template <class Copy>
void TamskGameT<Copy>::Register(const std::string& key, engine::Component& mgr,
                                ITamskSingleton* singleton, bool rename) {
    if (singleton->needAysncInit()) {
        // The entry takes a snapshot of the manager's state at this moment; later changes reach it
        // through SetInitBool. A manager that asks for async initialisation without implementing
        // ITamskAsync gets no entry and so does not hold the gate back.
        if (auto* async = dynamic_cast<ITamskAsync*>(singleton))
            initDict.push_back({engine::ComponentHandle(&mgr), async->isAsyncInited()});
    }
    mgrDict[key] = engine::ComponentHandle(&mgr);
    mgrNameList.push_back(key);
    // The number is the list size after the push, so the third manager, with key Foo, names its
    // object "3:Foo".
    if (rename) mgr.Owner().SetName(std::to_string(mgrNameList.size()) + ":" + key);
}

// The name must be the short key that AddMgr builds, without a namespace. Outside play mode the
// answer is null even for a registered manager.
template <class Copy>
engine::Component* TamskGameT<Copy>::GetMgrByName(const std::string& name) {
    if (!engine::Application::IsPlaying()) return nullptr;
    TamskGameT* root = Instance();
    if (!root) return nullptr;
    auto it = root->mgrDict.find(name);
    return it == root->mgrDict.end() ? nullptr : it->second.Get();
}

// Takes the manager out of both the dictionary and the name list, then destroys the whole scene
// object that owns it, including other components on it. It returns true when the key was
// registered, even if the component itself is already gone.
template <class Copy>
bool TamskGameT<Copy>::RemoveMgrByKey(const std::string& key) {
    TamskGameT* root = Instance();
    if (!root) return false;
    auto it = root->mgrDict.find(key);
    if (it == root->mgrDict.end()) return false;
    // The handle is copied first because erasing the entry invalidates the iterator.
    engine::ComponentHandle mgr = it->second;
    root->mgrDict.erase(it);
    auto& names = root->mgrNameList;
    if (auto n = std::find(names.begin(), names.end(), key); n != names.end()) names.erase(n);
    if (engine::Component* c = mgr.Get()) engine::Destroy(c->OwnerHandle());
    return true;
}

// Only updates the ready marks and does not open the gate. A caller still has to see
// IsAllAysncInited return true and then call SetInited.
template <class Copy>
void TamskGameT<Copy>::SetInitBool(ITamskSingleton* singleton, bool bo) {
    TamskGameT* root = Instance();
    auto* component = dynamic_cast<engine::Component*>(singleton);
    if (!root || !component) return;
    for (auto& entry : root->initDict)
        if (entry.mgr == component) entry.ready = bo;
}

// With no root, or with no async managers registered, there is nothing to wait for and the answer
// is true.
template <class Copy>
bool TamskGameT<Copy>::IsAllAysncInited() {
    TamskGameT* root = Instance();
    if (!root) return true;
    return std::all_of(root->initDict.begin(), root->initDict.end(),
                       [](const InitEntry& e) { return e.ready; });
}

// Opens the gate once; further calls do nothing until CloseGate or a copy reset lowers the flag.
template <class Copy>
void TamskGameT<Copy>::SetInited() {
    auto& s = Root<Copy>();
    if (s.IsInited) return;
    // Raised before the callbacks run, so a callback that calls RegisterOnAsyncInited has its
    // action run at once instead of being queued behind an open gate.
    s.IsInited = true;
    detail::RunAndClear(s.onInited);
    if constexpr (kIsLuaHost<Copy>) engine::Log::Info("mgr inited");
}

// Runs the action immediately when the gate is open, otherwise queues it for SetInited. An empty
// action is harmless on both paths, since RunAndClear skips empty ones too.
template <class Copy>
void TamskGameT<Copy>::RegisterOnAsyncInited(std::function<void()> a) {
    auto& s = Root<Copy>();
    if (s.IsInited) {
        if (a) a();
    } else {
        s.onInited.push_back(std::move(a));
    }
}

template <class Copy>
void TamskGameT<Copy>::AddPlayModeStateChange(PlayModeCallback callback) {
    Root<Copy>().onPlayModeStateChange.push_back(std::move(callback));
}

// Removes one registration per call, the newest match. From [A, B, A], removing A leaves [A, B].
// An unknown callback changes nothing.
template <class Copy>
void TamskGameT<Copy>::RemovePlayModeStateChange(const PlayModeCallback& callback) {
    auto& list = Root<Copy>().onPlayModeStateChange;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (*it == callback) {
            // A reverse iterator's base() points one element past the one it refers to, so it is
            // advanced first to make base() land on the match. The erase invalidates the
            // iterators, hence the immediate return.
            list.erase(std::next(it).base());
            return;
        }
}

template <class Copy>
size_t TamskGameT<Copy>::PlayModeStateChangeCount() {
    return Root<Copy>().onPlayModeStateChange.size();
}

template <class Copy>
void TamskGameT<Copy>::DestroyTamsk(engine::ObjectHandle obj) {
    if (!obj) return;
    if (engine::Application::IsPlaying())
        engine::Destroy(obj);
    else
        engine::DestroyImmediate(obj);
}

// Looks the bus up at most once per root. If that lookup finds nothing, the tried flag stays set,
// so a bus that appears later is not picked up here and each further call logs the warning and
// returns false.
template <class Copy>
bool TamskGameT<Copy>::TryGetDelegateMgr() {
    if (delegateMgr) return true;
    if (!triedGetDelegateMgr) {
        triedGetDelegateMgr = true;
        delegateMgr = GetMgr<DelegateMgr>();
        if (delegateMgr) return true;
    }
    engine::Log::Warning("no delegate Mgr ,Tried");
    return false;
}

// This and the three forwarders below drop the request when there is no root or no bus. The
// missing root is silent, while the missing bus leaves a warning in the log.
template <class Copy>
void TamskGameT<Copy>::SubAcion(IEventSuber& suber, engine::Callback<void()> action, EventText key,
                                EventTarget targerId) {
    TamskGameT* root = Instance();
    if (root && root->TryGetDelegateMgr())
        root->delegateMgr->SubAcion(suber, std::move(action), key, targerId);
}

template <class Copy>
void TamskGameT<Copy>::UnSubAction(IEventSuber& suber, const engine::Callback<void()>& action,
                                   EventText key, EventTarget targerId) {
    TamskGameT* root = Instance();
    if (root && root->TryGetDelegateMgr())
        root->delegateMgr->UnSubAction(suber, action, key, targerId);
}

template <class Copy>
void TamskGameT<Copy>::FireAction(EventText key, EventTarget targerId) {
    TamskGameT* root = Instance();
    if (root && root->TryGetDelegateMgr()) root->delegateMgr->FireAction(key, targerId);
}

template <class Copy>
void TamskGameT<Copy>::UnSubAll(IEventSuber& suber) {
    TamskGameT* root = Instance();
    if (root && root->TryGetDelegateMgr()) root->delegateMgr->UnSubAll(suber);
}

// The main camera is asked for on the first call only, and that result is kept even if it was
// empty. A later change of main camera does not show here.
template <class Copy>
render::Camera* TamskGameT<Copy>::mainCam() {
    if (!mainCamTaken) {
        mainCamTaken = true;
        _mainCam = render::Camera::Main();
    }
    return _mainCam.Get();
}

// Lowers the gate and discards waiting callbacks. The flag and the queue are shared by the whole
// copy, whereas the quitting mark is set on this object.
template <class Copy>
void TamskGameT<Copy>::CloseGate() {
    auto& s = Root<Copy>();
    s.IsInited = false;
    s.onInited.clear();
    _applicationIsQuitting = true;
}

// The Lua host branch ends with the base method, which unsubscribes this object from the bus if it
// is marked as a subscriber. The stand-alone branch does not call the base and instead releases
// the registry's handle.
template <class Copy>
void TamskGameT<Copy>::OnDestroy() {
    CloseGate();
    if constexpr (kIsLuaHost<Copy>) {
        this->createLuaComponentDel = nullptr;
        this->curSceneLevel.Reset();
        this->curLevel.Reset();
        levelIndex = 0;
        engine::Log::Info("Tamsk Game Destroyed");
        TamskMonoT<Copy>::OnDestroy();
    } else {
        // Only the root the registry holds lets go of it.
        auto& s = Root<Copy>();
        if (s._Instance == this) s._Instance.Reset();
        engine::Log::Info("Tamsk Game Destroyed");
    }
}

// Only the Lua host copy reacts to quitting. OnDestroy may repeat the same steps afterwards
// without harm, because each of them only clears or resets state.
template <class Copy>
void TamskGameT<Copy>::OnApplicationQuit() {
    if constexpr (kIsLuaHost<Copy>) {
        CloseGate();
        this->createLuaComponentDel = nullptr;
        this->curSceneLevel.Reset();
        this->curLevel.Reset();
        levelIndex = 0;
        engine::Log::Info("Tamsk Game OnApplicationQuit");
    }
}

// The discarded branch is never instantiated, so the Lua host copy needs no onUpdate member. The
// same holds for onFixedUpdate below.
template <class Copy>
void TamskGameT<Copy>::Update() {
    if constexpr (!kIsLuaHost<Copy>)
        if (this->onUpdate) this->onUpdate();
}

template <class Copy>
void TamskGameT<Copy>::FixedUpdate() {
    if constexpr (!kIsLuaHost<Copy>)
        if (this->onFixedUpdate) this->onFixedUpdate();
}

namespace {
// The comma expression calls RegisterFrameworkTypes during static initialisation. That function
// must not rely on dynamically initialised globals of other source files, since their order is not
// fixed.
[[maybe_unused]] const bool kTypesRegistered = (RegisterFrameworkTypes(), true);
}  // namespace

}  // namespace CasualGame::TamskGShared

namespace CasualGame::TamskGShared {

namespace {
template <class Copy>
struct PathStatics {
    std::shared_ptr<TamskGamePathT<Copy>> _Instance;
    // Set by Publish and preferred by the Lua host's Instance() while playing, whereas _Instance
    // holds the path last taken from the root or given to the setter.
    std::shared_ptr<TamskGamePathT<Copy>> instance;
    std::string GameNameStatic;
};
template <class Copy>
PathStatics<Copy>& Paths() {
    static PathStatics<Copy>& s = []() -> PathStatics<Copy>& {
        static PathStatics<Copy> state;
        detail::AddCopyReset<Copy>([] { state = PathStatics<Copy>{}; });
        return state;
    }();
    return s;
}
}  // namespace

// The Lua host copy returns the published path while playing. In other cases the path is read
// afresh from the root and stored in _Instance. A missing root throws, but a root without a path
// gives a null result, so callers must check for it.
template <class Copy>
std::shared_ptr<TamskGamePathT<Copy>> TamskGamePathT<Copy>::Instance() {
    auto& s = Paths<Copy>();
    if constexpr (kIsLuaHost<Copy>)
        if (engine::Application::IsPlaying() && s.instance) return s.instance;
    TamskGameT<Copy>* root = TamskGameT<Copy>::Instance();
    if (!root) {
        if constexpr (kIsLuaHost<Copy>)
            engine::Log::Info("TamskGame.Instance null, 打包运行时可能会有问题");
        throw engine::MissingObjectError("TamskGame.Instance is missing");
    }
    s._Instance = root->TamskGamePath;
    if constexpr (!kIsLuaHost<Copy>)
        if (!s._Instance) engine::Log::Error("null Assets\\CasualGame\\Holvi");
    return s._Instance;
}

template <class Copy>
void TamskGamePathT<Copy>::Instance(std::shared_ptr<TamskGamePathT> path) {
    Paths<Copy>()._Instance = std::move(path);
}

template <class Copy>
const std::shared_ptr<TamskGamePathT<Copy>>& TamskGamePathT<Copy>::instance() {
    return Paths<Copy>().instance;
}

template <class Copy>
const std::string& TamskGamePathT<Copy>::GameNameStatic() {
    return Paths<Copy>().GameNameStatic;
}

template <class Copy>
void TamskGamePathT<Copy>::Publish(std::shared_ptr<TamskGamePathT> path) {
    auto& s = Paths<Copy>();
    // The name is copied before the move below leaves path empty. Being a copy, it does not follow
    // later changes to path->gameName, and a null path clears it.
    s.GameNameStatic = path ? path->gameName : std::string();
    s.instance = std::move(path);
}

// Publishing here lets the Lua host's Instance() answer during play without going through the
// root.
template <class Copy>
void TamskGameT<Copy>::Awake() {
    if constexpr (kIsLuaHost<Copy>) TamskGamePathT<Copy>::Publish(TamskGamePath);
}

}  // namespace CasualGame::TamskGShared

namespace CasualGame::TamskGShared {
// The members are defined in this source file, so other files can link only to the copies listed
// here, and a new copy needs its own lines. They stand last because an explicit instantiation
// covers only members already defined at that point.
template class TamskGameT<LuaHostCopy>;
template class TamskGameT<StandAloneCopy>;
template class TamskGamePathT<LuaHostCopy>;
template class TamskGamePathT<StandAloneCopy>;
}  // namespace CasualGame::TamskGShared
