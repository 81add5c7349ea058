// TamskPoolMgr: one TamskObjectPool per template name. When created it warms two instances of every
// template its reference asset lists and reports ready to the gate; it hands instances out by
// pool name at a placement under a parent and takes them back. Templates are scene objects,
// object-template assets and, in the Lua-host copy, components. Items are scene objects
// (stand-alone copy) or any engine object (Lua-host copy). Main thread only.
#pragma once

#include <engine/math.h>
#include <engine/scene.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "tamskg/game_entry.h"
#include "tamskg/object_pool.h"
#include "tamskg/refer.h"
#include "tamskg/tamsk_game.h"
#include "tamskg/tamsk_mono.h"

namespace CasualGame::TamskGShared {

template <class Copy>
using PoolItemT = std::conditional_t<kIsLuaHost<Copy>, EngineRef, engine::ObjectHandle>;

template <class Copy>
using PoolReferT = std::conditional_t<kIsLuaHost<Copy>, lib_Vorlane::TamskG::TamskReferSo,
                                      Holvi::Refer::TamskReferSo>;

struct TamskPooledObject {
    EngineRef go;
    std::string prefabName;
};

namespace detail {
// The scene object an item is or sits on.
engine::SceneObject* PoolItemObject(const engine::ObjectHandle& item);
engine::SceneObject* PoolItemObject(const EngineRef& item);
}  // namespace detail

template <class Copy>
struct TamskPoolMgrCopyFields {};
template <>
struct TamskPoolMgrCopyFields<StandAloneCopy> {
    Holvi::TamskG::TamskLoadingHelper _tamskLoadingHelper;
    const std::vector<std::shared_ptr<Holvi::TamskG::TamskLoadingRefer>>* loadingList() const {
        return _tamskLoadingHelper.loadingList.get();
    }
};

template <class Copy>
class TamskPoolMgrT : public TamskMonoSingletonT<Copy, TamskPoolMgrT<Copy>>,
                      public TamskPoolMgrCopyFields<Copy> {
public:
    using Item = PoolItemT<Copy>;
    using Pool = TamskObjectPoolT<Copy, Item>;

    std::shared_ptr<PoolReferT<Copy>> poolRefer;
    std::vector<TamskPooledObject> poolOjectList;
    bool logStatus = false;
    engine::ObjectHandle root;
    engine::ObjectHandle poolDefaultParent;
    bool dirty = false;
    // The pool of every handed-out instance, by its scene object.
    std::unordered_map<uint64_t, Pool*> instanceLookup;
    std::unordered_map<std::string, std::unique_ptr<Pool>> prefabLookup;

    bool needAysncInit() const override { return true; }

    // A pool of size deactivated clones of prefab; nothing when prefab is missing or the name is
    // taken (the first pool of a name wins).
    void warmPool(const std::string& poolName, const EngineRef& prefab, int32_t size);
    // A live instance from the pool (error "no pool : <name>" and none without one), under parent
    // (or root), at the placement, active.
    Item spawnObject(const std::string& poolName, engine::Vector3 position,
                     engine::Quaternion rotation, engine::ObjectHandle parent = {});
    Item spawnObject(const std::string& poolName, engine::ObjectHandle parent = {});
    // Lua-host copy: the instance when it is a T, else its scene object's T component.
    template <class T>
    T* spawnObject(const std::string& poolName, engine::Vector3 position,
                   engine::Quaternion rotation,
                   engine::ObjectHandle parent = {}) requires kIsLuaHost<Copy> {
        return AsTyped<T>(spawnObject(poolName, position, rotation, parent));
    }
    template <class T>
    T* spawnObject(const std::string& poolName,
                   engine::ObjectHandle parent = {}) requires kIsLuaHost<Copy> {
        return AsTyped<T>(spawnObject(poolName, parent));
    }
    // Back to its pool (under poolDefaultParent when set, still active), or destroyed.
    void releaseObject(const Item& clone, bool returnToPool);
    // "Object Pool for Prefab: <name> In Use: <used> Total <count>" per pool.
    void PrintStatus();

    template <class T>
    static T* AsTyped(const EngineRef& item) {
        if (!item) return nullptr;
        if (T* t = item.As<T>()) return t;
        if (engine::SceneObject* o = detail::PoolItemObject(item))
            return o->GetComponent<T>().Get();
        engine::EngineObject* e = item.Get();
        auto* asset = dynamic_cast<engine::AssetObject*>(e);
        engine::Log::Error("clone [" + std::string(asset ? asset->Name() : "") +
                           "] is not go or comp");
        return nullptr;
    }

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    Item InstantiatePrefab(const EngineRef& prefab);
    static uint64_t KeyOf(const Item& item);
};

template <class Copy>
template <class T>
T* TamskGameT<Copy>::PoolObject(const std::string& poolName,
                                engine::ObjectHandle parent) requires kIsLuaHost<Copy> {
    auto* mgr = GetMgr<TamskPoolMgrT<Copy>>();
    return mgr ? mgr->template spawnObject<T>(poolName, parent) : nullptr;
}

template <class Copy>
template <class T>
T* TamskGameT<Copy>::PoolObject(const std::string& poolName, engine::Vector3 position,
                                engine::Quaternion rotation,
                                engine::ObjectHandle parent) requires kIsLuaHost<Copy> {
    auto* mgr = GetMgr<TamskPoolMgrT<Copy>>();
    return mgr ? mgr->template spawnObject<T>(poolName, position, rotation, parent) : nullptr;
}

extern template class TamskPoolMgrT<LuaHostCopy>;
extern template class TamskPoolMgrT<StandAloneCopy>;

}  // namespace CasualGame::TamskGShared
