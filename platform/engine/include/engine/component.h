// Component: behaviour attached to a scene object, with virtual life-cycle hooks called by the
// frame loop, an enabled flag and frame routines that it owns.
//
// Hooks, in the order an object meets them:
//   OnCreated   once, when the component first sits on an active object (at AddComponent, at
//               instantiation of a batch in execution order, or when its object is activated);
//   OnEnabled   each time it becomes enabled on an active object (right after OnCreated too);
//   Start       once, before its first FixedUpdate/Update (see engine.h for when);
//   FixedUpdate / Update / LateUpdate   each fixed step / frame while enabled and active;
//   OnDisabled  when it is disabled or its object deactivated, and before OnDestroyed;
//   OnDestroyed once, when destroyed, if OnCreated ran.
// OnApplicationPause/Focus/Quit reach created components of active objects. An exception from any
// hook is caught, logged at exception level and ends only that call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/handle.h"
#include "engine/task.h"

namespace engine {

class SceneObject;
class Transform;
struct TypeInfo;

namespace detail {
struct HookDetector;
struct ComponentAccess;
struct Builder;
// What the engine keeps about a component besides its hot flags.
struct ComponentMeta {
    const TypeInfo* type = nullptr;
    uint64_t sequence = 0;             // creation order; ties between equal execution orders
    int phase_slot[3] = {-1, -1, -1};  // position in the frame loop's per-hook lists
    std::vector<RoutineRef> routines;
};
// TypeRegistry::Of<T>(), reachable before type_registry.h is complete.
template <class T>
const TypeInfo& TypeOf();
}  // namespace detail

class Component : public EngineObject {
public:
    ~Component() override;

    SceneObject& Owner() const { return *owner_; }
    ObjectHandle OwnerHandle() const;
    Transform& GetTransform() const;
    // The owning object's name.
    const std::string& Name() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, on an object active in the hierarchy, and not destroyed.
    bool IsActiveAndEnabled() const;

    // The registered type this component reports (its C++ type's entry unless created by name).
    const TypeInfo& Type() const { return *meta_->type; }
    const std::string& TypeName() const;
    bool IsA(std::string_view type_name) const;

    // True once Destroy was called on it or its object (it still exists until the frame ends).
    bool IsDestroying() const { return destroying_; }
    // True once OnCreated ran, until it is destroyed.
    bool IsCreated() const { return created_ && !destroyed_; }

    // Shortcuts to the owner's component lookups.
    template <class T>
    Handle<T> GetComponent() const;

    // Starts a frame routine owned by this component: it runs at once until it first suspends
    // and is stopped when the component is destroyed or its object deactivated. On an inactive
    // object nothing starts (an error is logged) and the returned handle is empty.
    TaskHandle StartRoutine(Task<void> routine);
    void StopRoutine(const TaskHandle& routine);
    void StopAllRoutines();
    size_t RunningRoutineCount() const;

    // Components come from size-class pools, so that those of one type sit side by side.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    static void* operator new(std::size_t size, std::align_val_t align);
    static void operator delete(void* p, std::size_t size, std::align_val_t align) noexcept;

protected:
    Component();

    virtual void OnCreated() {}
    virtual void OnEnabled() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisabled() {}
    virtual void OnDestroyed() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}

private:
    friend struct detail::HookDetector;
    friend struct detail::ComponentAccess;
    friend struct detail::Builder;
    friend class SceneObject;

    // Few hot fields, so that a derived type's own fields share the object's first cache line
    // (the update loop touches nothing else); the rest lives in meta_.
    uint8_t hooks_ = 0;
    bool enabled_ = true;
    bool created_ = false;         // OnCreated ran
    bool enabled_called_ = false;  // between OnEnabled and OnDisabled
    bool started_ = false;
    bool start_queued_ = false;
    bool destroying_ = false;  // Destroy called; takes effect at the end of the frame
    bool destroyed_ = false;   // destruction under way or done
    int order_ = 0;            // the type's execution order
    SceneObject* owner_ = nullptr;
    std::unique_ptr<detail::ComponentMeta> meta_;
};

}  // namespace engine

// Completes Component::GetComponent.
#include "engine/scene_object.h"
