// Contact listeners: components that turn one scene object's contact calls into callbacks any
// number of subscribers register at run time. Twelve single-kind listeners (collision or trigger,
// 3D or 2D, enter, stay or exit) hold one event list each, made at the first registration.
// Callbacks run in registration order inside the engine's contact call (engine::Event's rules:
// one added during a call runs from the next call on, one that throws is logged). Main thread.
#pragma once

#include <engine/callback.h>
#include <engine/component.h>
#include <engine/event.h>
#include <engine/receivers.h>
#include <engine/scene_object.h>

#include <cstdint>
#include <memory>

namespace Drell::MiniGameBase {

// The event list of the single-kind listeners: the engine's event of one argument.
template <class T>
class PhysicsEvent : public engine::Event<T> {
public:
    PhysicsEvent() = default;
};

// Not used by the listeners; kept for scripts that name it.
class PhysicsBase {
public:
    PhysicsBase() = default;
};

enum class PhysicsEventName : int32_t {
    CollisionEnter = 0,
    CollisionExit = 1,
    CollisionStay = 2,
    CollisionEnter2D = 3,
    CollisionExit2D = 4,
    CollisionStay2D = 5,
    TriggerEnter = 6,
    TriggerExit = 7,
    TriggerStay = 8,
    TriggerEnter2D = 9,
    TriggerExit2D = 10,
    TriggerStay2D = 11,
};

namespace detail {

// What the twelve single-kind listeners share: the lazily made list and Get.
template <class Self, class T>
class ContactListener : public engine::Component {
public:
    using Action = engine::Callback<void(T)>;

    // The listener of this kind on go, added when it has none; none for a destroyed object.
    static Self* Get(engine::ObjectHandle go) {
        engine::SceneObject* o = go.Get();
        if (!o) return nullptr;
        if (auto existing = o->GetComponent<Self>()) return existing.Get();
        return o->AddComponent<Self>().Get();
    }
    void Register(const Action& action) { s_Register(action); }
    void UnRegister(const Action& action) { s_UnRegister(action); }

    // Null until the first registration.
    const engine::EventBase* Events() const { return mEvents.get(); }

protected:
    void Dispatch(T value) {
        if (mEvents) static_cast<PhysicsEvent<T>&>(*mEvents).Invoke(value);
    }
    void OnDestroyed() override {
        if (mEvents) mEvents->RemoveAllListeners();
    }

private:
    void s_Register(const Action& action) {
        if (!mEvents) mEvents = std::make_unique<PhysicsEvent<T>>();
        static_cast<PhysicsEvent<T>&>(*mEvents).AddListener(action);
    }
    void s_UnRegister(const Action& action) {
        if (mEvents) static_cast<PhysicsEvent<T>&>(*mEvents).RemoveListener(action);
    }

    std::unique_ptr<engine::EventBase> mEvents;
};

}  // namespace detail

#define KIT_CONTACT_LISTENER(Name, Receiver, Arg, Call)                               \
    class Name : public detail::ContactListener<Name, Arg>, public engine::Receiver { \
    protected:                                                                        \
        void Call(Arg value) override { Dispatch(value); }                            \
    };

KIT_CONTACT_LISTENER(CollisionEnterListener, CollisionReceiver, const engine::Collision&,
                     OnCollisionEnter)
KIT_CONTACT_LISTENER(CollisionStayListener, CollisionReceiver, const engine::Collision&,
                     OnCollisionStay)
KIT_CONTACT_LISTENER(CollisionExitListener, CollisionReceiver, const engine::Collision&,
                     OnCollisionExit)
KIT_CONTACT_LISTENER(CollisionEnter2DListener, CollisionReceiver2D, const engine::Collision2D&,
                     OnCollisionEnter2D)
KIT_CONTACT_LISTENER(CollisionStay2DListener, CollisionReceiver2D, const engine::Collision2D&,
                     OnCollisionStay2D)
KIT_CONTACT_LISTENER(CollisionExit2DListener, CollisionReceiver2D, const engine::Collision2D&,
                     OnCollisionExit2D)
KIT_CONTACT_LISTENER(TriggerEnterListener, TriggerReceiver, engine::Collider&, OnTriggerEnter)
KIT_CONTACT_LISTENER(TriggerStayListener, TriggerReceiver, engine::Collider&, OnTriggerStay)
KIT_CONTACT_LISTENER(TriggerExitListener, TriggerReceiver, engine::Collider&, OnTriggerExit)
KIT_CONTACT_LISTENER(TriggerEnter2DListener, TriggerReceiver2D, engine::Collider2D&,
                     OnTriggerEnter2D)
KIT_CONTACT_LISTENER(TriggerStay2DListener, TriggerReceiver2D, engine::Collider2D&, OnTriggerStay2D)
KIT_CONTACT_LISTENER(TriggerExit2DListener, TriggerReceiver2D, engine::Collider2D&, OnTriggerExit2D)

#undef KIT_CONTACT_LISTENER

}  // namespace Drell::MiniGameBase
