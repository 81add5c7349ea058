// Private engine state shared by the scene, component and frame-loop sources: scenes, per-hook
// update lists, the start queue, creation batches, pending destroys and freed objects.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/component.h"
#include "engine/scene.h"
#include "engine/scene_object.h"

namespace engine::detail {

enum Phase { kPhaseFixed = 0, kPhaseUpdate = 1, kPhaseLate = 2, kPhaseCount = 3 };

// Components that override one hook, kept sorted by (execution order, creation order). Removal
// leaves a hole; additions wait in `pending`; both are folded in before the next pass.
struct PhaseList {
    std::vector<Component*> items;
    std::vector<Component*> pending;
    bool dirty = false;
    bool iterating = false;
};

struct DelayedDestroy {
    double due;
    ObjectHandle object;
    ComponentHandle component;
};

struct World {
    std::vector<std::unique_ptr<Scene>> scenes;  // loaded, in load order
    std::unique_ptr<Scene> keep_scene;
    Scene* active = nullptr;

    PhaseList phases[kPhaseCount];
    // Components waiting for Start; entries of components taken out since stay until the next
    // start pass (destroyed ones resolve to none).
    std::vector<ComponentHandle> start_queue;
    uint64_t next_sequence = 1;

    int batch_depth = 0;
    std::vector<ComponentHandle> batch;

    std::vector<ObjectHandle> pending_object_destroys;
    std::vector<ComponentHandle> pending_component_destroys;
    std::vector<DelayedDestroy> delayed_destroys;

    // Destroyed objects whose memory is freed at the end of the frame, so that code still
    // running inside one of them (a hook that destroyed its own object) stays valid.
    std::vector<std::unique_ptr<EngineObject>> graveyard;
};

World& GetWorld();
// The scene Initialize starts with.
Scene& CreateInitialScene(std::string name);

// Internals of Component/SceneObject/Scene used by the engine's own sources.
struct ComponentAccess {
    // Life-cycle steps; each is a no-op when it does not apply.
    static void EnsureCreated(Component& c);
    static void EnableIfLive(Component& c);
    static void DisableIfLive(Component& c);
    // Runs creation/enable for components that became live, in execution order (or defers them
    // to the open batch).
    static void Activate(std::vector<ComponentHandle> components);

    // Recomputes active-in-hierarchy below o (after SetActive or reparenting) and runs the
    // disable / creation / enable hooks that follow.
    static void RefreshActive(SceneObject& o);
    static void SetActiveInHierarchy(SceneObject& o, bool v) { o.active_in_hierarchy_ = v; }
    static ComponentHandle Attach(SceneObject& o, std::unique_ptr<Component> c,
                                  const TypeInfo& info);

    static void RunStarts();
    static void RunPhase(Phase phase);

    static void MarkDestroying(SceneObject& o) { o.destroying_ = true; }
    static void MarkDestroying(Component& c) { c.destroying_ = true; }
    static void DestroyComponentNow(Component& c);
    static void DestroyObjectNow(SceneObject& o);
    static void DetachObject(SceneObject& o);
    static void FlushPendingDestroys();
    static void FlushGraveyard();
    // Components that were created and sit on active objects.
    static void ForEachActiveComponent(const std::function<void(Component&)>& f);

    static bool Before(const Component* a, const Component* b);
    static void CallHook(Component& c, void (Component::*hook)(), const char* name);
    static void CallPause(Component& c, bool paused);
    static void CallFocus(Component& c, bool focused);
    static void CallQuit(Component& c);

    static void StopRoutines(Component& c);
    static void Rebuild(PhaseList& list, Phase phase);
    static void AddToPhases(Component& c);
    static void RemoveFromPhases(Component& c);
    static void RemoveFromStartQueue(Component& c);
    static void CollectSubtree(SceneObject& o, std::vector<SceneObject*>& out);
    static std::vector<ComponentHandle> ComponentsOf(const SceneObject& o);
    static void AppendComponents(const SceneObject& o, std::vector<ComponentHandle>& out);
    static void AddRoot(Scene& scene, SceneObject& o);
    static void RemoveRoot(Scene& scene, SceneObject& o);
    static std::unique_ptr<SceneObject> NewObject(std::string name);
    static Scene* NewScene(std::string name) { return new Scene(std::move(name)); }
    static void UnloadScene(Scene& s) { s.loaded_ = false; }
    static void Bury(std::unique_ptr<EngineObject> object);
    static void ReleaseSlot(EngineObject& o);
    // Assigns an object and its descendants to a scene.
    static void SetSceneRecursive(SceneObject& o, Scene* scene);

    // Shutdown: destroys every object and scene, clears all lists.
    static void ResetWorld();
};

}  // namespace engine::detail
