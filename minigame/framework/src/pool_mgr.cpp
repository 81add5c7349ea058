// The pool manager of both copies and the root's forwards to it.
#include "tamskg/pool_mgr.h"

#include <assets/asset.h>
#include <engine/log.h>

namespace CasualGame::TamskGShared {

namespace detail {

// Keeps named pools of reusable scene objects and lends instances out by pool name, in a Lua-host
// and a stand-alone variant. Awake reads the configured templates and warms a pool for each;
// spawnObject takes an item, places and activates it, and records which pool it came from.
// releaseObject uses that record to give the item back, and destroys objects that have none. The
// TamskGameT methods at the end forward to the manager when it exists.
engine::SceneObject* PoolItemObject(const engine::ObjectHandle& item) {
    return item.Get();
}

// A reference may name a component, in which case the object that owns it is the one to move,
// activate or destroy. Any other kind of reference, or an empty one, gives null.
engine::SceneObject* PoolItemObject(const EngineRef& item) {
    if (auto* o = item.As<engine::SceneObject>()) return o;
    if (auto* c = item.As<engine::Component>()) return &c->Owner();
    return nullptr;
}

namespace {
// The name an element of the stand-alone reference list gives its pool.
std::string ElementName(const EngineRef& element) {
    if (auto* o = element.As<engine::SceneObject>()) return o->Name();
    if (auto* a = element.As<engine::AssetObject>()) return a->Name();
    if (auto* c = element.As<engine::Component>()) return c->Name();
    return {};
}
// The Lua host accepts components as templates and the stand-alone variant does not, hence the
// flag.
bool IsTemplate(const EngineRef& element, bool components) {
    return element.As<engine::SceneObject>() || element.As<assets::ObjectTemplate>() ||
           (components && element.As<engine::Component>());
}
}  // namespace

}  // namespace detail

// Identifies an instance by its scene object, so a component and its owner share one key. An item
// whose object no longer exists gives 0.
template <class Copy>
uint64_t TamskPoolMgrT<Copy>::KeyOf(const Item& item) {
    engine::SceneObject* o = detail::PoolItemObject(item);
    if (!o) return 0;
    // Going through uint32_t first keeps a negative id from being sign-extended: -1 becomes
    // 0xFFFFFFFF.
    if constexpr (kIsLuaHost<Copy>)
        return static_cast<uint64_t>(static_cast<uint32_t>(o->InstanceId()));
    else
        return (static_cast<uint64_t>(o->Slot()) << 32) | o->Generation();
}

// Starts from empty tables, then creates two instances per configured template. If two entries
// share a name, the first one gets the pool, as warmPool ignores a name it already knows.
template <class Copy>
void TamskPoolMgrT<Copy>::Awake() {
    poolOjectList.clear();
    prefabLookup.clear();
    instanceLookup.clear();
    if (poolRefer) {
        if constexpr (kIsLuaHost<Copy>) {
            // Entries that are not templates are left out of the list altogether.
            for (const auto& entry : poolRefer->data)
                if (detail::IsTemplate(entry.sceneObject, true))
                    poolOjectList.push_back({entry.sceneObject, entry.key});
        } else {
            // Here an element of the wrong kind stays listed with an empty reference, and warmPool
            // skips it later.
            for (const auto& element : poolRefer->list)
                if (element)
                    poolOjectList.push_back(
                        {detail::IsTemplate(element, false) ? element : EngineRef(),
                         detail::ElementName(element)});
        }
    }
    for (const auto& pooled : poolOjectList) warmPool(pooled.prefabName, pooled.go, 2);
    this->SetAysncInitBool(true);
}

// Clones whichever kind of template the reference holds and returns an empty item for anything
// else. Cloning a component yields a component item, but its owner object is what gets placed
// under root.
template <class Copy>
typename TamskPoolMgrT<Copy>::Item TamskPoolMgrT<Copy>::InstantiatePrefab(const EngineRef& prefab) {
    Item made{};
    engine::ObjectHandle object;
    if (auto* o = prefab.As<engine::SceneObject>()) {
        object = engine::Instantiate(o->Self());
        made = Item(object);
    } else if (auto* tmpl = prefab.As<assets::ObjectTemplate>()) {
        object = tmpl->Instantiate();
        made = Item(object);
    } else if constexpr (kIsLuaHost<Copy>) {
        if (auto* c = prefab.As<engine::Component>()) {
            engine::ComponentHandle clone = engine::Instantiate(engine::ComponentHandle(c));
            if (clone) object = clone->OwnerHandle();
            made = Item(clone);
        }
    }
    if (object && root) object->SetParent(root, true);
    return made;
}

// Does nothing for an empty prefab or an existing name, so calling it again with a larger size
// does not grow the pool.
template <class Copy>
void TamskPoolMgrT<Copy>::warmPool(const std::string& poolName, const EngineRef& prefab,
                                   int32_t size) {
    if (!prefab || prefabLookup.count(poolName)) return;
    // The pool calls this lambda long after warmPool returns, so it needs its own copy of the
    // reference. Capturing this is fine as the pool belongs to prefabLookup.
    EngineRef kept = prefab;
    auto pool = std::make_unique<Pool>([this, kept] { return InstantiatePrefab(kept); }, size);
    // Instances made in advance stay inactive until spawnObject switches them on.
    for (const auto& container : pool->Containers())
        if (engine::SceneObject* o = detail::PoolItemObject(container.Item)) o->SetActive(false);
    prefabLookup.emplace(poolName, std::move(pool));
    dirty = true;
}

// Returns an empty item, after logging, when the name is unknown or no live instance can be
// obtained; callers have to check for that.
template <class Copy>
typename TamskPoolMgrT<Copy>::Item TamskPoolMgrT<Copy>::spawnObject(const std::string& poolName,
                                                                    engine::Vector3 position,
                                                                    engine::Quaternion rotation,
                                                                    engine::ObjectHandle parent) {
    auto it = prefabLookup.find(poolName);
    if (it == prefabLookup.end()) {
        engine::Log::Error("no pool : " + poolName);
        return {};
    }
    Pool& pool = *it->second;
    // Destroyed instances stay used and are skipped; a template gone as well can make nothing
    // alive, so the search is bounded.
    Item item{};
    engine::SceneObject* object = nullptr;
    // With a Count() of 2 this makes at most three GetItem calls and stops at the first item whose
    // object still exists.
    for (int32_t tries = pool.Count() + 1; tries > 0 && !object; --tries) {
        item = pool.GetItem();
        object = detail::PoolItemObject(item);
    }
    if (!object) {
        engine::Log::Error("no pool : " + poolName + " (its template is gone)");
        return {};
    }
    engine::ObjectHandle target = parent ? parent : root;
    // The order counts: position and rotation are set after reparenting so that they are the final
    // values, and activation comes last so the object wakes up in place.
    object->SetParent(target, true);
    object->GetTransform().SetPosition(position);
    object->GetTransform().SetRotation(rotation);
    object->SetActive(true);
    // releaseObject finds the owning pool through this entry. Assignment also replaces an older
    // entry under the same key.
    instanceLookup[KeyOf(item)] = &pool;
    dirty = true;
    return item;
}

// Spawns at a default position and rotation. The item may be empty on failure, hence the check
// before activating.
template <class Copy>
typename TamskPoolMgrT<Copy>::Item TamskPoolMgrT<Copy>::spawnObject(const std::string& poolName,
                                                                    engine::ObjectHandle parent) {
    Item item = spawnObject(poolName, engine::Vector3{}, engine::Quaternion{}, parent);
    if (engine::SceneObject* o = detail::PoolItemObject(item)) o->SetActive(true);
    return item;
}

// Release each spawned clone once. The first call removes its record, so a second call for the
// same live object finds no pool and destroys it.
template <class Copy>
void TamskPoolMgrT<Copy>::releaseObject(const Item& clone, bool returnToPool) {
    engine::SceneObject* object = detail::PoolItemObject(clone);
    auto it = object ? instanceLookup.find(KeyOf(clone)) : instanceLookup.end();
    if (it != instanceLookup.end()) {
        // The pool gets its item back before the record is erased, because the iterator is needed
        // to reach the pool.
        it->second->ReleaseItem(clone);
        instanceLookup.erase(it);
        dirty = true;
        if (returnToPool) {
            if (poolDefaultParent) object->SetParent(poolDefaultParent, true);
        } else {
            // The pool's bookkeeping is settled even though the object is destroyed; spawnObject
            // skips items whose object is gone.
            TamskGameT<Copy>::DestroyTamsk(object->Self());
        }
        return;
    }
    if (!object) return;
    if constexpr (!kIsLuaHost<Copy>)
        engine::Log::Warning("No pool contains the object: " + object->Name());
    TamskGameT<Copy>::DestroyTamsk(object->Self());
}

template <class Copy>
void TamskPoolMgrT<Copy>::PrintStatus() {
    for (const auto& [name, pool] : prefabLookup)
        engine::Log::Info("Object Pool for Prefab: " + name +
                          " In Use: " + std::to_string(pool->CountUsedItems()) + " Total " +
                          std::to_string(pool->Count()));
}

// Prints once per change rather than per frame. While logStatus is off the flag stays set, so
// switching it on reports the pending change.
template <class Copy>
void TamskPoolMgrT<Copy>::Update() {
    if (logStatus && dirty) {
        PrintStatus();
        dirty = false;
    }
}

// The pools are disposed before the base class does its own teardown.
template <class Copy>
void TamskPoolMgrT<Copy>::OnDestroy() {
    for (auto& [name, pool] : prefabLookup) pool->Dispose();
    TamskMonoSingletonT<Copy, TamskPoolMgrT<Copy>>::OnDestroy();
}

template class TamskPoolMgrT<LuaHostCopy>;
template class TamskPoolMgrT<StandAloneCopy>;

// ---- root forwards ----

template <class Copy>
void TamskGameT<Copy>::WarmPool(const std::string& poolName, const EngineRef& prefab,
                                int32_t size) {
    if (ApplicationIsQuitting()) return;
    if (auto* mgr = GetMgr<TamskPoolMgrT<Copy>>()) mgr->warmPool(poolName, prefab, size);
}

// Without a manager the caller gets an empty item, the same result as a failed spawn.
template <class Copy>
typename TamskGameT<Copy>::PoolItem TamskGameT<Copy>::PoolObject(const std::string& poolName,
                                                                 engine::ObjectHandle parent) {
    auto* mgr = GetMgr<TamskPoolMgrT<Copy>>();
    return mgr ? mgr->spawnObject(poolName, parent) : PoolItem{};
}

template <class Copy>
typename TamskGameT<Copy>::PoolItem TamskGameT<Copy>::PoolObject(const std::string& poolName,
                                                                 engine::Vector3 position,
                                                                 engine::Quaternion rotation,
                                                                 engine::ObjectHandle parent) {
    auto* mgr = GetMgr<TamskPoolMgrT<Copy>>();
    return mgr ? mgr->spawnObject(poolName, position, rotation, parent) : PoolItem{};
}

// Ignored while quitting, for an empty clone or without a manager; the object is then left as it
// is.
template <class Copy>
void TamskGameT<Copy>::ReturnObject(const PoolItem& clone, bool returnToPool) {
    if (ApplicationIsQuitting() || !clone) return;
    if (auto* mgr = GetMgr<TamskPoolMgrT<Copy>>()) mgr->releaseObject(clone, returnToPool);
}

// Instantiates just these four members for each variant, since their bodies are here; other
// members of TamskGameT are left out.
#define TAMSKG_POOL_FORWARDS(Copy)                                                           \
    template void TamskGameT<Copy>::WarmPool(const std::string&, const EngineRef&, int32_t); \
    template TamskGameT<Copy>::PoolItem TamskGameT<Copy>::PoolObject(const std::string&,     \
                                                                     engine::ObjectHandle);  \
    template TamskGameT<Copy>::PoolItem TamskGameT<Copy>::PoolObject(                        \
        const std::string&, engine::Vector3, engine::Quaternion, engine::ObjectHandle);      \
    template void TamskGameT<Copy>::ReturnObject(const PoolItem&, bool);
TAMSKG_POOL_FORWARDS(LuaHostCopy)
TAMSKG_POOL_FORWARDS(StandAloneCopy)
#undef TAMSKG_POOL_FORWARDS

}  // namespace CasualGame::TamskGShared
