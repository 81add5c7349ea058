// MonoSingleton<T>: one engine component of type T reachable from anywhere, created on first use
// (found in the loaded scenes, or built by MonoSingletonCreator) and held as a handle, so a
// destroyed instance reads as none. After the application began to quit no instance is made
// until the engine starts again. Main thread only.
//
// Subclasses override OnSingletonInit / OnDispose; one that overrides OnApplicationQuit or
// OnDestroyed calls this class's version too.
#pragma once

#include <engine/component.h>
#include <engine/scene.h>
#include <engine/scene_object.h>

#include <vector>

#include "kit/kit_state.h"
#include "kit/mono_singleton_creator.h"

namespace Drell::MiniGameBase {

template <class T>
class MonoSingleton : public engine::Component {
public:
    // The instance, created on demand; nullptr while quitting or when nothing could be made.
    static T* Instance() {
        auto& s = Statics();
        if (s.mOnApplicationQuit && !s.quit_run) s.mOnApplicationQuit = false;  // a new run
        if (!s.m_instance && !s.mOnApplicationQuit) {
            engine::Handle<T> made = MonoSingletonCreator::CreateMonoSingleton<T>();
            // Creation may have re-entered Instance (a T asking for it while being made).
            if (!s.m_instance) s.m_instance = made;
        }
        T* instance = s.m_instance.Get();
        MonoSingleton* base = instance;
        if (base && !base->singleton_inited_) {
            base->singleton_inited_ = true;
            base->OnSingletonInit();
        }
        return instance;
    }
    // Touching Instance()->StartUp() forces creation.
    void StartUp() {}

    static void Dispose() {
        auto& s = Statics();
        T* instance = s.m_instance.Get();
        if (!instance) return;
        static_cast<MonoSingleton*>(instance)->OnDispose();
        if (!MonoSingletonCreator::IsUnitTestMode()) {
            engine::Destroy(instance->OwnerHandle());
            return;
        }
        std::vector<engine::ObjectHandle> chain;
        for (engine::SceneObject* o = &instance->Owner(); o; o = o->ParentPtr())
            chain.push_back(o->Self());
        for (auto& h : chain)
            if (h) engine::DestroyImmediate(h);
        s.m_instance.Reset();
    }

    static bool IsApplicationQuit() {
        auto& s = Statics();
        return s.mOnApplicationQuit && s.quit_run;
    }

protected:
    MonoSingleton() = default;

    virtual void OnSingletonInit() {}
    virtual void OnDispose() {}

    void OnApplicationQuit() override {
        auto& s = Statics();
        s.mOnApplicationQuit = true;
        if (engine::Engine::IsInitialized())
            s.quit_run = engine::Scenes::KeepAcrossLoadsScene().Self();
        if (T* instance = s.m_instance.Get()) {
            static_cast<MonoSingleton*>(instance)->OnDispose();
            engine::Destroy(instance->OwnerHandle());
            s.m_instance.Reset();
        }
    }
    // Any T being destroyed clears the instance, a stray one too.
    void OnDestroyed() override { Statics().m_instance.Reset(); }

private:
    struct State {
        engine::Handle<T> m_instance;
        bool mOnApplicationQuit = false;
        // A scene of the run in which the quit began; none once that run ended.
        engine::SceneHandle quit_run;
    };
    static State& Statics() {
        static State& s = []() -> State& {
            static State state;
            detail::RegisterKitReset([] { state = State{}; });
            return state;
        }();
        return s;
    }

    bool singleton_inited_ = false;
};

}  // namespace Drell::MiniGameBase
