// Component bases of the framework: TamskMono (an event subscriber), TamskMonoAsync (a component
// with its own ready flag), TamskMonoSingletonBase (the common base of managers) and
// TamskMonoSingleton<T> (a manager taking part in the root's initialisation gate, with a lazily
// made class-wide instance). Main thread only.
//
// Framework components do not override the engine's OnCreated / OnDestroyed: they override
// Awake() (runs when the component is created) and OnDestroy() (the destroy hook), calling the
// base's OnDestroy().
#pragma once

#include <engine/component.h>
#include <engine/scene.h>
#include <engine/scene_object.h>
#include <engine/type_registry.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tamskg/copies.h"
#include "tamskg/tamsk_interfaces.h"

namespace CasualGame::TamskGShared {

// A registered manager of another class than the one asked for.
class TamskTypeError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

namespace detail {
// Registered names use dots ("CasualGame.Holvi.TamskG.DelegateMgr"); types registered on first
// use carry their C++ name, shown the same way.
std::string DottedName(std::string_view registered);
// The last segment of a dotted or C++ name, template arguments kept.
std::string ShortName(std::string_view registered);

template <class T>
const std::string& FullNameOf() {
    static const std::string name = DottedName(engine::TypeRegistry::Of<T>().name);
    return name;
}
template <class T>
const std::string& ShortNameOf() {
    static const std::string name = ShortName(engine::TypeRegistry::Of<T>().name);
    return name;
}

// Adds a reset of class-wide state to the copy's reset list (run by ResetCopyState).
template <class Copy>
void AddCopyReset(std::function<void()> reset);

// Links from the component bases to the root and the bus (defined with them, for both copies).
template <class Copy>
bool RootExists();
template <class Copy>
engine::SceneObject* RootObject();
template <class Copy>
void RootSetInitBool(ITamskSingletonT<Copy>& singleton, bool bo);
// UnSubAll on the bus found by the root's GetMgr, when there is one.
template <class Copy>
void BusUnSubAll(IEventSuberT<Copy>& suber);

// Runs and empties a callback list; callbacks added meanwhile wait for the next run.
void RunAndClear(std::vector<std::function<void()>>& callbacks);
}  // namespace detail

// Brings every class-wide state of a copy (root statics, manager instances) back to its first-use
// state; the engine runs it at each Initialize and Shutdown.
template <class Copy>
void ResetCopyState();

template <class Copy>
class TamskMonoT : public engine::Component, public IEventSuberT<Copy> {
public:
    bool _eventSuber = false;

    bool isEventSuber() const override { return _eventSuber; }
    void isEventSuber(bool value) override { _eventSuber = value; }
    // The engine instance id of this component.
    int32_t GetSuberId() const override { return InstanceId(); }
    // Renames the scene object to the short name of this component's class.
    void SyncName();

protected:
    virtual void Awake() {}
    // Removes this component's subscriptions from the bus when it subscribed.
    virtual void OnDestroy();

    void OnCreated() final;
    void OnDestroyed() final { OnDestroy(); }
    // Runs before Awake (managers clear their class's quit flag here).
    virtual void BeforeAwake() {}
};

template <class Copy>
class TamskMonoAsyncT : public TamskMonoT<Copy>, public ITamskAsyncT<Copy> {
public:
    bool isAsyncInited() const override { return _isAsyncInited; }
    void isAsyncInited(bool value) override { _isAsyncInited = value; }
    void SetAysncInitBool(bool bo) override;
    void RegisterOnAsyncInited(std::function<void()> a) override;

protected:
    bool _isAsyncInited = false;
    std::vector<std::function<void()>> onAsyncInited;
};

// The common base by which managers are found in a scene.
template <class Copy>
class TamskMonoSingletonBaseT : public TamskMonoT<Copy> {
protected:
    TamskMonoSingletonBaseT() = default;
};

// T is the manager class itself.
template <class Copy, class T>
class TamskMonoSingletonT : public TamskMonoSingletonBaseT<Copy>,
                            public ITamskAsyncT<Copy>,
                            public ITamskSingletonT<Copy> {
public:
    // Editor-set objects; the framework does not read them.
    std::vector<engine::ObjectHandle> refers;

    bool isAsyncInited() const override { return _isAsyncInited; }
    // Only stores the flag.
    void isAsyncInited(bool value) override { _isAsyncInited = value; }
    void SetAysncInitBool(bool bo) override {
        _isAsyncInited = bo;
        if (needAysncInit() && detail::RootExists<Copy>()) detail::RootSetInitBool<Copy>(*this, bo);
        if (bo) detail::RunAndClear(onAsyncInited);
    }
    void RegisterOnAsyncInited(std::function<void()> a) override {
        onAsyncInited.push_back(std::move(a));
        if (!needAysncInit() || _isAsyncInited) detail::RunAndClear(onAsyncInited);
    }
    bool needAysncInit() const override { return false; }

    // Whether the class's instance accessor answers none (a manager of the class was destroyed).
    static bool ApplicationIsQuitting() { return Statics().applicationIsQuitting; }

protected:
    // The class-wide instance: none while the class is quitting; otherwise the active T found
    // (stand-alone copy: in the loaded scenes; Lua-host copy: under the root), or a new one made
    // on an object kept across loads. With several active T the first found is returned as is.
    static T* _Instance() {
        auto& s = Statics();
        if (s.applicationIsQuitting) return nullptr;
        std::shared_ptr<std::recursive_mutex> lock = s._lock;
        std::lock_guard<std::recursive_mutex> guard(*lock);
        if (!s._instance) {
            std::vector<engine::Handle<T>> found;
            if constexpr (kIsLuaHost<Copy>) {
                if (engine::SceneObject* root = detail::RootObject<Copy>())
                    found = root->GetComponentsInChildren<T>(false);
            } else {
                found = engine::FindComponents<T>(false);
            }
            if (found.size() > 1) return found.front().Get();
            if (found.size() == 1) {
                s._instance = found.front();
            } else {
                engine::ObjectHandle object =
                    engine::SceneObject::Create("(singleton) " + detail::FullNameOf<T>());
                engine::Handle<T> made = object->template AddComponent<T>();
                engine::Scenes::KeepAcrossLoads(object);
                if (!s._instance) s._instance = made;
            }
        }
        return s._instance.Get();
    }

    // The bus drops the manager's subscriptions; the class then counts as quitting.
    void OnDestroy() override {
        detail::BusUnSubAll<Copy>(*this);
        Statics().applicationIsQuitting = true;
    }
    void OnApplicationQuit() override {
        auto& s = Statics();
        s._instance.Reset();
        s._lock = std::make_shared<std::recursive_mutex>();
        s.applicationIsQuitting = false;
    }
    // A new manager of the class makes the accessor usable again (a game opened again).
    void BeforeAwake() override { Statics().applicationIsQuitting = false; }

    bool _isAsyncInited = false;
    std::vector<std::function<void()>> onAsyncInited;

private:
    struct ClassState {
        engine::Handle<T> _instance;
        std::shared_ptr<std::recursive_mutex> _lock = std::make_shared<std::recursive_mutex>();
        bool applicationIsQuitting = false;
    };
    static ClassState& Statics() {
        static ClassState& s = []() -> ClassState& {
            static ClassState state;
            detail::AddCopyReset<Copy>([] { state = ClassState{}; });
            return state;
        }();
        return s;
    }
};

extern template class TamskMonoT<LuaHostCopy>;
extern template class TamskMonoT<StandAloneCopy>;
extern template class TamskMonoAsyncT<LuaHostCopy>;
extern template class TamskMonoAsyncT<StandAloneCopy>;

}  // namespace CasualGame::TamskGShared
