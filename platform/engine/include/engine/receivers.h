// Receiver interfaces: a component type implements the ones it wants, and physics and input
// deliver to every created component of an active object that implements them, whatever the
// component's enabled flag (as pause and focus are). Whether a type implements an interface is
// found once per type. An exception from a receiver is logged and ends only that call.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/scene_object.h"
#include "engine/type_registry.h"

namespace engine {

class Collision;
class Collision2D;
class Collider;
class Collider2D;
class Joint;
class Joint2D;

namespace detail {
// Grows whenever a 3D contact receiver is made (copies too): until it grows, no object gains
// one, so the 3D world can keep which of its touching pairs have receivers.
inline std::atomic<uint64_t> contact_receivers_3d_made{0};
inline void NoteContactReceiver3D() {
    contact_receivers_3d_made.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace detail

class CollisionReceiver {
public:
    CollisionReceiver() { detail::NoteContactReceiver3D(); }
    CollisionReceiver(const CollisionReceiver&) { detail::NoteContactReceiver3D(); }
    CollisionReceiver& operator=(const CollisionReceiver&) = default;
    virtual ~CollisionReceiver() = default;
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
};

class TriggerReceiver {
public:
    TriggerReceiver() { detail::NoteContactReceiver3D(); }
    TriggerReceiver(const TriggerReceiver&) { detail::NoteContactReceiver3D(); }
    TriggerReceiver& operator=(const TriggerReceiver&) = default;
    virtual ~TriggerReceiver() = default;
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
};

namespace detail {
// Grows whenever a 2D contact receiver is made (copies too): until it grows, no object gains
// one, so the 2D world can keep which of its touching pairs have receivers.
inline std::atomic<uint64_t> contact_receivers_2d_made{0};
inline void NoteContactReceiver2D() {
    contact_receivers_2d_made.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace detail

class CollisionReceiver2D {
public:
    CollisionReceiver2D() { detail::NoteContactReceiver2D(); }
    CollisionReceiver2D(const CollisionReceiver2D&) { detail::NoteContactReceiver2D(); }
    CollisionReceiver2D& operator=(const CollisionReceiver2D&) = default;
    virtual ~CollisionReceiver2D() = default;
    virtual void OnCollisionEnter2D(const Collision2D&) {}
    virtual void OnCollisionStay2D(const Collision2D&) {}
    virtual void OnCollisionExit2D(const Collision2D&) {}
};

class TriggerReceiver2D {
public:
    TriggerReceiver2D() { detail::NoteContactReceiver2D(); }
    TriggerReceiver2D(const TriggerReceiver2D&) { detail::NoteContactReceiver2D(); }
    TriggerReceiver2D& operator=(const TriggerReceiver2D&) = default;
    virtual ~TriggerReceiver2D() = default;
    virtual void OnTriggerEnter2D(Collider2D&) {}
    virtual void OnTriggerStay2D(Collider2D&) {}
    virtual void OnTriggerExit2D(Collider2D&) {}
};

class JointBreakReceiver {
public:
    virtual ~JointBreakReceiver() = default;
    // The force that broke the joint.
    virtual void OnJointBreak(float /*break_force*/) {}
};

class JointBreakReceiver2D {
public:
    virtual ~JointBreakReceiver2D() = default;
    virtual void OnJointBreak2D(Joint2D&) {}
};

// Pointer calls on an object's colliders.
class MouseReceiver {
public:
    virtual ~MouseReceiver() = default;
    virtual void OnMouseEnter() {}
    virtual void OnMouseOver() {}
    virtual void OnMouseExit() {}
    virtual void OnMouseDown() {}
    virtual void OnMouseDrag() {}
    virtual void OnMouseUp() {}
    virtual void OnMouseUpAsButton() {}
};

// Render calls: a camera's pre/post render on components of its own object, and visibility on
// components of a renderer's object when cameras start or stop seeing it. Cameras call only
// active and enabled components (as they do image effects).
class CameraReceiver {
public:
    virtual ~CameraReceiver() = default;
    virtual void OnPreRender() {}
    virtual void OnPostRender() {}
};

class VisibilityReceiver {
public:
    virtual ~VisibilityReceiver() = default;
    virtual void OnBecameVisible() {}
    virtual void OnBecameInvisible() {}
};

// Particle calls: collisions reach the system's object and the object hit; triggers the system's.
class ParticleReceiver {
public:
    virtual ~ParticleReceiver() = default;
    virtual void OnParticleCollision(SceneObject& /*other*/) {}
    virtual void OnParticleTrigger() {}
};

// Animator calls after its state machines ran: root motion, then the IK pass per layer.
class AnimatorReceiver {
public:
    virtual ~AnimatorReceiver() = default;
    virtual void OnAnimatorMove() {}
    virtual void OnAnimatorIK(int /*layer*/) {}
};

namespace detail {
void LogReceiverFailure();
// Per interface: which registered types implement it (found on their first component).
// A fact about component types (whether a type derives from some class), kept on the type's
// registry entry: each cache owns one of the entry's fact slots, so a fact is worked out once
// per type. Caches beyond the slots work their fact out on every call.
int NextTypeFactSlot();
class TypeFactCache {
public:
    TypeFactCache() : slot_(NextTypeFactSlot()) {}
    template <class Compute>
    bool Get(const TypeInfo* type, Compute&& compute) {
        if (slot_ >= static_cast<int>(kTypeFactSlots)) return compute();
        uint8_t& fact = type->facts[slot_];
        if (fact == 0) fact = compute() ? 2 : 1;
        return fact == 2;
    }

private:
    int slot_;
};

// Whether the component's type implements I; no cast.
template <class I>
bool Implements(const Component& c) {
    static TypeFactCache implements;  // facts about types only
    return implements.Get(&c.Type(), [&] { return dynamic_cast<const I*>(&c) != nullptr; });
}

// The component as an I, none when its type does not implement it. In an object of one complete
// type the interface sits at one fixed place, so the cross-cast (a walk of the type's bases with
// name compares) runs once per type and the place is reused; a few types are remembered.
template <class I>
I* ReceiverOf(Component& c) {
    if (!Implements<I>(c)) return nullptr;
    struct Seen {
        const std::type_info* type = nullptr;
        std::ptrdiff_t offset = 0;
        bool found = false;
    };
    static thread_local Seen seen[8];
    const std::type_info& type = typeid(c);
    Seen& s = seen[(reinterpret_cast<uintptr_t>(&type) >> 4) % 8];
    char* base = reinterpret_cast<char*>(&c);
    if (s.type != &type) {
        I* r = dynamic_cast<I*>(&c);
        s = {&type, r ? reinterpret_cast<char*>(r) - base : 0, r != nullptr};
        return r;
    }
    return s.found ? reinterpret_cast<I*>(base + s.offset) : nullptr;
}
}  // namespace detail

// Whether any component of the object would receive calls of interface I.
template <class I>
bool HasReceiver(const SceneObject& object) {
    if (!object.ActiveInHierarchy()) return false;
    return object.AnyComponent(
        [](Component& c) { return c.IsCreated() && detail::Implements<I>(c); });
}

// Calls f(receiver) on every receiving component of the object, in component order. With a
// `call` (a ContactCallBits bit), only on those whose type overrides that call.
template <class I, class F>
void DeliverTo(SceneObject& object, F&& f, uint32_t call = 0) {
    if (!object.ActiveInHierarchy()) return;
    // The receiving components as they are now (calls may add or remove components); most
    // objects have one or two, kept without an allocation.
    constexpr size_t kFew = 8;
    ComponentHandle few[kFew];
    std::vector<ComponentHandle> more;
    size_t count = 0;
    object.AnyComponent([&](Component& c) {
        if ((call && !(c.Type().contact_calls & call)) || !detail::Implements<I>(c)) return false;
        if (count < kFew)
            few[count] = ComponentHandle(&c);
        else
            more.emplace_back(&c);
        ++count;
        return false;
    });
    for (size_t i = 0; i < count; ++i) {
        Component* c = (i < kFew ? few[i] : more[i - kFew]).Get();
        if (!c || !c->IsCreated() || !c->Owner().ActiveInHierarchy()) continue;
        I* r = detail::ReceiverOf<I>(*c);
        if (!r) continue;
        try {
            f(*r);
        } catch (...) {
            detail::LogReceiverFailure();
        }
    }
}

}  // namespace engine
