// Scenes, creation batches, instantiation of object descriptions and cloning of hierarchies.
#include "engine/scene.h"

#include <map>
#include <set>
#include <unordered_map>

#include "engine/log.h"
#include "engine/receivers.h"
#include "world.h"

namespace engine {

using detail::ComponentAccess;
using detail::GetWorld;

// Turns object descriptions and existing objects into live hierarchies, and manages the scenes
// that hold them. Both ways of creating work in two passes inside a CreationBatch: objects and
// components are made first and noted in maps, then fields are set with references translated
// through those maps. Descriptions are validated before the first object is built. The batch, the
// scene list, the active scene and the keep scene live in the shared World, and what a batch has
// gathered is activated when the outermost one closes.
Scene::~Scene() = default;

std::vector<ObjectHandle> Scene::RootObjects() const {
    return std::vector<ObjectHandle>(roots_.begin(), roots_.end());
}

// ---- creation batches ----

CreationBatch::CreationBatch() {
    // Batches nest by counting, so a function that opens its own can be called inside another
    // without activating anything early.
    ++GetWorld().batch_depth;
}

CreationBatch::~CreationBatch() {
    detail::World& w = GetWorld();
    if (--w.batch_depth > 0) return;
    w.batch_depth = 0;
    // The list is taken out of the world before it is activated, so objects created during
    // activation go into a fresh list and not the one being worked through.
    auto batch = std::move(w.batch);
    w.batch.clear();
    if (!batch.empty()) ComponentAccess::Activate(std::move(batch));
}

namespace detail {

// Builds objects and components while a batch holds back their hooks.
struct Builder {
    // With a parent, the scene argument is not used: the child joins the parent's scene. The new
    // object leaves its unique_ptr here and is from then on reachable through the raw pointers in
    // children_ or in the scene's roots.
    static SceneObject& NewChild(SceneObject* parent, Scene& scene, std::string name, bool active) {
        SceneObject* o = ComponentAccess::NewObject(std::move(name)).release();
        o->active_self_ = active;
        if (parent) {
            o->parent_ = parent;
            parent->children_.push_back(o);
            ComponentAccess::SetSceneRecursive(*o, parent->scene_);
            // The parent's flag is already final, because hierarchies are built from the top down.
            // An active child under an inactive parent therefore starts out inactive in the
            // hierarchy.
            o->active_in_hierarchy_ = active && parent->active_in_hierarchy_;
        } else {
            ComponentAccess::AddRoot(scene, *o);
            o->active_in_hierarchy_ = active;
        }
        return *o;
    }

    // The enabled flag is written directly and before Attach, so Attach sees the final value and
    // SetEnabled with its enable and disable calls is not involved. The raw pointer is taken
    // before ownership moves to the object.
    static Component& AddComponent(SceneObject& o, const TypeInfo& info, bool enabled) {
        std::unique_ptr<Component> c = info.factory();
        if (!c) throw TypeError("component type " + info.name + " could not be created");
        c->enabled_ = enabled;
        Component* raw = c.get();
        ComponentAccess::Attach(o, std::move(c), info);
        return *raw;
    }

    // ---- descriptions ----

    struct Ids {
        // The first two maps are filled from the description before anything exists and serve
        // validation. The made_ maps are filled by Build and read by Resolve. Id 0 means that no
        // id was given and is not entered in these maps.
        std::map<int, const ObjectDescription*> objects;
        std::map<int, const ComponentDescription*> components;
        std::map<int, SceneObject*> made_objects;
        std::map<int, Component*> made_components;
    };

    // Objects and components share one id space, so an object 5 and a component 5 clash. LoadScene
    // passes the same Ids for all its roots, which also catches duplicates between roots.
    static void CollectIds(const ObjectDescription& d, Ids& ids) {
        if (d.id != 0 && (ids.objects.count(d.id) || ids.components.count(d.id)))
            throw FieldError("duplicate id " + std::to_string(d.id) + " in description");
        if (d.id != 0) ids.objects[d.id] = &d;
        for (const auto& c : d.components) {
            if (c.id != 0 && (ids.objects.count(c.id) || ids.components.count(c.id)))
                throw FieldError("duplicate id " + std::to_string(c.id) + " in description");
            if (c.id != 0) ids.components[c.id] = &c;
        }
        for (const auto& child : d.children) CollectIds(child, ids);
    }

    // Looks through lists and records at any depth, since a value with a local reference cannot be
    // converted until the object it names has been made.
    static bool HasLocalRef(const FieldValue& v) {
        if (v.Is<LocalRef>()) return true;
        if (v.Is<FieldList>())
            for (const auto& e : v.As<FieldList>())
                if (HasLocalRef(e)) return true;
        if (v.Is<RecordValue>())
            for (const auto& [n, e] : v.As<RecordValue>().fields)
                if (HasLocalRef(e)) return true;
        return false;
    }

    // For a list, the kind of its elements decides. An object id and a component id both pass for
    // each of the three reference kinds; the handle made from the id still goes through
    // ConvertForField in BuildRoots.
    static void CheckLocalRef(const FieldInfo& f, LocalRef ref, const Ids& ids) {
        FieldKind kind = f.type.kind == FieldKind::List ? f.type.element : f.type.kind;
        if (kind != FieldKind::ObjectRef && kind != FieldKind::ComponentRef &&
            kind != FieldKind::EngineRef)
            throw FieldError("field '" + f.name + "' does not hold references");
        if (!ids.objects.count(ref.id) && !ids.components.count(ref.id))
            throw FieldError("field '" + f.name + "' refers to unknown id " +
                             std::to_string(ref.id));
        if (kind == FieldKind::ObjectRef && ids.objects.count(ref.id) == 0 &&
            ids.components.count(ref.id) == 0)
            throw FieldError("field '" + f.name + "' refers to unknown id " +
                             std::to_string(ref.id));
    }

    // A dry run over the whole tree, so that the errors found here are thrown while there is still
    // nothing to undo. The ids must have been collected completely beforehand, because a field may
    // refer to an object further down the description.
    static void Validate(const ObjectDescription& d, const Ids& ids) {
        if (d.layer < 0 || d.layer >= kLayerCount)
            throw FieldError("object '" + d.name + "': layer must be 0-31");
        for (const auto& c : d.components) {
            const TypeInfo* info = TypeRegistry::Find(c.type);
            if (!info) throw TypeError("unknown component type " + c.type);
            if (!info->factory) throw TypeError("component type " + c.type + " cannot be created");
            for (const auto& [name, value] : c.fields) {
                const FieldInfo* f = info->FindField(name);
                if (!f || !f->set)
                    throw FieldError("type " + c.type + " has no field '" + name + "'");
                if (!HasLocalRef(value)) {
                    // Called for its errors only: the result is dropped, and BuildRoots converts
                    // the value again when it sets the field.
                    ConvertForField(f->type, value, name);
                    continue;
                }
                if (f->type.kind == FieldKind::Record ||
                    (f->type.kind == FieldKind::List && f->type.element == FieldKind::Record))
                    continue;  // references inside records are checked when they are set
                if (value.Is<LocalRef>()) {
                    if (f->type.kind == FieldKind::List)
                        throw FieldError("field '" + name + "' needs a list");
                    CheckLocalRef(*f, value.As<LocalRef>(), ids);
                } else {
                    if (f->type.kind != FieldKind::List)
                        throw FieldError("field '" + name + "' does not hold a list");
                    // Elements that are not local references themselves are passed over here and
                    // meet their conversion in BuildRoots.
                    for (const auto& e : value.As<FieldList>())
                        if (e.Is<LocalRef>()) CheckLocalRef(*f, e.As<LocalRef>(), ids);
                }
            }
        }
        for (const auto& child : d.children) Validate(child, ids);
    }

    // Makes the objects and components but sets no component fields; it notes each component with
    // its description in made, parents before children. The notes point into the description,
    // which must stay alive until BuildRoots has finished with them.
    static void Build(const ObjectDescription& d, SceneObject* parent, Scene& scene, Ids& ids,
                      std::vector<std::pair<Component*, const ComponentDescription*>>& made,
                      SceneObject** root_out) {
        SceneObject& o = NewChild(parent, scene, d.name, d.active);
        if (root_out) *root_out = &o;
        o.tag_ = d.tag;
        o.layer_ = d.layer;
        o.transform_.SetLocalPosition(d.position);
        o.transform_.SetLocalRotation(d.rotation);
        o.transform_.SetLocalScale(d.scale);
        if (d.id != 0) ids.made_objects[d.id] = &o;
        for (const auto& cd : d.components) {
            // The lookup is not tested for null because Validate has already refused unknown types
            // and types without a factory.
            Component& c = AddComponent(o, *TypeRegistry::Find(cd.type), cd.enabled);
            if (cd.id != 0) ids.made_components[cd.id] = &c;
            made.emplace_back(&c, &cd);
        }
        for (const auto& child : d.children) Build(child, &o, scene, ids, made, nullptr);
    }

    // Returns a copy of the value with each local reference replaced by a handle, going down into
    // lists and records. Components are looked up first, but the order does not matter, since
    // CollectIds lets no id stand for both.
    static FieldValue Resolve(const FieldValue& v, const FieldInfo& f, const Ids& ids) {
        if (v.Is<FieldList>()) {
            FieldList out;
            for (const auto& e : v.As<FieldList>()) out.push_back(Resolve(e, f, ids));
            return FieldValue(std::move(out));
        }
        if (v.Is<RecordValue>()) {
            RecordValue out = v.As<RecordValue>();
            for (auto& [n, e] : out.fields) e = Resolve(e, f, ids);
            return FieldValue(std::move(out));
        }
        if (!v.Is<LocalRef>()) return v;
        int id = v.As<LocalRef>().id;
        if (auto it = ids.made_components.find(id); it != ids.made_components.end())
            return FieldValue(ComponentHandle(it->second));
        if (auto it = ids.made_objects.find(id); it != ids.made_objects.end())
            return FieldValue(ObjectHandle(it->second));
        // Reached when a reference inside a record or a nested list names an unknown id, as
        // Validate does not compare those with the collected ids.
        return FieldValue();
    }

    // Builds the roots (validated against ids) as one batch, then sets every field, so that
    // references may cross from one root's objects to another's. Nothing stays on a failure.
    static std::vector<ObjectHandle> BuildRoots(const std::vector<const ObjectDescription*>& roots,
                                                SceneObject* parent, Scene& target, Ids& ids) {
        std::vector<SceneObject*> made_roots;
        made_roots.reserve(roots.size());
        std::vector<std::pair<Component*, const ComponentDescription*>> made;
        std::vector<ObjectHandle> handles;
        try {
            // The batch closes at the end of the try block, after the fields are set and the
            // after-load hooks have run. Activation thus finds filled components, unless an outer
            // batch is open and delays it further.
            CreationBatch batch;
            // Build names its root first thing, before any child is made.
            for (const ObjectDescription* d : roots)
                Build(*d, parent, target, ids, made, &made_roots.emplace_back(nullptr));
            for (SceneObject* r : made_roots) handles.emplace_back(r);
            // Runs only when all roots are built, so a field of the first object can refer to the
            // last one.
            for (auto& [component, cd] : made) {
                for (const auto& [name, value] : cd->fields) {
                    const FieldInfo* f = component->Type().FindField(name);
                    // Validate has made sure that the field exists and has a setter.
                    f->set(*component, ConvertForField(f->type, Resolve(value, *f, ids), name));
                }
                // The component's own fields are complete at this point, but those of components
                // later in made are not set yet, so an after-load hook should not read them
                // through its references.
                if (auto* hooks = dynamic_cast<SerializationHooks*>(component))
                    CallAfterLoad(*hooks);
            }
        } catch (...) {
            // An exception from Build comes before the handles are filled, so they are made here
            // from the roots noted so far, including one that is only partly built.
            if (handles.empty())
                for (SceneObject* r : made_roots) handles.emplace_back(r);
            // Each root is looked up through its handle, so one that is already gone is skipped.
            // The original exception then goes on to the caller.
            for (const ObjectHandle& h : handles)
                if (SceneObject* r = h.Get()) ComponentAccess::DestroyObjectNow(*r);
            throw;
        }
        return handles;
    }

    // ---- cloning ----

    using Map = std::unordered_map<const EngineObject*, EngineObject*>;

    // Walks the whole tree before the first copy is made, so a type without a factory deep down
    // leaves no partial clone. Destroyed components are ignored, just as CloneTree leaves them
    // out.
    static void CheckClonable(const SceneObject& o) {
        for (const auto& c : o.components_)
            if (!c->destroyed_ && !c->meta_->type->factory)
                throw TypeError("component type " + c->meta_->type->name + " cannot be cloned");
        for (const SceneObject* child : o.children_) CheckClonable(*child);
    }

    // Copies structure, names, tags, layers and local placement, but no component fields. Those
    // wait until map holds the entire tree, because a component may refer to an object that is
    // cloned after it. Only the root gets a new name; children keep theirs.
    static SceneObject& CloneTree(const SceneObject& src, SceneObject* parent, Scene& scene,
                                  std::string name, Map& map,
                                  std::vector<std::pair<const Component*, Component*>>& pairs) {
        SceneObject& o = NewChild(parent, scene, std::move(name), src.active_self_);
        map[&src] = &o;
        o.tag_ = src.tag_;
        o.layer_ = src.layer_;
        o.transform_.SetLocalPosition(src.transform_.LocalPosition());
        o.transform_.SetLocalRotation(src.transform_.LocalRotation());
        o.transform_.SetLocalScale(src.transform_.LocalScale());
        for (const auto& c : src.components_) {
            if (c->destroyed_) continue;
            Component& copy = AddComponent(o, *c->meta_->type, c->enabled_);
            map[c.get()] = &copy;
            pairs.emplace_back(c.get(), &copy);
        }
        for (const SceneObject* child : src.children_)
            CloneTree(*child, &o, scene, child->name_, map, pairs);
        return o;
    }

    // Points references at the clone's own objects where the original referred into itself.
    static void Remap(FieldValue& v, const Map& map) {
        // A target outside the cloned tree has no entry in the map, so its handle stays as it is
        // and clone and original share that target. A reference to the original's own child, by
        // contrast, becomes one to the cloned child.
        if (auto* o = std::get_if<ObjectHandle>(&v.value)) {
            if (auto it = map.find(o->Get()); it != map.end())
                *o = ObjectHandle(static_cast<SceneObject*>(it->second));
        } else if (auto* c = std::get_if<ComponentHandle>(&v.value)) {
            if (auto it = map.find(c->Get()); it != map.end())
                *c = ComponentHandle(static_cast<Component*>(it->second));
        } else if (auto* list = std::get_if<FieldList>(&v.value)) {
            for (auto& e : *list) Remap(e, map);
        } else if (auto* record = std::get_if<RecordValue>(&v.value)) {
            for (auto& [n, e] : record->fields) Remap(e, map);
        }
    }

    // Base types' fields first, then the type's own (the order AllFields gives).
    template <class F>
    static void ForEachField(const TypeInfo& type, F&& f) {
        if (type.base) ForEachField(*type.base, f);
        for (const FieldInfo& field : type.fields) f(field);
    }

    static SerializationHooks* HooksOf(Component& c) { return ReceiverOf<SerializationHooks>(c); }

    // Checks the tree, copies it, places the root, and then copies the fields pair by pair. The
    // caller supplies the map and can use it afterwards to find the copy of a particular object or
    // component.
    static SceneObject& Clone(const SceneObject& original, SceneObject* parent, bool keep_world,
                              Map& map) {
        CheckClonable(original);
        // Without a parent the copied local values would lose the offset of the original's parent,
        // so the world placement is used whatever keep_world says. An original at local x 1 under
        // a parent at x 5 (no rotation, scale 1) gives a root clone at x 6; under a new parent
        // with keep_world false it stays at local x 1.
        const bool place_in_world = !parent || keep_world;
        Vector3 world_pos, world_scale;
        Quaternion world_rot;
        if (place_in_world) {
            world_pos = original.transform_.Position();
            world_rot = original.transform_.Rotation();
            world_scale = original.transform_.WorldScale();
        }
        Scene& scene = parent ? *parent->scene_ : Scenes::ActiveScene();
        std::vector<std::pair<const Component*, Component*>> pairs;
        SceneObject* root = nullptr;
        {
            // Held open until the fields are copied, so that the clone is not activated with the
            // values its factories gave it.
            CreationBatch batch;
            root = &CloneTree(original, parent, scene, original.name_ + "(Clone)", map, pairs);
            if (place_in_world) {
                root->transform_.SetPosition(world_pos);
                root->transform_.SetRotation(world_rot);
                Vector3 ps = parent ? parent->transform_.WorldScale() : Vector3::One();
                // World scale is the product along the parents, so dividing by the parent's gives
                // the local value: 6 under a parent of 2 becomes 3. An axis on which the parent's
                // scale is 0 keeps the world value and avoids the division.
                auto div = [](float a, float b) { return b != 0 ? a / b : a; };
                root->transform_.SetLocalScale(
                    {div(world_scale.x, ps.x), div(world_scale.y, ps.y), div(world_scale.z, ps.z)});
            }
            for (auto& [src, copy] : pairs) {
                Component& from = const_cast<Component&>(*src);
                SerializationHooks* hooks = HooksOf(from);
                // Lets the original bring its fields up to date before they are read. This calls
                // into the original, which is why its const is cast away above.
                if (hooks) CallBeforeStore(*hooks);
                ForEachField(*src->meta_->type, [&](const FieldInfo& f) {
                    // A field that cannot be both read and written is left out, and the copy keeps
                    // what its factory set.
                    if (!f.get || !f.set) return;
                    FieldValue v = f.get(*src);
                    Remap(v, map);
                    f.set(*copy, v);
                });
                if (hooks)
                    if (auto* after = dynamic_cast<SerializationHooks*>(copy))
                        CallAfterLoad(*after);
            }
        }
        return *root;
    }
};

// Clones the whole object that owns the component, not the component alone, and uses the map to
// report which copy corresponds to the one passed in. The match is empty if that component was
// already destroyed, because CloneTree skipped it.
ObjectHandle InstantiateWithMatch(Component& original, ObjectHandle parent,
                                  bool world_position_stays, ComponentHandle* matched) {
    Builder::Map map;
    SceneObject* p = parent.Get();
    // An empty handle has generation 0 and means no parent. A handle that resolves to nothing but
    // has a generation once named an object, and is refused rather than silently making a root.
    if (!p && parent.RawGeneration() != 0)
        throw MissingObjectError("the parent has been destroyed");
    SceneObject& clone = Builder::Clone(original.Owner(), p, world_position_stays, map);
    ObjectHandle result(&clone);
    if (matched) {
        auto it = map.find(&original);
        *matched = it == map.end() ? ComponentHandle{}
                                   : ComponentHandle(static_cast<Component*>(it->second));
    }
    return result;
}

}  // namespace detail

using detail::Builder;

ObjectHandle Instantiate(const ObjectDescription& description, ObjectHandle parent, Scene* scene) {
    SceneObject* p = parent.Get();
    if (!p && parent.RawGeneration() != 0)
        throw MissingObjectError("the parent has been destroyed");
    // A parent decides the scene; the scene argument counts only for a root, and the active scene
    // only when neither is given.
    Scene& target = p ? *p->GetScene() : (scene ? *scene : Scenes::ActiveScene());
    Builder::Ids ids;
    Builder::CollectIds(description, ids);
    Builder::Validate(description, ids);

    return Builder::BuildRoots({&description}, p, target, ids)[0];
}

ObjectHandle Instantiate(ObjectHandle original, ObjectHandle parent, bool world_position_stays) {
    SceneObject& src = original.Checked();
    SceneObject* p = parent.Get();
    if (!p && parent.RawGeneration() != 0)
        throw MissingObjectError("the parent has been destroyed");
    Builder::Map map;
    return ObjectHandle(&Builder::Clone(src, p, world_position_stays, map));
}

ObjectHandle Instantiate(ObjectHandle original, Vector3 position, Quaternion rotation,
                         ObjectHandle parent) {
    ObjectHandle clone = Instantiate(original, parent, true);
    // The clone may already have been activated, since its batch closed inside the first call. It
    // is looked up again in case a hook has destroyed it.
    if (SceneObject* c = clone.Get()) {
        c->GetTransform().SetPosition(position);
        c->GetTransform().SetRotation(rotation);
    }
    return clone;
}

// ---- scenes ----

namespace {
Scene& NewScene(std::string name) {
    detail::World& w = GetWorld();
    // Scenes are held by unique_ptr, so a Scene reference stays valid when the vector grows.
    w.scenes.push_back(std::unique_ptr<Scene>(ComponentAccess::NewScene(std::move(name))));
    Scene& s = *w.scenes.back();
    if (!w.active) w.active = &s;
    return s;
}

void DropScene(Scene& scene) {
    detail::World& w = GetWorld();
    // Destroying objects can run code that adds new roots, so the scene is emptied in rounds; the
    // limit of 16 stops a scene that keeps refilling itself from looping forever. Each round works
    // on a copied list of handles, last root first, and skips those already gone.
    for (int round = 0; round < 16 && scene.RootCount() > 0; ++round) {
        auto roots = scene.RootObjects();
        for (auto it = roots.rbegin(); it != roots.rend(); ++it)
            if (SceneObject* o = it->Get()) ComponentAccess::DestroyObjectNow(*o);
    }
    for (auto it = w.scenes.begin(); it != w.scenes.end(); ++it) {
        if (it->get() != &scene) continue;
        // Taken out of the list before the unload steps, which still need a live scene. Ownership
        // passes to Bury at the end, and after that only the scene's address is compared.
        std::unique_ptr<Scene> held = std::move(*it);
        w.scenes.erase(it);
        ComponentAccess::UnloadScene(*held);
        ComponentAccess::ReleaseSlot(*held);
        ComponentAccess::Bury(std::move(held));
        break;
    }
    if (w.active == &scene) w.active = w.scenes.empty() ? nullptr : w.scenes.front().get();
}

void RequireInitialized() {
    if (!GetWorld().active && GetWorld().scenes.empty())
        throw StateError("the engine is not initialized");
}
}  // namespace

// The keep scene is not part of w.scenes and has to be added separately; its roots come last. The
// result is a snapshot, so callers may create or destroy objects while walking it.
std::vector<ObjectHandle> detail::AllRootObjects() {
    std::vector<ObjectHandle> out;
    detail::World& w = GetWorld();
    for (auto& s : w.scenes)
        for (auto& h : s->RootObjects()) out.push_back(h);
    if (w.keep_scene)
        for (auto& h : w.keep_scene->RootObjects()) out.push_back(h);
    return out;
}

// Skips RequireInitialized, which would refuse the call because no scene exists yet.
Scene& detail::CreateInitialScene(std::string name) {
    return NewScene(std::move(name));
}

Scene& Scenes::CreateScene(std::string name) {
    RequireInitialized();
    return NewScene(std::move(name));
}

// Ids of all roots are collected before the first is validated, so references may cross roots in
// both directions. Both passes come before the old scenes are dropped, so a description they
// refuse leaves the loaded scenes untouched.
Scene& Scenes::LoadScene(const SceneDescription& description, LoadMode mode) {
    RequireInitialized();
    Builder::Ids ids;
    for (const auto& root : description.roots) Builder::CollectIds(root, ids);
    for (const auto& root : description.roots) Builder::Validate(root, ids);
    if (mode == LoadMode::Single) {
        // DropScene erases from the scene list, so the loop runs over handles gathered beforehand.
        std::vector<SceneHandle> old;
        for (auto& s : GetWorld().scenes) old.emplace_back(s.get());
        for (auto& h : old)
            if (Scene* s = h.Get()) DropScene(*s);
    }
    Scene& scene = NewScene(description.name);
    // NewScene becomes active only if no scene is. This covers a scene that was created while the
    // old ones were being dropped.
    if (mode == LoadMode::Single) GetWorld().active = &scene;
    std::vector<const ObjectDescription*> roots;
    for (const auto& root : description.roots) roots.push_back(&root);
    Builder::BuildRoots(roots, nullptr, scene, ids);
    return scene;
}

void Scenes::UnloadScene(Scene& scene) {
    detail::World& w = GetWorld();
    if (&scene == w.keep_scene.get())
        throw StateError("the keep-across-loads scene cannot be unloaded");
    // Keeping at least one scene means that DropScene can hand the active role to another.
    if (w.scenes.size() <= 1) throw StateError("the last loaded scene cannot be unloaded");
    DropScene(scene);
}

Scene& Scenes::ActiveScene() {
    detail::World& w = GetWorld();
    if (!w.active) throw StateError("the engine is not initialized");
    return *w.active;
}

void Scenes::SetActiveScene(Scene& scene) {
    if (!scene.IsLoaded() || &scene == GetWorld().keep_scene.get())
        throw StateError("only a loaded scene can become active");
    GetWorld().active = &scene;
}

size_t Scenes::SceneCount() {
    return GetWorld().scenes.size();
}

Scene& Scenes::GetSceneAt(size_t index) {
    auto& scenes = GetWorld().scenes;
    if (index >= scenes.size()) throw std::out_of_range("scene index out of range");
    return *scenes[index];
}

// Searches in list order and returns the first match, or null. The keep scene is not searched.
Scene* Scenes::FindScene(std::string_view name) {
    for (auto& s : GetWorld().scenes)
        if (s->Name() == name) return s.get();
    return nullptr;
}

Scene& Scenes::KeepAcrossLoadsScene() {
    detail::World& w = GetWorld();
    RequireInitialized();
    // Made on first use and kept outside w.scenes, so SceneCount leaves it out and a Single load
    // does not drop it.
    if (!w.keep_scene) w.keep_scene.reset(ComponentAccess::NewScene("KeepAcrossLoads"));
    return *w.keep_scene;
}

void Scenes::KeepAcrossLoads(ObjectHandle object) {
    // Scenes hold whole trees by their roots, so asking to keep a child keeps its root and
    // everything below it.
    SceneObject& o = object.Checked().Root();
    Scene& keep = KeepAcrossLoadsScene();
    if (o.GetScene() == &keep) return;
    if (Scene* old = o.GetScene()) ComponentAccess::RemoveRoot(*old, o);
    ComponentAccess::AddRoot(keep, o);
}

}  // namespace engine
