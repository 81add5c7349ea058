// Scenes (several loaded at once, one active, one that keeps objects across loads), object
// descriptions that scene and template loaders instantiate, and cloning of object hierarchies.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/handle.h"
#include "engine/math.h"
#include "engine/scene_object.h"
#include "engine/type_registry.h"

namespace engine {

class Scene : public EngineObject {
public:
    ~Scene() override;
    SceneHandle Self() const { return SceneHandle(this); }
    const std::string& Name() const { return name_; }
    bool IsLoaded() const { return loaded_; }
    // Root objects in sibling order (pending destroys included until the frame ends).
    std::vector<ObjectHandle> RootObjects() const;
    size_t RootCount() const { return roots_.size(); }

private:
    friend class Scenes;
    friend class SceneObject;
    friend struct detail::ComponentAccess;
    friend struct detail::Builder;
    explicit Scene(std::string name) : name_(std::move(name)) {}

    std::string name_;
    bool loaded_ = true;
    std::vector<SceneObject*> roots_;
};

// ---- descriptions: what a scene or template file holds, ready to instantiate ----

struct ComponentDescription {
    ComponentDescription() = default;
    ComponentDescription(std::string type_name, bool enabled_ = true, int id_ = 0,
                         std::vector<std::pair<std::string, FieldValue>> fields_ = {})
        : type(std::move(type_name)), enabled(enabled_), id(id_), fields(std::move(fields_)) {}
    std::string type;  // registered type name
    bool enabled = true;
    int id = 0;  // target of LocalRef values in this description; 0 = none
    std::vector<std::pair<std::string, FieldValue>> fields;
};

struct ObjectDescription {
    std::string name = "New Object";
    std::string tag = kUntagged;
    int layer = 0;
    bool active = true;
    int id = 0;  // target of LocalRef values in this description; 0 = none
    Vector3 position{};
    Quaternion rotation{};
    Vector3 scale{1, 1, 1};
    std::vector<ComponentDescription> components;
    std::vector<ObjectDescription> children;
};

struct SceneDescription {
    std::string name;
    std::vector<ObjectDescription> roots;
};

// Defers OnCreated/OnEnabled of everything created while it lives (on any thread's main-loop
// code) and runs them, in execution order, when the outermost batch ends. Loaders use it so
// that a whole hierarchy exists, with its fields set, before any of it is created.
class CreationBatch {
public:
    CreationBatch();
    ~CreationBatch();
    CreationBatch(const CreationBatch&) = delete;
    CreationBatch& operator=(const CreationBatch&) = delete;
};

enum class LoadMode { Single, Additive };

class Scenes {
public:
    // Empty, loaded scene added to the loaded scenes (does not change the active scene).
    static Scene& CreateScene(std::string name);
    // Single: unloads every loaded scene first (the keep-across-loads scene stays), and the new
    // scene becomes active. Additive: adds the scene. Instantiates its roots as one batch.
    // Throws TypeError / FieldError before creating anything when the description is invalid.
    static Scene& LoadScene(const SceneDescription& description, LoadMode mode = LoadMode::Single);
    // Destroys the scene's objects at once and removes it; the active scene moves to the first
    // remaining one. The keep-across-loads scene cannot be unloaded.
    static void UnloadScene(Scene& scene);

    static Scene& ActiveScene();
    static void SetActiveScene(Scene& scene);
    // Loaded scenes in load order, not counting the keep-across-loads scene.
    static size_t SceneCount();
    static Scene& GetSceneAt(size_t index);
    static Scene* FindScene(std::string_view name);

    // Moves a root object (or the root of the given object) to the scene that survives loads.
    static void KeepAcrossLoads(ObjectHandle object);
    static Scene& KeepAcrossLoadsScene();
};

namespace detail {
// Root objects of every loaded scene, the keep-across-loads scene last.
std::vector<ObjectHandle> AllRootObjects();
}  // namespace detail

// Components of type T (or derived) in every loaded scene, in hierarchy order; those on inactive
// objects only when asked.
template <class T>
std::vector<Handle<T>> FindComponents(bool include_inactive = false) {
    std::vector<Handle<T>> out;
    for (const ObjectHandle& root : detail::AllRootObjects())
        if (SceneObject* r = root.Get())
            for (auto& h : r->GetComponentsInChildren<T>(include_inactive)) out.push_back(h);
    return out;
}
template <class T>
Handle<T> FindComponent(bool include_inactive = false) {
    for (const ObjectHandle& root : detail::AllRootObjects())
        if (SceneObject* r = root.Get())
            if (auto h = r->GetComponentInChildren<T>(include_inactive)) return h;
    return {};
}

// Instantiates a description as one batch under parent (none: a root of scene, default the
// active scene). Validates everything first: unknown types or fields throw and nothing is made.
// LocalRef values resolve to objects/components of this description by id; for a component field
// an object id means that object's first component of the field's type.
ObjectHandle Instantiate(const ObjectDescription& description, ObjectHandle parent = {},
                         Scene* scene = nullptr);

// Deep clone of an object, its descendants, components and registered fields. References that
// point into the cloned hierarchy are remapped to the clone's counterparts; others are kept. The
// clone is named after the original with "(Clone)" appended.
// With a parent, world_position_stays keeps the original's world placement; otherwise the
// original's local placement is applied under the parent.
ObjectHandle Instantiate(ObjectHandle original, ObjectHandle parent = {},
                         bool world_position_stays = false);
ObjectHandle Instantiate(ObjectHandle original, Vector3 position, Quaternion rotation,
                         ObjectHandle parent = {});

namespace detail {
ObjectHandle InstantiateWithMatch(Component& original, ObjectHandle parent,
                                  bool world_position_stays, ComponentHandle* matched);
}  // namespace detail

// Clones the component's object and returns the clone's matching component.
template <class T, class = std::enable_if_t<std::is_base_of_v<Component, T>>>
Handle<T> Instantiate(Handle<T> original, ObjectHandle parent = {},
                      bool world_position_stays = false) {
    ComponentHandle clone_component;
    Component& c = original.Checked();
    ObjectHandle clone =
        detail::InstantiateWithMatch(c, parent, world_position_stays, &clone_component);
    (void)clone;
    return clone_component.template As<T>();
}

}  // namespace engine
