// Component life-cycle: creation, enable/disable, start queue, per-hook update lists and
// destruction, with every hook call guarded so that an exception ends only that call.
#include <algorithm>
#include <exception>
#include <string>

#include "engine/log.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "world.h"

namespace engine::detail {
namespace {

// Takes components through creation, enabling, Start, per-frame phases, disabling and destruction.
// Attach and RefreshActive lead to Activate, which creates and enables; a first enable queues the
// component, and RunStarts moves it into the sorted phase lists that RunPhase walks. Destruction
// runs the hooks, releases the handle slot and parks the memory in the graveyard until
// FlushGraveyard. The lists and queues live in one World. Hooks can change nearly anything, so
// code that calls them keeps handles and looks them up again, or walks lists whose removed entries
// become null.
constexpr uint32_t kPhaseBits[kPhaseCount] = {kHookFixedUpdate, kHookUpdate, kHookLateUpdate};
// A phase_slot of -1 means not listed, this value means waiting in pending, and zero or more is
// the index in items.
constexpr int kPendingSlot = -2;
constexpr size_t kPrefetchAhead = 8;

// Tear-down removes the last entries first, so search from the back.
template <class T>
void EraseFromBack(std::vector<T*>& list, T* o) {
    for (size_t i = list.size(); i-- > 0;)
        if (list[i] == o) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

// The object header and the first line of the derived type's fields.
inline void Prefetch(const Component* c) {
    if (!c) return;
    __builtin_prefetch(c);
    __builtin_prefetch(reinterpret_cast<const char*>(c) + 64);
}

}  // namespace

void ComponentAccess::Rebuild(PhaseList& list, Phase phase) {
    // RunPhase holds a raw pointer and a count for items, so the list must not change under it.
    // Components added meanwhile stay in pending until the next run of that phase.
    if (!list.dirty || list.iterating) return;
    auto& items = list.items;
    // Drops the holes that RemoveFromPhases left.
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    items.insert(items.end(), list.pending.begin(), list.pending.end());
    list.pending.clear();
    // Sorting moves entries, so the slots are renumbered right after; a stale slot would fail the
    // identity check in RemoveFromPhases and leave the pointer in the list.
    std::sort(items.begin(), items.end(), ComponentAccess::Before);
    for (size_t i = 0; i < items.size(); ++i)
        items[i]->meta_->phase_slot[phase] = static_cast<int>(i);
    list.dirty = false;
}

void ComponentAccess::AddToPhases(Component& c) {
    World& w = GetWorld();
    for (int p = 0; p < kPhaseCount; ++p) {
        // A component joins only the phases whose bits its type has set, and the slot test
        // prevents a second entry.
        if (!(c.hooks_ & kPhaseBits[p]) || c.meta_->phase_slot[p] != -1) continue;
        w.phases[p].pending.push_back(&c);
        w.phases[p].dirty = true;
        c.meta_->phase_slot[p] = kPendingSlot;
    }
}

void ComponentAccess::RemoveFromPhases(Component& c) {
    World& w = GetWorld();
    for (int p = 0; p < kPhaseCount; ++p) {
        int slot = c.meta_->phase_slot[p];
        if (slot == -1) continue;
        PhaseList& list = w.phases[p];
        if (slot == kPendingSlot) {
            list.pending.erase(std::remove(list.pending.begin(), list.pending.end(), &c),
                               list.pending.end());
        } else if (slot >= 0 && static_cast<size_t>(slot) < list.items.size() &&
                   list.items[slot] == &c) {
            // Set to null instead of erased, so that a running phase keeps its indices and simply
            // passes over the component, even if its turn was still to come.
            list.items[slot] = nullptr;
        }
        list.dirty = true;
        c.meta_->phase_slot[p] = -1;
    }
}

void ComponentAccess::RemoveFromStartQueue(Component& c) {
    // Its entry stays in the queue; the start pass passes over entries no longer queued.
    c.start_queued_ = false;
}

// Depth first, with each parent ahead of its children.
void ComponentAccess::CollectSubtree(SceneObject& o, std::vector<SceneObject*>& out) {
    out.push_back(&o);
    for (SceneObject* child : o.children_) CollectSubtree(*child, out);
}

void ComponentAccess::AppendComponents(const SceneObject& o, std::vector<ComponentHandle>& out) {
    for (const auto& c : o.components_) out.emplace_back(c.get());
}

std::vector<ComponentHandle> ComponentAccess::ComponentsOf(const SceneObject& o) {
    std::vector<ComponentHandle> out;
    out.reserve(o.components_.size());
    AppendComponents(o, out);
    return out;
}

World& GetWorld() {
    static World* w = new World();  // objects may be touched by static destructors elsewhere
    return *w;
}

// Lower execution order first, then attach order. Sequence numbers differ between components, so
// the unstable sort in Rebuild still gives one definite result.
bool ComponentAccess::Before(const Component* a, const Component* b) {
    if (a->order_ != b->order_) return a->order_ < b->order_;
    return a->meta_->sequence < b->meta_->sequence;
}

void ComponentAccess::CallHook(Component& c, void (Component::*hook)(), const char* name) {
    try {
        (c.*hook)();
    } catch (...) {
        Log::CurrentException(name);
    }
}

void ComponentAccess::CallPause(Component& c, bool paused) {
    try {
        c.OnApplicationPause(paused);
    } catch (...) {
        Log::CurrentException("OnApplicationPause");
    }
}

void ComponentAccess::CallFocus(Component& c, bool focused) {
    try {
        c.OnApplicationFocus(focused);
    } catch (...) {
        Log::CurrentException("OnApplicationFocus");
    }
}

void ComponentAccess::CallQuit(Component& c) {
    try {
        c.OnApplicationQuit();
    } catch (...) {
        Log::CurrentException("OnApplicationQuit");
    }
}

// Ignores enabled_, so a disabled component on an active object still gets OnCreated. The flag is
// set before the hook, which keeps a nested activation from calling it twice.
void ComponentAccess::EnsureCreated(Component& c) {
    if (c.destroyed_ || c.created_ || !c.owner_->active_in_hierarchy_) return;
    c.created_ = true;
    CallHook(c, &Component::OnCreated, "OnCreated");
}

// enabled_called_ pairs the hooks: OnEnabled is not repeated until DisableIfLive has cleared the
// flag.
void ComponentAccess::EnableIfLive(Component& c) {
    if (c.destroyed_ || !c.created_ || !c.enabled_ || c.enabled_called_ ||
        !c.owner_->active_in_hierarchy_)
        return;
    c.enabled_called_ = true;
    // Start runs once in a component's life. One that is enabled again goes straight back to the
    // phase lists, while a new one waits for RunStarts.
    if (c.started_) {
        AddToPhases(c);
    } else if (!c.start_queued_) {
        GetWorld().start_queue.emplace_back(&c);
        c.start_queued_ = true;
    }
    // Comes after the bookkeeping, so that an OnEnabled that disables its own component finds list
    // entries to undo.
    CallHook(c, &Component::OnEnabled, "OnEnabled");
}

void ComponentAccess::DisableIfLive(Component& c) {
    if (!c.enabled_called_) return;
    // A start queue entry is left alone here: RunStarts drops it if the component is still
    // disabled by then, and enabling again before that reuses it.
    c.enabled_called_ = false;
    RemoveFromPhases(c);
    CallHook(c, &Component::OnDisabled, "OnDisabled");
}

void ComponentAccess::Activate(std::vector<ComponentHandle> components) {
    World& w = GetWorld();
    // While a batch is open, components are only collected and no hook runs.
    if (w.batch_depth > 0) {
        for (auto& h : components) w.batch.push_back(h);
        return;
    }
    std::vector<Component*> live;
    live.reserve(components.size());
    for (auto& h : components)
        if (Component* c = h.Get()) live.push_back(c);
    // Sorted so that hooks run in execution order whatever order the caller gathered the
    // components in. Each component is created and enabled before the next one is touched.
    std::stable_sort(live.begin(), live.end(), Before);
    std::vector<ComponentHandle> ordered(live.begin(), live.end());
    for (auto& h : ordered) {
        if (Component* c = h.Get()) {
            EnsureCreated(*c);
            // OnCreated may have destroyed the component, so the handle is resolved again.
            if ((c = h.Get())) EnableIfLive(*c);
        }
    }
}

ComponentHandle ComponentAccess::Attach(SceneObject& o, std::unique_ptr<Component> component,
                                        const TypeInfo& info) {
    World& w = GetWorld();
    Component* c = component.get();
    c->owner_ = &o;
    c->meta_->type = &info;
    c->meta_->sequence = w.next_sequence++;
    c->hooks_ = static_cast<uint8_t>(info.hooks);
    c->order_ = info.ExecutionOrder();
    o.components_.push_back(std::move(component));
    ComponentHandle h(c);
    // On an inactive object the component is just stored, and RefreshActive activates it later. On
    // a dying one it gets no activation, and DestroyObjectNow picks it up in its next round.
    if (o.active_in_hierarchy_ && !o.dying_) {
        if (w.batch_depth > 0)
            w.batch.push_back(h);
        else
            Activate({h});
    }
    return h;
}

namespace {
// Updates the flags of the whole subtree and collects what changed before any hook runs. It stops
// where the state stays the same: if a parent is switched off and a child was already off by
// itself, nothing below that child needs a visit.
void RefreshWalk(SceneObject& o, bool parent_active, std::vector<SceneObject*>& off,
                 std::vector<ComponentHandle>& on) {
    bool now = parent_active && o.ActiveSelf();
    if (now == o.ActiveInHierarchy()) return;
    ComponentAccess::SetActiveInHierarchy(o, now);
    if (now) {
        ComponentAccess::AppendComponents(o, on);
    } else {
        off.push_back(&o);
    }
    for (size_t i = 0; i < o.ChildCount(); ++i)
        if (SceneObject* child = o.GetChild(i).Get()) RefreshWalk(*child, now, off, on);
}
}  // namespace

void ComponentAccess::RefreshActive(SceneObject& o) {
    bool parent_active = o.parent_ ? o.parent_->active_in_hierarchy_ : true;
    std::vector<SceneObject*> off;
    std::vector<ComponentHandle> on;
    RefreshWalk(o, parent_active, off, on);
    // The flags are still updated for a dying object, but its hooks are left to DestroyObjectNow.
    if (o.dying_) return;
    std::vector<ObjectHandle> off_handles(off.begin(), off.end());
    for (auto& oh : off_handles) {
        SceneObject* obj = oh.Get();
        if (!obj) continue;
        for (auto& h : ComponentsOf(*obj)) {
            if (Component* c = h.Get()) {
                // Deactivating the object ends its components' routines; DisableIfLive on its own
                // does not.
                StopRoutines(*c);
                DisableIfLive(*c);
            }
        }
    }
    if (!on.empty()) Activate(std::move(on));
}

void ComponentAccess::RunStarts() {
    World& w = GetWorld();
    // Start may enable further components, so passes repeat until nothing is queued and those get
    // their Start in the same call.
    while (!w.start_queue.empty()) {
        std::vector<Component*> queue;
        queue.reserve(w.start_queue.size());
        for (const ComponentHandle& h : w.start_queue)
            if (Component* c = h.Get(); c && c->start_queued_) queue.push_back(c);
        w.start_queue.clear();
        std::stable_sort(queue.begin(), queue.end(), Before);
        std::vector<ComponentHandle> handles(queue.begin(), queue.end());
        // Cleared for the whole batch before the first hook, so that a component disabled and
        // enabled again by another's Start can queue anew.
        for (Component* c : queue) c->start_queued_ = false;
        for (auto& h : handles) {
            Component* c = h.Get();
            // Skips components that were destroyed or disabled while waiting.
            if (!c || c->started_ || !c->enabled_called_) continue;
            // Both steps come before the hook: a Start that disables its component then takes it
            // out of the phase lists properly, and one that throws is not repeated.
            c->started_ = true;
            AddToPhases(*c);
            CallHook(*c, &Component::Start, "Start");
        }
    }
}

void ComponentAccess::RunPhase(Phase phase) {
    PhaseList& list = GetWorld().phases[phase];
    Rebuild(list, phase);
    // Holds off Rebuild, which keeps the pointer and count below valid. Destroyed components are
    // no danger to the loop either, since their entries are null and their memory waits in the
    // graveyard.
    list.iterating = true;
    const size_t n = list.items.size();
    Component* const* items = list.items.data();
    switch (phase) {
        case kPhaseFixed:
            for (size_t i = 0; i < n; ++i)
                if (Component* c = items[i]) {
                    try {
                        c->FixedUpdate();
                    } catch (...) {
                        Log::CurrentException("FixedUpdate");
                    }
                }
            break;
        case kPhaseUpdate:
            for (size_t i = 0; i < n; ++i) {
                // Components sit far apart in memory; fetch the ones a few calls ahead.
                if (i + kPrefetchAhead < n) Prefetch(items[i + kPrefetchAhead]);
                if (Component* c = items[i]) {
                    try {
                        c->Update();
                    } catch (...) {
                        Log::CurrentException("Update");
                    }
                }
            }
            break;
        case kPhaseLate:
            for (size_t i = 0; i < n; ++i)
                if (Component* c = items[i]) {
                    try {
                        c->LateUpdate();
                    } catch (...) {
                        Log::CurrentException("LateUpdate");
                    }
                }
            break;
        default:
            break;
    }
    list.iterating = false;
}

// Takes the list away before stopping anything, so that Stop can touch the component's routines
// without disturbing the loop. Routines added meanwhile land in the emptied list.
void ComponentAccess::StopRoutines(Component& c) {
    auto routines = std::move(c.meta_->routines);
    c.meta_->routines.clear();
    for (auto& r : routines) r->Stop();
}

void ComponentAccess::ReleaseSlot(EngineObject& o) {
    o.ReleaseSlot();
}

void ComponentAccess::Bury(std::unique_ptr<EngineObject> object) {
    GetWorld().graveyard.push_back(std::move(object));
}

void ComponentAccess::DestroyComponentNow(Component& c) {
    if (c.destroyed_) return;
    c.destroying_ = true;
    // Must precede destroyed_, so that OnDisabled still runs on a component not yet marked
    // destroyed and comes before OnDestroyed.
    DisableIfLive(c);
    c.destroyed_ = true;
    StopRoutines(c);
    // A component whose object was never active had no OnCreated and gets no OnDestroyed.
    if (c.created_) CallHook(c, &Component::OnDestroyed, "OnDestroyed");
    // Catches routines started from inside OnDestroyed.
    StopRoutines(c);
    RemoveFromPhases(c);
    RemoveFromStartQueue(c);
    SceneObject& owner = *c.owner_;
    for (auto it = owner.components_.begin(); it != owner.components_.end(); ++it) {
        if (it->get() != &c) continue;
        std::unique_ptr<Component> held = std::move(*it);
        owner.components_.erase(it);
        // From here handles no longer resolve, but the memory survives until FlushGraveyard
        // because one of this component's own methods may be on the call stack.
        ReleaseSlot(*held);
        Bury(std::move(held));
        return;
    }
}

void ComponentAccess::DetachObject(SceneObject& o) {
    if (o.parent_) {
        EraseFromBack(o.parent_->children_, &o);
        o.parent_ = nullptr;
    } else if (o.scene_) {
        RemoveRoot(*o.scene_, o);
    }
}

void ComponentAccess::DestroyObjectNow(SceneObject& o) {
    if (o.dying_) return;
    std::vector<SceneObject*> subtree;
    CollectSubtree(o, subtree);
    // Marks the whole tree before any hook, so that components attached by those hooks are not
    // activated and a nested destroy of a marked object returns at once.
    for (SceneObject* obj : subtree) obj->dying_ = true;

    // Each object's components as they were before its hooks ran (one buffer for all).
    std::vector<ComponentHandle> held;
    auto components_of = [&held](const SceneObject& obj) -> const std::vector<ComponentHandle>& {
        held.clear();
        AppendComponents(obj, held);
        return held;
    };
    // Hooks may add objects or components under the dying tree; repeat until none is left.
    for (int round = 0; round < 64; ++round) {
        bool any = false;
        for (SceneObject* obj : subtree)
            for (auto& h : components_of(*obj))
                if (Component* c = h.Get(); c && !c->destroyed_) {
                    any = true;
                    DisableIfLive(*c);
                }
        for (SceneObject* obj : subtree)
            for (auto& h : components_of(*obj))
                if (Component* c = h.Get(); c && !c->destroyed_) {
                    c->destroying_ = true;
                    c->destroyed_ = true;
                    StopRoutines(*c);
                    if (c->created_) CallHook(*c, &Component::OnDestroyed, "OnDestroyed");
                    StopRoutines(*c);
                }
        std::vector<SceneObject*> again;
        CollectSubtree(o, again);
        bool grew = again.size() != subtree.size();
        subtree = std::move(again);
        for (SceneObject* obj : subtree) obj->dying_ = true;
        if (!any && !grew) break;
    }

    // Unlinked from the parent or scene before burial, so neither keeps a pointer to memory about
    // to be freed.
    DetachObject(o);
    for (SceneObject* obj : subtree) {
        for (auto& c : obj->components_) {
            RemoveFromPhases(*c);
            RemoveFromStartQueue(*c);
            ReleaseSlot(*c);
        }
        obj->children_.clear();
        obj->parent_ = nullptr;
        ReleaseSlot(*obj);
        // The tree links objects by raw pointer, so ownership passes to the graveyard here, once
        // per object in subtree.
        Bury(std::unique_ptr<EngineObject>(obj));
    }
}

void ComponentAccess::FlushPendingDestroys() {
    World& w = GetWorld();
    double now = Time::GameTime();
    if (!w.delayed_destroys.empty()) {
        std::vector<DelayedDestroy> later;
        for (auto& d : w.delayed_destroys) {
            // An entry due exactly now counts as due and joins the ordinary queues, to be
            // destroyed in this same flush.
            if (d.due > now) {
                later.push_back(d);
            } else if (d.object) {
                w.pending_object_destroys.push_back(d.object);
            } else if (d.component) {
                w.pending_component_destroys.push_back(d.component);
            }
        }
        w.delayed_destroys = std::move(later);
    }
    // Hooks may request more destroys, which land in the emptied queues and are taken in the next
    // round. Anything left after the last round stays queued for the next flush.
    for (int round = 0; round < 1000; ++round) {
        if (w.pending_component_destroys.empty() && w.pending_object_destroys.empty()) break;
        auto components = std::move(w.pending_component_destroys);
        w.pending_component_destroys.clear();
        for (auto& h : components)
            if (Component* c = h.Get()) DestroyComponentNow(*c);
        auto objects = std::move(w.pending_object_destroys);
        w.pending_object_destroys.clear();
        for (auto& h : objects)
            if (SceneObject* obj = h.Get()) DestroyObjectNow(*obj);
    }
}

void ComponentAccess::FlushGraveyard() {
    World& w = GetWorld();
    // Destructors may bury more (rare); keep going until empty.
    while (!w.graveyard.empty()) {
        // Moved out first, so that a destructor that buries something appends to a different
        // vector from the one being cleared.
        auto dead = std::move(w.graveyard);
        w.graveyard.clear();
        dead.clear();
    }
}

void ComponentAccess::ForEachActiveComponent(const std::function<void(Component&)>& f) {
    World& w = GetWorld();
    std::vector<ComponentHandle> all;
    auto visit_scene = [&](Scene& s) {
        std::vector<SceneObject*> objects;
        for (SceneObject* root : s.roots_) CollectSubtree(*root, objects);
        for (SceneObject* obj : objects)
            for (const auto& c : obj->components_) all.emplace_back(c.get());
    };
    for (auto& s : w.scenes) visit_scene(*s);
    if (w.keep_scene) visit_scene(*w.keep_scene);
    // Everything is collected before f is first called, and the state is tested just before each
    // call, so f may destroy or deactivate components still to come. Disabled components are
    // included, since enabled_ is not tested.
    for (auto& h : all)
        if (Component* c = h.Get();
            c && !c->destroyed_ && c->created_ && c->owner_->active_in_hierarchy_)
            f(*c);
}

void ComponentAccess::AddRoot(Scene& scene, SceneObject& o) {
    scene.roots_.push_back(&o);
    SetSceneRecursive(o, &scene);
}

void ComponentAccess::RemoveRoot(Scene& scene, SceneObject& o) {
    EraseFromBack(scene.roots_, &o);
}

std::unique_ptr<SceneObject> ComponentAccess::NewObject(std::string name) {
    return std::unique_ptr<SceneObject>(new SceneObject(std::move(name)));
}

void ComponentAccess::ResetWorld() {
    World& w = GetWorld();
    auto destroy_scene = [](Scene& s) {
        // Handles are taken last root first, because destroying a root removes it from roots_ and
        // may take others with it.
        std::vector<ObjectHandle> handles(s.roots_.rbegin(), s.roots_.rend());
        for (auto& h : handles)
            if (SceneObject* o = h.Get()) DestroyObjectNow(*o);
    };
    // Hooks run by the destruction can create new roots, so scenes are emptied again until a round
    // finds none, within a fixed limit.
    for (int round = 0; round < 16; ++round) {
        bool any = false;
        for (auto& s : w.scenes) {
            any |= !s->roots_.empty();
            destroy_scene(*s);
        }
        if (w.keep_scene) {
            any |= !w.keep_scene->roots_.empty();
            destroy_scene(*w.keep_scene);
        }
        if (!any) break;
    }
    for (auto& s : w.scenes) {
        s->loaded_ = false;
        ReleaseSlot(*s);
        Bury(std::move(s));
    }
    w.scenes.clear();
    if (w.keep_scene) {
        ReleaseSlot(*w.keep_scene);
        Bury(std::move(w.keep_scene));
    }
    w.active = nullptr;
    // Drops leftover entries along with the queues below, so that no pointer or request from the
    // old world reaches the next one.
    for (auto& p : w.phases) p = PhaseList{};
    w.start_queue.clear();
    w.batch_depth = 0;
    w.batch.clear();
    w.pending_object_destroys.clear();
    w.pending_component_destroys.clear();
    w.delayed_destroys.clear();
    FlushGraveyard();
}

// Keeps scene_ the same through a whole subtree, as DetachObject relies on it to find the scene of
// a root.
void ComponentAccess::SetSceneRecursive(SceneObject& o, Scene* scene) {
    o.scene_ = scene;
    for (SceneObject* child : o.children_) SetSceneRecursive(*child, scene);
}

}  // namespace engine::detail
