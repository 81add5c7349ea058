// The eight contact calls a Lua behaviour forwards (trigger and collision enter and exit, 3D and
// 2D; stays are not forwarded). Derived::Contact(message, global, other) does the forwarding:
// other is the other collider (as a component) or a copy of the collision record.
#pragma once

#include "engine/component.h"
#include "engine/receivers.h"

namespace engine {
class Collision;
class Collision2D;
}  // namespace engine

namespace Lua {

namespace detail {
// The other collider as the component scripts receive.
engine::Component* ColliderComponent(engine::Collider& c);
engine::Component* ColliderComponent(engine::Collider2D& c);
}  // namespace detail

template <class Derived>
class ContactForwarder : public engine::TriggerReceiver,
                         public engine::CollisionReceiver,
                         public engine::TriggerReceiver2D,
                         public engine::CollisionReceiver2D {
public:
    void OnTriggerEnter(engine::Collider& other) override {
        Self().Contact("OnTriggerEnter", "Drell_Perfect_Base_OnTriggerEnter",
                       detail::ColliderComponent(other));
    }
    void OnTriggerExit(engine::Collider& other) override {
        Self().Contact("OnTriggerExit", "Drell_Perfect_Base_OnTriggerExit",
                       detail::ColliderComponent(other));
    }
    void OnTriggerEnter2D(engine::Collider2D& other) override {
        Self().Contact("OnTriggerEnter2D", "Drell_Perfect_Base_OnTriggerEnter2D",
                       detail::ColliderComponent(other));
    }
    void OnTriggerExit2D(engine::Collider2D& other) override {
        Self().Contact("OnTriggerExit2D", "Drell_Perfect_Base_OnTriggerExit2D",
                       detail::ColliderComponent(other));
    }
    void OnCollisionEnter(const engine::Collision& c) override {
        Self().Contact("OnCollisionEnter", "Drell_Perfect_Base_OnCollisionEnter", c);
    }
    void OnCollisionExit(const engine::Collision& c) override {
        Self().Contact("OnCollisionExit", "Drell_Perfect_Base_OnCollisionExit", c);
    }
    void OnCollisionEnter2D(const engine::Collision2D& c) override {
        Self().Contact("OnCollisionEnter2D", "Drell_Perfect_Base_OnCollisionEnter2D", c);
    }
    void OnCollisionExit2D(const engine::Collision2D& c) override {
        Self().Contact("OnCollisionExit2D", "Drell_Perfect_Base_OnCollisionExit2D", c);
    }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};

}  // namespace Lua
