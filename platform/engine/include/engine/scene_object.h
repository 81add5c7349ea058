// Scene objects: name, tag, layer, active flags, hierarchy, transform and components.
// The engine owns them; user code keeps ObjectHandle values, which turn none once destroyed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "engine/transform.h"
#include "engine/type_registry.h"

namespace engine {

class Scene;

constexpr int kLayerCount = 32;
constexpr const char* kUntagged = "Untagged";

// Layer names 0-31; layer 0 is "Default", the others are unnamed until named.
class Layers {
public:
    static std::string LayerToName(int layer);      // "" when out of range or unnamed
    static int NameToLayer(std::string_view name);  // -1 when unknown
    static void SetLayerName(int layer, std::string name);
};

class SceneObject : public EngineObject {
public:
    // New active root object in the given scene (default: the active scene).
    static ObjectHandle Create(std::string name = "New Object", Scene* scene = nullptr);
    ~SceneObject() override;

    ObjectHandle Self() const { return ObjectHandle(this); }

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int Layer() const { return layer_; }
    void SetLayer(int layer);  // 0-31, else std::out_of_range

    bool ActiveSelf() const { return active_self_; }
    bool ActiveInHierarchy() const { return active_in_hierarchy_; }
    // Activating runs OnCreated (first time) and OnEnabled for the components now active, in
    // execution order; deactivating runs OnDisabled and stops the routines of the subtree.
    void SetActive(bool active);
    bool IsDestroying() const { return destroying_; }

    Transform& GetTransform() { return transform_; }
    const Transform& GetTransform() const { return transform_; }
    Scene* GetScene() const { return scene_; }

    // Hierarchy.
    ObjectHandle Parent() const { return ObjectHandle(parent_); }
    SceneObject* ParentPtr() const { return parent_; }
    SceneObject& Root();
    // Keeps the world placement by default; a null parent makes it a root of its scene.
    void SetParent(ObjectHandle parent, bool world_position_stays = true);
    size_t ChildCount() const { return children_.size(); }
    ObjectHandle GetChild(size_t index) const;  // none when out of range
    std::vector<ObjectHandle> Children() const;
    bool IsChildOf(const SceneObject& ancestor) const;  // true for itself too
    int SiblingIndex() const;
    void SetSiblingIndex(int index);  // clamped
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // Direct child by name (active or not); none when missing.
    ObjectHandle FindChild(std::string_view name) const;
    // Descendant by slash-separated path of names ("a/b/c"); none when missing.
    ObjectHandle FindByPath(std::string_view path) const;

    // First active object with this name in any loaded scene; a name with '/' is a path from a
    // root object ("/root/child" or "root/child").
    static ObjectHandle Find(std::string_view name);
    static ObjectHandle FindWithTag(std::string_view tag);
    static std::vector<ObjectHandle> FindAllWithTag(std::string_view tag);

    // Components.
    template <class T, class... Args>
    Handle<T> AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        const TypeInfo& info = detail::TypeOf<T>();
        // The handle is none when a creation hook already destroyed the component.
        return Attach(std::unique_ptr<Component>(new T(std::forward<Args>(args)...)), info)
            .template As<T>();
    }
    // By registered type name; throws TypeError for an unknown or abstract type.
    ComponentHandle AddComponent(std::string_view type_name);

    template <class T>
    Handle<T> GetComponent() const {
        for (const auto& c : components_)
            if (Usable(*c))
                if (auto* t = dynamic_cast<T*>(c.get())) return Handle<T>(t);
        return {};
    }
    template <class T>
    std::vector<Handle<T>> GetComponents() const {
        std::vector<Handle<T>> out;
        for (const auto& c : components_)
            if (Usable(*c))
                if (auto* t = dynamic_cast<T*>(c.get())) out.emplace_back(t);
        return out;
    }
    // First live component of type T for which pred(T&) holds; none when there is none.
    template <class T, class P>
    Handle<T> FindComponent(P&& pred) const {
        for (const auto& c : components_)
            if (Usable(*c))
                if (auto* t = dynamic_cast<T*>(c.get()); t && pred(*t)) return Handle<T>(t);
        return {};
    }
    // Whether f(Component&) holds for a live component, in component order. Copies nothing, so f
    // must not add or remove components.
    template <class F>
    bool AnyComponent(F&& f) const {
        for (const auto& c : components_)
            if (Usable(*c) && f(*c)) return true;
        return false;
    }
    // This object first, then descendants depth-first; inactive objects only when asked.
    template <class T>
    Handle<T> GetComponentInChildren(bool include_inactive = false) const {
        Handle<T> found;
        VisitTree(include_inactive, [&](const SceneObject& o) {
            found = o.GetComponent<T>();
            return !found;
        });
        return found;
    }
    template <class T>
    std::vector<Handle<T>> GetComponentsInChildren(bool include_inactive = false) const {
        std::vector<Handle<T>> out;
        VisitTree(include_inactive, [&](const SceneObject& o) {
            for (auto& h : o.GetComponents<T>()) out.push_back(h);
            return true;
        });
        return out;
    }
    // This object first, then its ancestors.
    template <class T>
    Handle<T> GetComponentInParent(bool include_inactive = false) const {
        for (const SceneObject* o = this; o; o = o->parent_)
            if (include_inactive || o->active_in_hierarchy_)
                if (auto h = o->GetComponent<T>()) return h;
        return {};
    }
    template <class T>
    std::vector<Handle<T>> GetComponentsInParent(bool include_inactive = false) const {
        std::vector<Handle<T>> out;
        for (const SceneObject* o = this; o; o = o->parent_)
            if (include_inactive || o->active_in_hierarchy_)
                for (auto& h : o->GetComponents<T>()) out.push_back(h);
        return out;
    }
    // By registered type name, matching derived registered types too.
    ComponentHandle GetComponent(std::string_view type_name) const;
    std::vector<ComponentHandle> GetComponents(std::string_view type_name) const;
    std::vector<ComponentHandle> AllComponents() const;
    size_t ComponentCount() const { return components_.size(); }

private:
    friend class Scene;
    friend class Component;
    friend struct detail::ComponentAccess;
    friend struct detail::Builder;
    explicit SceneObject(std::string name);

    ComponentHandle Attach(std::unique_ptr<Component> component, const TypeInfo& info);
    static bool Usable(const Component& c);
    // Calls f on this object and descendants (skipping inactive subtrees unless asked) until f
    // returns false.
    template <class F>
    bool VisitTree(bool include_inactive, F&& f) const {
        if (!include_inactive && !active_in_hierarchy_) return true;
        if (!f(*this)) return false;
        for (const SceneObject* child : children_)
            if (!child->VisitTree(include_inactive, f)) return false;
        return true;
    }

    std::string name_;
    std::string tag_ = kUntagged;
    int layer_ = 0;
    bool active_self_ = true;
    bool active_in_hierarchy_ = true;
    bool destroying_ = false;  // Destroy called; takes effect at the end of the frame
    bool dying_ = false;       // destruction under way
    Scene* scene_ = nullptr;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Transform transform_{*this};
};

// Drops the handles whose objects are gone, keeping the order of the rest.
template <class T>
void EraseDeadHandles(std::vector<Handle<T>>& list) {
    std::erase_if(list, [](const Handle<T>& h) { return !h; });
}

// The newest change stamp of the placements from `from` up to `until` (an ancestor, excluded;
// null for the whole chain): it changes when `from` moves relative to `until`.
inline uint64_t RelativeChangeStamp(const SceneObject& from, const SceneObject* until) {
    uint64_t stamp = 0;
    for (const SceneObject* o = &from; o && o != until; o = o->ParentPtr())
        stamp = std::max(stamp, o->GetTransform().ChangeStamp());
    return stamp;
}

// Destroys at the end of this frame (after LateUpdate), or after a delay in game time.
void Destroy(ObjectHandle object, double delay_seconds = 0);
void Destroy(ComponentHandle component, double delay_seconds = 0);
// Destroys at once (OnDisabled, OnDestroyed, children first removed with their parent).
void DestroyImmediate(ObjectHandle object);
void DestroyImmediate(ComponentHandle component);

}  // namespace engine

template <class T>
engine::Handle<T> engine::Component::GetComponent() const {
    return owner_->GetComponent<T>();
}
