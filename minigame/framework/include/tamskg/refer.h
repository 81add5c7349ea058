// Named references to engine objects: the keyed collection component TamskReferCollection, the
// pool reference assets (keyed in the Lua-host copy, a plain list in the stand-alone copy), the
// stand-alone copy's single-asset reference TamskReferObject and the Lua-host copy's value box
// ObjWrap<T>. Main thread only.
#pragma once

#include <assets/asset.h>
#include <engine/asset_object.h>
#include <engine/component.h>
#include <engine/engine_ref.h>
#include <engine/handle.h>
#include <engine/scene.h>
#include <engine/task.h>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "tamskg/copies.h"

namespace CasualGame::TamskGShared {

// A reference to any engine object (see engine/engine_ref.h).
using EngineRef = engine::EngineRef;

struct TamskReferCollectionData {
    std::string key;
    EngineRef sceneObject;
};

// Orders records by key, code unit by code unit.
struct TamskReferCollectionDataComparer {
    int Compare(const TamskReferCollectionData& x, const TamskReferCollectionData& y) const {
        return x.key.compare(y.key) < 0 ? -1 : (x.key == y.key ? 0 : 1);
    }
    bool operator()(const TamskReferCollectionData& x, const TamskReferCollectionData& y) const {
        return x.key < y.key;
    }
};

namespace detail {
// The first record of a key wins; a null object is entered as null.
void RebuildReferDict(const std::vector<TamskReferCollectionData>& data,
                      std::unordered_map<std::string, EngineRef>& dict);
}  // namespace detail

// Keyed references set in the editor; the lookup table is rebuilt after every load.
template <class Copy>
class TamskReferCollectionT : public engine::Component, public engine::SerializationHooks {
public:
    std::vector<TamskReferCollectionData> data;
    std::unordered_map<std::string, EngineRef> dict;

    virtual void OnBeforeSerialize() {}
    virtual void OnAfterDeserialize() { detail::RebuildReferDict(data, dict); }
    void OnBeforeStore() override { OnBeforeSerialize(); }
    void OnAfterLoad() override { OnAfterDeserialize(); }

    // The object under the key, or nullptr.
    engine::EngineObject* Get(const std::string& key) const requires kIsLuaHost<Copy> {
        return Lookup(key);
    }
    engine::EngineObject* GetObject(const std::string& key) const requires(!kIsLuaHost<Copy>) {
        return Lookup(key);
    }
    // The object under the key when it is a T, else nullptr.
    template <class T>
    T* Get(const std::string& key) const {
        return dynamic_cast<T*>(Lookup(key));
    }

private:
    engine::EngineObject* Lookup(const std::string& key) const {
        auto it = dict.find(key);
        return it == dict.end() ? nullptr : it->second.Get();
    }
};

extern template class TamskReferCollectionT<LuaHostCopy>;
extern template class TamskReferCollectionT<StandAloneCopy>;

// Registers the collection components and reference assets of both copies.
void RegisterReferTypes();

}  // namespace CasualGame::TamskGShared

namespace CasualGame::lib_Vorlane::TamskG {

using TamskReferCollectionData = ::CasualGame::TamskGShared::TamskReferCollectionData;
using TamskReferCollectionDataComparer =
    ::CasualGame::TamskGShared::TamskReferCollectionDataComparer;
using TamskReferCollection =
    ::CasualGame::TamskGShared::TamskReferCollectionT<::CasualGame::TamskGShared::LuaHostCopy>;

// Pool templates by key. Its table stays empty until OnAfterDeserialize is called.
class TamskReferSo : public assets::DataAsset {
public:
    std::vector<TamskReferCollectionData> data;
    std::unordered_map<std::string, ::CasualGame::TamskGShared::EngineRef> dict;

    void OnBeforeSerialize() {}
    void OnAfterDeserialize() { ::CasualGame::TamskGShared::detail::RebuildReferDict(data, dict); }
    engine::EngineObject* Get(const std::string& key) const {
        auto it = dict.find(key);
        return it == dict.end() ? nullptr : it->second.Get();
    }
    template <class T>
    T* Get(const std::string& key) const {
        return dynamic_cast<T*>(Get(key));
    }
};

}  // namespace CasualGame::lib_Vorlane::TamskG

namespace CasualGame::lib_Vorlane {

// A value passed to Lua through one kept box.
class IObjWrap {
public:
    virtual ~IObjWrap() = default;
    virtual std::any GetObj() const = 0;
    virtual void SetObj(std::any obj) = 0;
};

template <class T>
class ObjWrap : public IObjWrap {
public:
    T obj{};
    std::any GetObj() const override { return obj; }
    // obj must hold a T (std::bad_any_cast otherwise, the box unchanged).
    void SetObj(std::any o) override { obj = std::any_cast<T>(std::move(o)); }
};

}  // namespace CasualGame::lib_Vorlane

namespace CasualGame::Holvi::TamskG {

using TamskReferCollectionData = ::CasualGame::TamskGShared::TamskReferCollectionData;
using TamskReferCollectionDataComparer =
    ::CasualGame::TamskGShared::TamskReferCollectionDataComparer;
using TamskReferCollection =
    ::CasualGame::TamskGShared::TamskReferCollectionT<::CasualGame::TamskGShared::StandAloneCopy>;

// A token of one awaited object; whoever delivers it sets loaded.
class TamskLoadingRefer {
public:
    bool loaded = false;
};

}  // namespace CasualGame::Holvi::TamskG

namespace CasualGame::Holvi::Refer {

using ::CasualGame::TamskGShared::EngineRef;

// Pool templates as a plain list (pool name = object name).
class TamskReferSo : public assets::DataAsset {
public:
    std::vector<EngineRef> list;
    // Editor validation: repeats removed, first occurrences kept in order.
    void OnValidate();
    // Declared by the editor tooling; adds nothing.
    void Add(engine::ObjectHandle /*go*/) {}
};

// A reference to one asset with a loaded flag.
class TamskReferObject {
public:
    std::string name;
    std::string assetBundleExtra;
    std::string assetBundlePath;
    std::string guid;
    bool notRealRefer = false;
    EngineRef _realRefer;
    EngineRef _guidRefer;
    bool isLoaded = false;

    const EngineRef& Refer() const { return _realRefer; }
    void Refer(EngineRef value) { _realRefer = std::move(value); }

    void InitRefer(const std::function<void(engine::EngineObject*)>& handler = nullptr);
    void InitRefer(TamskG::TamskLoadingRefer& loadingRefer,
                   const std::function<void(engine::EngineObject*)>& handler);
    // Clones the referenced template (a scene object or an object-template asset) and hands the
    // clone over; the clone is made without a handler too.
    void InitReferAndGen(TamskG::TamskLoadingRefer& loadingRefer,
                         const std::function<void(engine::ObjectHandle)>& handler);
    // A frame routine: delivers at once, or (not real) waits until someone sets isLoaded. The
    // reference must outlive the routine.
    engine::Task<void> InitReferAsync(std::function<void(engine::EngineObject*)> handler);
    // The referenced object as a T (a scene object's T component), or nullptr with the error
    // "not loaded : <name>" when nothing is referenced.
    template <class T>
    T* GetRefer() {
        if (!_realRefer) InitRefer();
        engine::EngineObject* o = _realRefer.Get();
        if (!o) {
            LogNotLoaded();
            return nullptr;
        }
        if constexpr (std::is_base_of_v<engine::Component, T>)
            if (auto* so = dynamic_cast<engine::SceneObject*>(o))
                return so->GetComponent<T>().Get();
        return dynamic_cast<T*>(o);
    }

    // Equal name, bundle path and guid.
    friend bool operator==(const TamskReferObject& a, const TamskReferObject& b) {
        return a.name == b.name && a.assetBundlePath == b.assetBundlePath && a.guid == b.guid;
    }
    int32_t GetHashCode() const;

private:
    void LogNotLoaded() const;
};

// Repeats removed (equal references), first occurrences kept in order.
std::vector<TamskReferObject> DistinctReferences(const std::vector<TamskReferObject>& list);

}  // namespace CasualGame::Holvi::Refer

template <>
struct std::hash<CasualGame::Holvi::Refer::TamskReferObject> {
    size_t operator()(const CasualGame::Holvi::Refer::TamskReferObject& r) const {
        return static_cast<size_t>(static_cast<uint32_t>(r.GetHashCode()));
    }
};
