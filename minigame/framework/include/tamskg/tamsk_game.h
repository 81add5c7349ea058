// TamskGame: the root registry of one framework mini-game. It holds the managers by registry key
// (the short name of their class), the initialisation gate (the init table of managers that load
// asynchronously, and the one-shot "initialised" callbacks), the cameras and, per copy, the hooks
// by which a host or Lua follows the game. Static operations work on the copy's Instance. Main
// thread only.
//
// The registry, the init table and Instance hold generation-checked handles: a destroyed manager
// stays registered but reads as none.
#pragma once

#include <engine/application.h>
#include <engine/callback.h>
#include <engine/engine.h>
#include <engine/log.h>
#include <engine/scene.h>
#include <render/camera.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "tamskg/copies.h"
#include "tamskg/delegate_key.h"
#include "tamskg/refer.h"
#include "tamskg/tamsk_game_path.h"
#include "tamskg/tamsk_level.h"
#include "tamskg/tamsk_mono.h"
#include "tamskg/udictionary.h"

namespace CasualGame::TamskGShared {

template <class Copy>
class DelegateMgrT;

enum class TamskPlayModeStateChange {
    EnteredEditMode = 0,
    ExitingEditMode = 1,
    EnteredPlayMode = 2,
    ExitingPlayMode = 3,
};

// Fields only one copy has.
template <class Copy>
struct TamskGameCopyFields;

template <>
struct TamskGameCopyFields<StandAloneCopy> {
    // Hooks the host or Lua sets to follow the game; onUpdate runs every frame and onFixedUpdate
    // every physics step, each when set.
    std::function<void()> onClose, onFail, onPause, onReset, onResume, onWin, onPlay, onUpdate,
        onFixedUpdate, onLuaStateNone, onLuaStateLoading, onLuaStatePlaying, onLuaStatePause,
        onLuaStateFinish;
    bool running = false;
};

template <>
struct TamskGameCopyFields<LuaHostCopy> {
    engine::Handle<lib_Vorlane::TamskG::TamskLevel> curSceneLevel;
    engine::Handle<lib_Vorlane::TamskG::TamskLevel> curLevel;
    // Set by Lua; called for each Lua-bound component.
    std::function<void(engine::ObjectHandle)> createLuaComponentDel;
};

template <class Copy>
class TamskGameT : public TamskMonoT<Copy>, public TamskGameCopyFields<Copy> {
public:
    using IEventSuber = IEventSuberT<Copy>;
    using ITamskSingleton = ITamskSingletonT<Copy>;
    using ITamskAsync = ITamskAsyncT<Copy>;
    using DelegateMgr = DelegateMgrT<Copy>;
    using PlayModeCallback = engine::Callback<void(TamskPlayModeStateChange)>;

    // One registered manager of the init table with its ready flag.
    struct InitEntry {
        engine::ComponentHandle mgr;
        bool ready = false;
    };

    std::shared_ptr<TamskGamePathT<Copy>> TamskGamePath;
    bool _applicationIsQuitting = false;
    bool debugMgr = false;
    engine::Handle<DelegateMgr> delegateMgr;
    bool triedGetDelegateMgr = false;
    std::string Language;
    UDictionary<std::string, engine::ComponentHandle> mgrDict;
    std::vector<InitEntry> initDict;
    std::vector<std::string> mgrNameList;
    int32_t levelIndex = 0;

    // ---- root accessor ----
    // While the engine runs, the instance the entry set; before that, an active TamskGame found in
    // the loaded scenes.
    static TamskGameT* Instance();
    // The handle Instance reads (none when no root was set), without a scene search.
    static const engine::Handle<TamskGameT>& InstanceHandle();
    static void SetInstance(TamskGameT* root);
    void SetAsInstance() { SetInstance(this); }
    void SetInstanceAsNull() requires kIsLuaHost<Copy> { SetInstance(nullptr); }
    static bool IsInited();
    static bool ApplicationIsQuitting();
    static bool DebugMgr();
    static bool Running() requires(!kIsLuaHost<Copy>);

    // ---- registry ----
    // Registers an existing manager under the short name of t.
    static void AddMgr(const engine::TypeInfo& t, ITamskSingleton* obj);

    // The registered T, or a new T on a new object under the root named "<count>:<key>".
    template <class T>
    static T* AddMgr() {
        TamskGameT* root = Instance();
        if (!root) return nullptr;
        const std::string& key = detail::ShortNameOf<T>();
        if (auto it = root->mgrDict.find(key); it != root->mgrDict.end()) {
            if (root->debugMgr) engine::Log::Info("mgr exist : " + detail::FullNameOf<T>());
            return CastRegistered<T>(key, it->second);
        }
        if (root->debugMgr) engine::Log::Info("add mgr : " + detail::FullNameOf<T>());
        engine::ObjectHandle object = engine::SceneObject::Create();
        object->SetParent(root->OwnerHandle());
        engine::Handle<T> made = object->template AddComponent<T>();
        if (!made) return nullptr;
        root->Register(key, *made, made.Get());
        return made.Get();
    }
    // Registers tt, or returns the manager already registered under its key (with a warning).
    template <class T>
    static T* AddMgr(T* tt) {
        return AddMgrUnder<T>(tt, detail::ShortNameOf<T>(), detail::FullNameOf<T>());
    }
    template <class T>
    static T* AddMgrByName(T* tt, const std::string& name) requires kIsLuaHost<Copy> {
        return AddMgrUnder<T>(tt, name, name);
    }

    // The registered T (a manager of another class under its key is a TamskTypeError); an
    // unregistered T found in the scenes (stand-alone copy: all loaded scenes; Lua-host copy:
    // under the root, inactive objects included) is registered first. None without a root.
    template <class T>
    static T* GetMgr() {
        if (!engine::Application::IsPlaying()) return engine::FindComponent<T>(false).Get();
        TamskGameT* root = Instance();
        if (!root) return nullptr;
        const std::string& key = detail::ShortNameOf<T>();
        if (auto it = root->mgrDict.find(key); it != root->mgrDict.end())
            return CastRegistered<T>(key, it->second);
        engine::Handle<T> found;
        if constexpr (kIsLuaHost<Copy>)
            found = root->Owner().template GetComponentInChildren<T>(true);
        else
            found = engine::FindComponent<T>(true);
        if (!found) return nullptr;
        AddMgr(engine::TypeRegistry::Of<T>(), found.Get());
        return found.Get();
    }
    static engine::Component* GetMgrByName(const std::string& name);
    engine::Component* GetMgr(const std::string& name) requires kIsLuaHost<Copy> {
        return GetMgrByName(name);
    }

    // Unregisters T and destroys its manager's object (at the end of the frame); the init table
    // keeps its entry. False when T is not registered.
    template <class T>
    static bool RemoveMgr() {
        return RemoveMgrByKey(detail::ShortNameOf<T>());
    }

    // ---- the initialisation gate ----
    static void SetInitBool(ITamskSingleton* singleton, bool bo);
    // True when every flag in the init table is set (an empty table too).
    static bool IsAllAysncInited();
    // Opens the gate once, then runs the waiting callbacks in registration order.
    static void SetInited();
    // Runs a now when the gate is open, else queues it.
    static void RegisterOnAsyncInited(std::function<void()> a);
    static void AddPlayModeStateChange(PlayModeCallback callback);
    static void RemovePlayModeStateChange(const PlayModeCallback& callback);
    static size_t PlayModeStateChangeCount();

    // Deferred destruction while the engine runs, immediate otherwise.
    static void DestroyTamsk(engine::ObjectHandle obj);

    // ---- forwards to the event bus (nothing, with a warning, without one) ----
    static void SubAcion(IEventSuber& suber, engine::Callback<void()> action, EventText key,
                         EventTarget targerId = {});
    static void UnSubAction(IEventSuber& suber, const engine::Callback<void()>& action,
                            EventText key, EventTarget targerId = {});
    static void FireAction(EventText key, EventTarget targerId = {});
    static void UnSubAll(IEventSuber& suber);
    // Finds and keeps the bus for the forwards.
    bool TryGetDelegateMgr();

    // ---- forwards to the pool manager (nothing, or none, without one or while quitting) ----
    using PoolItem = std::conditional_t<kIsLuaHost<Copy>, EngineRef, engine::ObjectHandle>;
    static void WarmPool(const std::string& poolName, const EngineRef& prefab, int32_t size);
    static PoolItem PoolObject(const std::string& poolName, engine::ObjectHandle parent = {});
    static PoolItem PoolObject(const std::string& poolName, engine::Vector3 position,
                               engine::Quaternion rotation, engine::ObjectHandle parent = {});
    // Lua-host copy: typed forms (defined with the pool manager).
    template <class T>
    static T* PoolObject(const std::string& poolName,
                         engine::ObjectHandle parent = {}) requires kIsLuaHost<Copy>;
    template <class T>
    static T* PoolObject(const std::string& poolName, engine::Vector3 position,
                         engine::Quaternion rotation,
                         engine::ObjectHandle parent = {}) requires kIsLuaHost<Copy>;
    static void ReturnObject(const PoolItem& clone, bool returnToPool);

    // ---- cameras and copy extras ----
    // The engine's main camera, taken on the first read and kept from then on.
    render::Camera* mainCam();
    void mainCam(render::Camera* camera) {
        _mainCam = camera;
        mainCamTaken = true;
    }
    render::Camera* uiCam() const { return _uiCam.Get(); }
    void uiCam(render::Camera* camera) { _uiCam = camera; }
    bool asyncInited() const { return _asyncInited; }
    void asyncInited(bool value) { _asyncInited = value; }
    bool isAysncInit() const { return false; }
    std::string gameName() const requires kIsLuaHost<Copy> {
        return TamskGamePath ? TamskGamePath->gameName : std::string();
    }
    void CreateLuaComponent(engine::ObjectHandle go) requires kIsLuaHost<Copy> {
        if (this->createLuaComponentDel) this->createLuaComponentDel(go);
    }

protected:
    // Lua-host copy: publishes the game-path asset and its game name.
    void Awake() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;
    void Update() override;
    void FixedUpdate() override;

private:
    template <class T>
    static T* CastRegistered(const std::string& key, const engine::ComponentHandle& value) {
        engine::Component* c = value.Get();
        if (!c) return nullptr;
        if (T* t = dynamic_cast<T*>(c)) return t;
        throw TamskTypeError("mgr " + key + " is a " + detail::DottedName(c->TypeName()) +
                             ", not a " + detail::FullNameOf<T>());
    }
    template <class T>
    static T* AddMgrUnder(T* tt, const std::string& key, const std::string& shown) {
        TamskGameT* root = Instance();
        if (!root || !tt) return nullptr;
        if (auto it = root->mgrDict.find(key); it != root->mgrDict.end()) {
            engine::Log::Warning("mgr exist : " + shown);
            return CastRegistered<T>(key, it->second);
        }
        if (root->debugMgr) engine::Log::Info("add mgr : " + shown);
        root->Register(key, *tt, tt);
        return tt;
    }
    // Enters a manager: init table (when it needs asynchronous initialisation), key, name list;
    // the manager's object is renamed "<count>:<key>".
    void Register(const std::string& key, engine::Component& mgr, ITamskSingleton* singleton,
                  bool rename = true);
    static bool RemoveMgrByKey(const std::string& key);
    // The gate closes and its queue is dropped; the root counts as quitting.
    void CloseGate();

    bool _asyncInited = false;
    engine::Handle<render::Camera> _mainCam;
    bool mainCamTaken = false;
    engine::Handle<render::Camera> _uiCam;
};

extern template class TamskGameT<LuaHostCopy>;
extern template class TamskGameT<StandAloneCopy>;

}  // namespace CasualGame::TamskGShared
