// CollisionTriggerListener: all twelve contact kinds on one component, one event list per kind
// (made at its first registration). Stay calls are thinned: a stay kind nobody registered for
// costs nothing, and registered ones reach their callbacks only in one frame of six, at a phase
// drawn per listener from the engine's shared random source. Main thread only.
#pragma once

#include <engine/callback.h>
#include <engine/component.h>
#include <engine/event.h>
#include <engine/receivers.h>
#include <engine/scene_object.h>

#include "kit/contact_listeners.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Drell::MiniGameBase {

// Adds nothing to engine::Event. It is the concrete type behind each EventBase pointer in mEvents,
// which Register, UnRegister and Dispatch cast back to.
template <class T>
class CollisionEvent : public engine::Event<T> {
public:
    CollisionEvent() = default;
};

// A contact call from the engine enters through an On... override, passes PassStay if it is a stay
// kind, and reaches Dispatch, which looks up the kind's list and invokes it. The public Register
// and UnRegister pairs edit those same lists, so each pair must use the kind and argument type its
// override dispatches.
class CollisionTriggerListener : public engine::Component,
                                 public engine::CollisionReceiver,
                                 public engine::TriggerReceiver,
                                 public engine::CollisionReceiver2D,
                                 public engine::TriggerReceiver2D {
public:
    using EventName = PhysicsEventName;
    // Sets the thinning: one passing frame plus five held back makes the one in six.
    static constexpr int32_t FilterFrameCount = 5;

    using CollisionAction = engine::Callback<void(const engine::Collision&)>;
    using Collision2DAction = engine::Callback<void(const engine::Collision2D&)>;
    using ColliderAction = engine::Callback<void(engine::Collider&)>;
    using Collider2DAction = engine::Callback<void(engine::Collider2D&)>;

    // The listener on go, added when it has none; none for a destroyed object.
    static CollisionTriggerListener* Get(engine::ObjectHandle go);

    // Enter and exit kinds need no counter: without a registration Dispatch finds no list and
    // returns, and their calls are not thinned.
    void RegisterCollisionEnter(const CollisionAction& a) {
        Register(EventName::CollisionEnter, a);
    }
    void UnRegisterCollisionEnter(const CollisionAction& a) {
        UnRegister(EventName::CollisionEnter, a);
    }
    void RegisterCollisionExit(const CollisionAction& a) { Register(EventName::CollisionExit, a); }
    void UnRegisterCollisionExit(const CollisionAction& a) {
        UnRegister(EventName::CollisionExit, a);
    }
    // The counter must be non-zero for the callback to be reached, because OnCollisionStay tests
    // it before any list is looked up.
    void RegisterCollisionStay(const CollisionAction& a) {
        ++collisionStayEventCount;
        Register(EventName::CollisionStay, a);
    }
    void UnRegisterCollisionStay(const CollisionAction& a) {
        --collisionStayEventCount;
        UnRegister(EventName::CollisionStay, a);
    }
    void RegisterCollisionEnter2D(const Collision2DAction& a) {
        Register(EventName::CollisionEnter2D, a);
    }
    void UnRegisterCollisionEnter2D(const Collision2DAction& a) {
        UnRegister(EventName::CollisionEnter2D, a);
    }
    void RegisterCollisionExit2D(const Collision2DAction& a) {
        Register(EventName::CollisionExit2D, a);
    }
    void UnRegisterCollisionExit2D(const Collision2DAction& a) {
        UnRegister(EventName::CollisionExit2D, a);
    }
    void RegisterCollisionStay2D(const Collision2DAction& a) {
        ++collisionStay2DEventCount;
        Register(EventName::CollisionStay2D, a);
    }
    void UnRegisterCollisionStay2D(const Collision2DAction& a) {
        --collisionStay2DEventCount;
        UnRegister(EventName::CollisionStay2D, a);
    }
    void RegisterTriggerEnter(const ColliderAction& a) { Register(EventName::TriggerEnter, a); }
    void UnRegisterTriggerEnter(const ColliderAction& a) { UnRegister(EventName::TriggerEnter, a); }
    void RegisterTriggerExit(const ColliderAction& a) { Register(EventName::TriggerExit, a); }
    void UnRegisterTriggerExit(const ColliderAction& a) { UnRegister(EventName::TriggerExit, a); }
    // The callback takes a non-const engine::Collider&, so the list made here is a
    // CollisionEvent<engine::Collider&>, the type OnTriggerStay dispatches to.
    void RegisterTriggerStay(const ColliderAction& a) {
        ++triggerStayEventCount;
        Register(EventName::TriggerStay, a);
    }
    void UnRegisterTriggerStay(const ColliderAction& a) {
        --triggerStayEventCount;
        UnRegister(EventName::TriggerStay, a);
    }
    void RegisterTriggerEnter2D(const Collider2DAction& a) {
        Register(EventName::TriggerEnter2D, a);
    }
    void UnRegisterTriggerEnter2D(const Collider2DAction& a) {
        UnRegister(EventName::TriggerEnter2D, a);
    }
    void RegisterTriggerExit2D(const Collider2DAction& a) { Register(EventName::TriggerExit2D, a); }
    void UnRegisterTriggerExit2D(const Collider2DAction& a) {
        UnRegister(EventName::TriggerExit2D, a);
    }
    // Counted apart from the 3D trigger stay, so registering here does not open the gate for the
    // other stay kinds.
    void RegisterTriggerStay2D(const Collider2DAction& a) {
        ++triggerStay2DEventCount;
        Register(EventName::TriggerStay2D, a);
    }
    void UnRegisterTriggerStay2D(const Collider2DAction& a) {
        --triggerStay2DEventCount;
        UnRegister(EventName::TriggerStay2D, a);
    }

    // Drops every callback of every kind and the lists; the stay counters keep their values.
    void RemoveAll();

    // One counter per stay kind. With a single TriggerStay registration the four read 0, 0, 1, 0,
    // and a collision stay is turned away at PassStay's first test.
    int32_t collisionStayEventCount = 0;
    int32_t collisionStay2DEventCount = 0;
    int32_t triggerStayEventCount = 0;
    int32_t triggerStay2DEventCount = 0;
    // Shared by the four stay kinds, so they all pass in the same frames; zero or less means pass.
    int32_t currentFilterFrameCount = 0;
    // Counts lists, not callbacks: two callbacks for CollisionEnter and one for TriggerExit give
    // 2. UnRegister leaves an emptied list in the map, so it still counts.
    size_t ListCount() const { return mEvents.size(); }

protected:
    void OnCreated() override;
    void Update() override;
    void OnDestroyed() override { RemoveAll(); }

    void OnCollisionEnter(const engine::Collision& c) override {
        Dispatch(EventName::CollisionEnter, c);
    }
    void OnCollisionExit(const engine::Collision& c) override {
        Dispatch(EventName::CollisionExit, c);
    }
    void OnCollisionStay(const engine::Collision& c) override {
        if (PassStay(collisionStayEventCount)) Dispatch(EventName::CollisionStay, c);
    }
    void OnCollisionEnter2D(const engine::Collision2D& c) override {
        Dispatch(EventName::CollisionEnter2D, c);
    }
    void OnCollisionExit2D(const engine::Collision2D& c) override {
        Dispatch(EventName::CollisionExit2D, c);
    }
    void OnCollisionStay2D(const engine::Collision2D& c) override {
        if (PassStay(collisionStay2DEventCount)) Dispatch(EventName::CollisionStay2D, c);
    }
    void OnTriggerEnter(engine::Collider& c) override { Dispatch(EventName::TriggerEnter, c); }
    void OnTriggerExit(engine::Collider& c) override { Dispatch(EventName::TriggerExit, c); }
    void OnTriggerStay(engine::Collider& c) override {
        if (PassStay(triggerStayEventCount)) Dispatch(EventName::TriggerStay, c);
    }
    void OnTriggerEnter2D(engine::Collider2D& c) override {
        Dispatch(EventName::TriggerEnter2D, c);
    }
    void OnTriggerExit2D(engine::Collider2D& c) override { Dispatch(EventName::TriggerExit2D, c); }
    void OnTriggerStay2D(engine::Collider2D& c) override {
        if (PassStay(triggerStay2DEventCount)) Dispatch(EventName::TriggerStay2D, c);
    }

private:
    static constexpr bool CheckFilterFrame = true;

    // T is deduced from the callback's signature, reference included, and picks the list's
    // concrete type.
    template <class T>
    void Register(EventName name, const engine::Callback<void(T)>& action) {
        // The lookup inserts an empty slot for a new kind; the next line fills it, so later
        // registrations share one list.
        auto& slot = mEvents[name];
        if (!slot) slot = std::make_unique<CollisionEvent<T>>();
        // The cast is unchecked. It holds because each EventName is used with one argument type
        // throughout the class.
        static_cast<CollisionEvent<T>&>(*slot).AddListener(action);
    }
    template <class T>
    void UnRegister(EventName name, const engine::Callback<void(T)>& action) {
        auto it = mEvents.find(name);
        // A kind that never had a registration has no list, and the call does nothing.
        if (it != mEvents.end())
            static_cast<CollisionEvent<T>&>(*it->second).RemoveListener(action);
    }
    // T is the kind's reference type; a RemoveAll from a callback keeps the running list alive.
    template <class T>
    void Dispatch(EventName name, T&& value) {
        auto it = mEvents.find(name);
        if (it == mEvents.end()) return;
        // Raised before the callbacks run, so code they call can tell that a list is in use.
        ++dispatching_;
        // The destructor lowers the depth even when an exception leaves Invoke. Only the outermost
        // dispatch frees the retired lists: for a nested one the depth goes from 2 to 1 and they
        // stay.
        struct Leave {
            CollisionTriggerListener& self;
            ~Leave() {
                if (--self.dispatching_ == 0) self.retired_.clear();
            }
        } leave{*this};
        // Callers pass an lvalue, so T&& collapses to the same reference type Register used, such
        // as const engine::Collision&. The iterator is not touched after Invoke, so a callback may
        // change the map.
        static_cast<CollisionEvent<T&&>&>(*it->second).Invoke(value);
    }
    // Nobody asked: ignored; otherwise only in the frame whose phase reads 0.
    bool PassStay(int32_t count) const {
        if (count == 0) return false;
        // With a count of 2, a phase of 3 gives false and a phase of 0 gives true. Setting
        // CheckFilterFrame to false would let registered stay calls through in every frame.
        return currentFilterFrameCount <= 0 || !CheckFilterFrame;
    }

    // Lists of different argument types share this map through their common base; the key alone
    // tells which type to cast to.
    std::map<EventName, std::unique_ptr<engine::EventBase>> mEvents;
    // A depth rather than a flag, since a callback can set off another dispatch on this listener.
    int dispatching_ = 0;
    // Owns lists taken out of mEvents while a dispatch is running, until the depth is back to 0.
    std::vector<std::unique_ptr<engine::EventBase>> retired_;
};

}  // namespace Drell::MiniGameBase
