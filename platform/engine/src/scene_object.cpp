// Scene objects and components: hierarchy, activity, lookups, routines and destroy requests.
#include "engine/scene_object.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "engine/log.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "world.h"

namespace engine {

using detail::ComponentAccess;
using detail::GetWorld;

// ---- layers ----

namespace {
// Implements the object tree and what hangs on it: layer names, component state and routines,
// parenting, searches, destroy requests and transforms. Structural changes go through
// ComponentAccess, which is also told to refresh activity when a flag or a parent changes. Destroy
// only marks and queues, while DestroyImmediate acts at once. Transforms store local values and
// work out world values on demand, cached under a stamp that changes when the object or one of its
// ancestors is moved or reparented.
std::array<std::string, kLayerCount>& LayerNames() {
    static std::array<std::string, kLayerCount> names = [] {
        std::array<std::string, kLayerCount> n;
        n[0] = "Default";
        return n;
    }();
    return names;
}

// The callback must not create or unload scenes, because the scene list is being iterated. There
// is no early exit either, so searches test their own result at the start of each step.
template <class F>
void ForEachLoadedScene(F&& f) {
    detail::World& w = GetWorld();
    for (auto& s : w.scenes) f(*s);
    if (w.keep_scene) f(*w.keep_scene);
}

// Pre-order search over a subtree; `active_only` skips inactive subtrees.
template <class P>
SceneObject* SearchTree(SceneObject& o, bool active_only, P&& pred) {
    if (active_only && !o.ActiveInHierarchy()) return nullptr;
    if (pred(o)) return &o;
    for (size_t i = 0; i < o.ChildCount(); ++i)
        if (SceneObject* child = o.GetChild(i).Get())
            if (SceneObject* hit = SearchTree(*child, active_only, pred)) return hit;
    return nullptr;
}
}  // namespace

std::string Layers::LayerToName(int layer) {
    if (layer < 0 || layer >= kLayerCount) return "";
    return LayerNames()[layer];
}

int Layers::NameToLayer(std::string_view name) {
    // Unnamed layers hold an empty string, so without this test an empty name would match the
    // first of them, layer 1 at the start.
    if (name.empty()) return -1;
    auto& names = LayerNames();
    for (int i = 0; i < kLayerCount; ++i)
        if (names[i] == name) return i;
    return -1;
}

void Layers::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer >= kLayerCount) throw std::out_of_range("layer must be 0-31");
    LayerNames()[layer] = std::move(name);
}

// ---- component ----

Component::Component() : meta_(std::make_unique<detail::ComponentMeta>()) {}

Component::~Component() {
    // A TaskHandle can share a routine's state and outlive the component, so routines are stopped
    // while the state's raw owner pointer is still valid.
    for (auto& r : meta_->routines) r->Stop();
}

ObjectHandle Component::OwnerHandle() const {
    return ObjectHandle(owner_);
}
Transform& Component::GetTransform() const {
    return owner_->GetTransform();
}
const std::string& Component::Name() const {
    return owner_->Name();
}
const std::string& Component::TypeName() const {
    return meta_->type->name;
}
bool Component::IsA(std::string_view type_name) const {
    return meta_->type->IsA(type_name);
}

// The flag is stored before the enable or disable step runs, so code called from there reads the
// new value. On a destroyed component only the flag changes.
void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (destroyed_) return;
    if (enabled)
        ComponentAccess::EnableIfLive(*this);
    else
        ComponentAccess::DisableIfLive(*this);
}

// Depends on enabled_called_ and not on enabled_, so a component whose flag is set can still
// report false.
bool Component::IsActiveAndEnabled() const {
    return enabled_called_ && !destroyed_;
}

TaskHandle Component::StartRoutine(Task<void> routine) {
    if (destroyed_ || !owner_->ActiveInHierarchy() || owner_->dying_) {
        Log::Error("routine could not be started because the object '" + owner_->Name() +
                   "' is inactive or destroyed");
        return {};
    }
    // Ownership of the coroutine passes from the task to the routine state. An empty task gives an
    // empty handle.
    auto h = routine.Release();
    if (!h) return {};
    // Ended routines are cleared out only here, so the list does not grow with each start.
    meta_->routines.erase(
        std::remove_if(meta_->routines.begin(), meta_->routines.end(),
                       [](const detail::RoutineRef& r) { return r->finished || r->stopped; }),
        meta_->routines.end());
    auto state = std::make_shared<detail::RoutineState>();
    state->root = h;
    state->root_promise = &h.promise();
    state->owner = this;
    h.promise().state = state.get();
    // The state is fully linked and listed before the chain starts, so a StopAllRoutines call made
    // from within the routine would find it. The promise holds only a raw pointer back to the
    // state, which the list keeps alive.
    meta_->routines.push_back(state);
    detail::StartChain(state);
    return TaskHandle(state);
}

void Component::StopRoutine(const TaskHandle& routine) {
    const auto& state = routine.State();
    // Empty handles and routines of other components are ignored.
    if (!state || state->owner != this) return;
    state->Stop();
}

void Component::StopAllRoutines() {
    ComponentAccess::StopRoutines(*this);
}

// Ended routines stay in the list until the next StartRoutine, so its size alone would count too
// many.
size_t Component::RunningRoutineCount() const {
    size_t n = 0;
    for (const auto& r : meta_->routines)
        if (!r->finished && !r->stopped) ++n;
    return n;
}

// ---- scene object ----

SceneObject::SceneObject(std::string name) : name_(std::move(name)) {}
SceneObject::~SceneObject() = default;

// The new object is a root of the given scene, or of the active one if none is given. The result
// is a handle, not ownership.
ObjectHandle SceneObject::Create(std::string name, Scene* scene) {
    detail::World& w = GetWorld();
    Scene* target = scene ? scene : w.active;
    if (!target) throw StateError("the engine is not initialized");
    SceneObject* o = ComponentAccess::NewObject(std::move(name)).release();
    ComponentAccess::AddRoot(*target, *o);
    return ObjectHandle(o);
}

void SceneObject::SetLayer(int layer) {
    if (layer < 0 || layer >= kLayerCount) throw std::out_of_range("layer must be 0-31");
    layer_ = layer;
}

void SceneObject::SetActive(bool active) {
    if (active_self_ == active) return;
    active_self_ = active;
    ComponentAccess::RefreshActive(*this);
}

SceneObject& SceneObject::Root() {
    SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    return *o;
}

void SceneObject::SetParent(ObjectHandle parent, bool world_position_stays) {
    SceneObject* p = parent.Get();
    if (!p && parent.RawGeneration() != 0)
        throw MissingObjectError("the new parent has been destroyed");
    if (p == parent_) return;
    // IsChildOf counts the object itself, so this also refuses making it its own parent. A cycle
    // would keep Root and the other walks up the parents from ending.
    if (p && p->IsChildOf(*this))
        throw EngineError("an object cannot become a child of itself or of its descendants");
    // These depend on the old parent and must be read before the object is detached.
    Vector3 world_pos = transform_.Position();
    Quaternion world_rot = transform_.Rotation();
    Vector3 world_scale = transform_.WorldScale();

    ComponentAccess::DetachObject(*this);
    if (p) {
        parent_ = p;
        p->children_.push_back(this);
        ComponentAccess::SetSceneRecursive(*this, p->scene_);
    } else {
        // Without a new parent the object becomes a root of the scene it is already in.
        ComponentAccess::AddRoot(*scene_, *this);
    }
    // The setters convert world values through the current parent, so they can run only after the
    // new link is in place.
    if (world_position_stays) {
        transform_.SetPosition(world_pos);
        transform_.SetRotation(world_rot);
        Vector3 ps = p ? p->transform_.WorldScale() : Vector3::One();
        // Undoes the product that WorldScale forms: world scale 1 under a parent of 4 becomes
        // local 0.25. A parent scale of 0 leaves the world value as it is.
        auto div = [](float a, float b) { return b != 0 ? a / b : a; };
        transform_.SetLocalScale(
            {div(world_scale.x, ps.x), div(world_scale.y, ps.y), div(world_scale.z, ps.z)});
    }
    // Needed even when the local values did not change, because the world values depend on the new
    // parent. With an own stamp of 20 and parents at 10 before and 12 after, the highest stamp
    // would stay 20 and the old cached values would still be used.
    transform_.Touch();
    ComponentAccess::RefreshActive(*this);
}

ObjectHandle SceneObject::GetChild(size_t index) const {
    return index < children_.size() ? ObjectHandle(children_[index]) : ObjectHandle{};
}

// A copy of the list, so the caller can reparent or destroy children while walking it.
std::vector<ObjectHandle> SceneObject::Children() const {
    return std::vector<ObjectHandle>(children_.begin(), children_.end());
}

bool SceneObject::IsChildOf(const SceneObject& ancestor) const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (o == &ancestor) return true;
    return false;
}

// Roots are numbered by their position in the scene. An object found in neither list reports 0,
// the same as a first sibling.
int SceneObject::SiblingIndex() const {
    const std::vector<SceneObject*>* list =
        parent_ ? &parent_->children_ : (scene_ ? &scene_->roots_ : nullptr);
    if (!list) return 0;
    auto it = std::find(list->begin(), list->end(), this);
    return it == list->end() ? 0 : static_cast<int>(it - list->begin());
}

void SceneObject::SetSiblingIndex(int index) {
    std::vector<SceneObject*>* list =
        parent_ ? &parent_->children_ : (scene_ ? &scene_->roots_ : nullptr);
    if (!list) return;
    auto it = std::find(list->begin(), list->end(), this);
    if (it == list->end()) return;
    list->erase(it);
    // The limits apply to the list without the object, so the index is its final position. Moving
    // A to 2 in A, B, C leaves B, C and gives B, C, A; an index of 5 does the same, and a negative
    // one puts it first.
    int clamped = std::clamp(index, 0, static_cast<int>(list->size()));
    list->insert(list->begin() + clamped, this);
}

void SceneObject::SetAsLastSibling() {
    // Far beyond any real list size, so the clamp turns it into the end.
    SetSiblingIndex(1 << 30);
}

// Looks at direct children only, inactive ones included, and takes the first of equal names.
ObjectHandle SceneObject::FindChild(std::string_view name) const {
    for (SceneObject* child : children_)
        if (child->name_ == name) return ObjectHandle(child);
    return {};
}

// Goes down one name per step and skips empty parts: "Arm//Hand" gives Arm, an empty part, then
// Hand. An empty path returns the object itself, which Find relies on for a path that names only a
// root.
ObjectHandle SceneObject::FindByPath(std::string_view path) const {
    const SceneObject* o = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) continue;
        o = o->FindChild(part).Get();
        if (!o) return {};
    }
    return ObjectHandle(o);
}

// A name with a slash is a path from a root; one without is searched through the active objects of
// all loaded scenes, parents before children. Both forms return only objects that are active in
// the hierarchy.
ObjectHandle SceneObject::Find(std::string_view name) {
    SceneObject* found = nullptr;
    if (name.find('/') != std::string_view::npos) {
        std::string_view path = name;
        while (!path.empty() && path.front() == '/') path.remove_prefix(1);
        // After the leading slashes are gone, "/Door" gives the root name Door and an empty rest,
        // while "House/Door" gives House and Door.
        size_t slash = path.find('/');
        std::string_view root_name = path.substr(0, slash);
        std::string_view rest = slash == std::string_view::npos ? "" : path.substr(slash + 1);
        ForEachLoadedScene([&](Scene& s) {
            if (found) return;
            for (auto& h : s.RootObjects()) {
                SceneObject* root = h.Get();
                // Several roots can share a name, so a root without an active match does not end
                // the search.
                if (!root || root->Name() != root_name) continue;
                SceneObject* hit = root->FindByPath(rest).Get();
                if (hit && hit->ActiveInHierarchy()) {
                    found = hit;
                    return;
                }
            }
        });
        return ObjectHandle(found);
    }
    ForEachLoadedScene([&](Scene& s) {
        for (auto& h : s.RootObjects()) {
            if (found) return;
            if (SceneObject* root = h.Get())
                found = SearchTree(*root, true, [&](SceneObject& o) { return o.Name() == name; });
        }
    });
    return ObjectHandle(found);
}

ObjectHandle SceneObject::FindWithTag(std::string_view tag) {
    SceneObject* found = nullptr;
    ForEachLoadedScene([&](Scene& s) {
        for (auto& h : s.RootObjects()) {
            if (found) return;
            if (SceneObject* root = h.Get())
                found = SearchTree(*root, true, [&](SceneObject& o) { return o.CompareTag(tag); });
        }
    });
    return ObjectHandle(found);
}

std::vector<ObjectHandle> SceneObject::FindAllWithTag(std::string_view tag) {
    std::vector<ObjectHandle> out;
    ForEachLoadedScene([&](Scene& s) {
        for (auto& h : s.RootObjects())
            if (SceneObject* root = h.Get())
                SearchTree(*root, true, [&](SceneObject& o) {
                    if (o.CompareTag(tag)) out.push_back(o.Self());
                    // Never reporting a hit makes SearchTree visit the entire active tree, so it
                    // collects instead of stopping at the first match.
                    return false;
                });
    });
    return out;
}

ComponentHandle SceneObject::Attach(std::unique_ptr<Component> component, const TypeInfo& info) {
    return ComponentAccess::Attach(*this, std::move(component), info);
}

ComponentHandle SceneObject::AddComponent(std::string_view type_name) {
    const TypeInfo* info = TypeRegistry::Find(type_name);
    if (!info) throw TypeError("unknown component type " + std::string(type_name));
    if (!info->factory)
        throw TypeError("component type " + std::string(type_name) + " cannot be created");
    return Attach(info->factory(), *info);
}

bool SceneObject::Usable(const Component& c) {
    return !c.destroyed_;
}

// IsA compares by type, so the name of a base type also finds derived components. The first usable
// one in attach order wins.
ComponentHandle SceneObject::GetComponent(std::string_view type_name) const {
    for (const auto& c : components_)
        if (Usable(*c) && c->IsA(type_name)) return ComponentHandle(c.get());
    return {};
}

std::vector<ComponentHandle> SceneObject::GetComponents(std::string_view type_name) const {
    std::vector<ComponentHandle> out;
    for (const auto& c : components_)
        if (Usable(*c) && c->IsA(type_name)) out.emplace_back(c.get());
    return out;
}

std::vector<ComponentHandle> SceneObject::AllComponents() const {
    std::vector<ComponentHandle> out;
    for (const auto& c : components_)
        if (Usable(*c)) out.emplace_back(c.get());
    return out;
}

// ---- destroy requests ----

void Destroy(ObjectHandle object, double delay_seconds) {
    SceneObject* o = object.Get();
    if (!o) return;
    detail::World& w = GetWorld();
    if (delay_seconds > 0) {
        // The entry holds a handle, so an object destroyed earlier does not leave a dangling
        // pointer. At game time 10 a delay of 2.5 is due at 12.5; a zero or negative delay goes to
        // the pending queue below.
        w.delayed_destroys.push_back({Time::GameTime() + delay_seconds, object, {}});
        return;
    }
    if (o->IsDestroying()) return;
    // The mark makes a second request return above, so the object is queued only once.
    detail::ComponentAccess::MarkDestroying(*o);
    w.pending_object_destroys.push_back(object);
}

// Works like the object version but fills the component slot of the delayed entry and uses its own
// pending queue.
void Destroy(ComponentHandle component, double delay_seconds) {
    Component* c = component.Get();
    if (!c) return;
    detail::World& w = GetWorld();
    if (delay_seconds > 0) {
        w.delayed_destroys.push_back({Time::GameTime() + delay_seconds, {}, component});
        return;
    }
    if (c->IsDestroying()) return;
    detail::ComponentAccess::MarkDestroying(*c);
    w.pending_component_destroys.push_back(component);
}

void DestroyImmediate(ObjectHandle object) {
    if (SceneObject* o = object.Get()) ComponentAccess::DestroyObjectNow(*o);
}

void DestroyImmediate(ComponentHandle component) {
    if (Component* c = component.Get()) ComponentAccess::DestroyComponentNow(*c);
}

// ---- transform ----

Transform* Transform::Parent() const {
    // Read from the owner each time, so there is no second parent link that could disagree with
    // the object tree.
    SceneObject* p = owner_->ParentPtr();
    return p ? &p->GetTransform() : nullptr;
}

Vector3 Transform::Position() const {
    const Transform* p = Parent();
    return p ? p->LocalToWorldMatrix().MultiplyPoint(position_) : position_;
}

void Transform::SetPosition(Vector3 world) {
    const Transform* p = Parent();
    // The inverse of Position: the world point is brought into the parent's space before it is
    // stored.
    position_ = p ? p->WorldToLocalMatrix().MultiplyPoint(world) : world;
    Touch();
}

Quaternion Transform::Rotation() const {
    const Transform* p = Parent();
    // Roots return the local value directly and need no cache.
    if (!p) return rotation_;
    WorldCache& cache = Cache();
    const uint64_t stamp = HierarchyChangeStamp();
    if (cache.rotation_stamp != stamp) {
        cache.rotation = (p->Rotation() * rotation_).Normalized();
        cache.rotation_stamp = stamp;
    }
    return cache.rotation;
}

void Transform::SetRotation(Quaternion world) {
    const Transform* p = Parent();
    // World rotation is parent times local, so the local one is the parent's inverse times world.
    // Normalizing keeps rounding errors from building up over repeated sets.
    rotation_ = (p ? p->Rotation().Inverse() * world : world).Normalized();
    Touch();
}

Vector3 Transform::WorldScale() const {
    const Transform* p = Parent();
    if (!p) return scale_;
    WorldCache& cache = Cache();
    const uint64_t stamp = HierarchyChangeStamp();
    if (cache.scale_stamp != stamp) {
        // Multiplies axis by axis and ignores rotation: a parent of 2 and a local 3 give 6.
        cache.scale = Vector3::Scale(p->WorldScale(), scale_);
        cache.scale_stamp = stamp;
    }
    return cache.scale;
}

Transform::WorldCache& Transform::Cache() const {
    if (!cache_) cache_ = std::make_unique<WorldCache>();
    return *cache_;
}

Matrix4x4 Transform::LocalToWorldMatrix() const {
    WorldCache& cache = Cache();
    const uint64_t stamp = HierarchyChangeStamp();
    // Each cached value has its own stamp, so refreshing one does not mark the others as current.
    if (cache.to_world_stamp != stamp) {
        const Transform* p = Parent();
        cache.to_world = p ? p->LocalToWorldMatrix() * LocalMatrix() : LocalMatrix();
        cache.to_world_stamp = stamp;
    }
    return cache.to_world;
}

Matrix4x4 Transform::WorldToLocalMatrix() const {
    WorldCache& cache = Cache();
    const uint64_t stamp = HierarchyChangeStamp();
    if (cache.to_local_stamp != stamp) {
        cache.to_local = LocalToWorldMatrix().Inverse();
        cache.to_local_stamp = stamp;
    }
    return cache.to_local;
}

namespace {
// Main thread only; monotonic across engine runs.
uint64_t transform_stamp_counter = 0;
// Stamps taken by new transforms and placement or parent changes (others read the counter too):
// while it stands still, every hierarchy stamp stands still.
uint64_t placement_stamps = 0;
}  // namespace

// Gives the highest stamp among this transform and its ancestors. Stamps only grow, so a change
// anywhere above raises the result: with own 7, parent 12 and grandparent 9 it is 12, and after
// the grandparent moves and takes 15 it is 15. If no placement has changed since the last call,
// the stored result is returned without walking up.
uint64_t Transform::HierarchyChangeStamp() const {
    if (hierarchy_checked_ == placement_stamps) return hierarchy_stamp_;
    uint64_t stamp = stamp_;
    if (const SceneObject* p = owner_->ParentPtr())
        stamp = std::max(stamp, p->GetTransform().HierarchyChangeStamp());
    hierarchy_stamp_ = stamp;
    hierarchy_checked_ = placement_stamps;
    return stamp;
}

// Leaves placement_stamps alone, so transforms can go on using their stored hierarchy stamps.
uint64_t detail::NextTransformStamp() {
    return ++transform_stamp_counter;
}

// Both counters must move for a placement change. Without the first, HierarchyChangeStamp would
// return its stored value and world values would go stale.
uint64_t detail::NextPlacementStamp() {
    ++placement_stamps;
    return ++transform_stamp_counter;
}

void Transform::SetParent(Transform* parent, bool world_position_stays) {
    // The checks and the relinking happen in SceneObject::SetParent; a null parent becomes an
    // empty handle, which makes the object a root.
    owner_->SetParent(parent ? parent->Owner().Self() : ObjectHandle{}, world_position_stays);
}

}  // namespace engine
