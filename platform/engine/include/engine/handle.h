// Engine-owned objects and the generation-checked handles through which user code reaches them.
// A handle to a destroyed object resolves to nullptr and compares equal to none.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "engine/errors.h"

namespace engine {

class EngineObject;

namespace detail {
struct ComponentAccess;
// An entry of the slot table shared by every engine object; main thread only.
struct SlotEntry {
    EngineObject* object = nullptr;
    uint32_t generation = 1;
};
// Where the table's entries are now, kept up to date by the table (object.cpp) as it grows.
struct SlotTableView {
    const SlotEntry* entries = nullptr;
    uint32_t size = 0;
};
inline constinit SlotTableView slot_table_view{};

inline EngineObject* ResolveSlot(uint32_t slot, uint32_t generation) noexcept {
    const SlotTableView& t = slot_table_view;
    if (slot >= t.size) return nullptr;
    const SlotEntry& e = t.entries[slot];
    return e.generation == generation ? e.object : nullptr;
}
}  // namespace detail

// Base of everything the engine owns (scene objects, components, scenes).
class EngineObject {
public:
    EngineObject(const EngineObject&) = delete;
    EngineObject& operator=(const EngineObject&) = delete;
    virtual ~EngineObject();

    // Unique for the process lifetime; never reused.
    int InstanceId() const { return instance_id_; }
    uint32_t Slot() const { return slot_; }
    uint32_t Generation() const { return generation_; }

protected:
    EngineObject();

private:
    friend struct detail::ComponentAccess;
    friend void Destroy(const std::shared_ptr<class AssetObject>& asset);
    void ReleaseSlot() noexcept;

    int instance_id_;
    uint32_t slot_;
    uint32_t generation_;
};

// Handle to an engine object of type T (or derived). Empty, or pointing at a destroyed object,
// both count as none.
template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(const T* object) {
        if (object) {
            // Through the base: in a class named Slot, Slot() would name the class.
            const EngineObject* base = object;
            slot_ = base->Slot();
            generation_ = base->Generation();
        }
    }
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U> && !std::is_same_v<T, U>>>
    Handle(const Handle<U>& other) : Handle(static_cast<const T*>(other.Get())) {}

    T* Get() const noexcept {
        if (generation_ == 0) return nullptr;
        return static_cast<T*>(detail::ResolveSlot(slot_, generation_));
    }
    // Throws MissingObjectError when the handle is none.
    T* operator->() const { return &Checked(); }
    T& operator*() const { return Checked(); }
    T& Checked() const {
        T* p = Get();
        if (!p) throw MissingObjectError("the object has been destroyed or was never set");
        return *p;
    }

    explicit operator bool() const noexcept { return Get() != nullptr; }
    bool IsNone() const noexcept { return Get() == nullptr; }
    void Reset() noexcept { slot_ = 0, generation_ = 0; }

    // Instance id of the live object, 0 for none.
    int InstanceId() const noexcept {
        T* p = Get();
        return p ? p->InstanceId() : 0;
    }

    // Handle to the same object as another type when it is one, else none.
    template <class U>
    Handle<U> As() const {
        return Handle<U>(dynamic_cast<U*>(Get()));
    }

    friend bool operator==(const Handle& a, std::nullptr_t) noexcept { return a.IsNone(); }
    template <class U>
    friend bool operator==(const Handle& a, const Handle<U>& b) noexcept {
        const EngineObject* pa = a.Get();
        const EngineObject* pb = b.Get();
        return pa == pb;
    }
    friend bool operator==(const Handle& a, const T* b) noexcept { return a.Get() == b; }

    uint32_t RawSlot() const { return slot_; }
    uint32_t RawGeneration() const { return generation_; }

private:
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;  // 0 = empty
};

class SceneObject;
class Component;
class Scene;
using ObjectHandle = Handle<SceneObject>;
using ComponentHandle = Handle<Component>;
using SceneHandle = Handle<Scene>;

}  // namespace engine
