// Named references: lookup tables, the stand-alone reference asset's de-duplication and
// TamskReferObject's delivery operations.
#include "tamskg/refer.h"

#include <engine/engine.h>
#include <engine/log.h>
#include <engine/type_registry.h>

#include <algorithm>

namespace CasualGame::TamskGShared {

namespace detail {
// Provides named engine references: dictionary building, type registration, de-duplication, and
// delivery of a reference to a handler. TamskReferObject's delivery methods hand over a directly
// held reference at once and mark it loaded; an object flagged notRealRefer is passed over, or
// waited for in the asynchronous variant. In the dictionary the first record of a repeated key
// wins.
void RebuildReferDict(const std::vector<TamskReferCollectionData>& data,
                      std::unordered_map<std::string, EngineRef>& dict) {
    dict.clear();
    for (const auto& record : data) dict.emplace(record.key, record.sceneObject);
}
}  // namespace detail

template class TamskReferCollectionT<LuaHostCopy>;
template class TamskReferCollectionT<StandAloneCopy>;

// Ties type and field names to members for the engine's registries. Both collection variants
// register the same field under their own namespace prefix, and the two TamskReferSo classes
// differ in layout: one has "data", the other "list".
void RegisterReferTypes() {
    using engine::TypeRegistry;
    using Data = TamskReferCollectionData;
    TypeRegistry::RegisterRecord<Data>("CasualGame.TamskG.TamskReferCollectionData")
        .Field("key", &Data::key)
        .Field("sceneObject", &Data::sceneObject);
    TypeRegistry::Register<TamskReferCollectionT<LuaHostCopy>>(
        std::string(CopyNamespace<LuaHostCopy>()) + ".TamskReferCollection")
        .Field("data", &TamskReferCollectionT<LuaHostCopy>::data);
    TypeRegistry::Register<TamskReferCollectionT<StandAloneCopy>>(
        std::string(CopyNamespace<StandAloneCopy>()) + ".TamskReferCollection")
        .Field("data", &TamskReferCollectionT<StandAloneCopy>::data);
    using KeyedSo = lib_Vorlane::TamskG::TamskReferSo;
    assets::DataAssets::Register<KeyedSo>("CasualGame.lib_Vorlane.TamskG.TamskReferSo")
        .Field("data", &KeyedSo::data);
    using ListSo = Holvi::Refer::TamskReferSo;
    assets::DataAssets::Register<ListSo>("CasualGame.Holvi.Refer.TamskReferSo")
        .Field("list", &ListSo::list);
    using Object = Holvi::Refer::TamskReferObject;
    TypeRegistry::RegisterRecord<Object>("CasualGame.Holvi.Refer.TamskReferObject")
        .Field("name", &Object::name)
        .Field("assetBundleExtra", &Object::assetBundleExtra)
        .Field("assetBundlePath", &Object::assetBundlePath)
        .Field("guid", &Object::guid)
        .Field("notRealRefer", &Object::notRealRefer)
        .Field("_realRefer", &Object::_realRefer)
        .Field("_guidRefer", &Object::_guidRefer);
}

}  // namespace CasualGame::TamskGShared

namespace CasualGame::Holvi::Refer {

// Keeps the first occurrence of each reference in its original order. Empty references compare
// like the rest, so equal ones shrink to a single entry.
void TamskReferSo::OnValidate() {
    std::vector<EngineRef> distinct;
    for (const EngineRef& r : list)
        if (std::find(distinct.begin(), distinct.end(), r) == distinct.end()) distinct.push_back(r);
    list = std::move(distinct);
}

// With notRealRefer set, the handler is not called at all, so callers must not count on it.
// Otherwise it runs before this method returns and may receive null.
void TamskReferObject::InitRefer(const std::function<void(engine::EngineObject*)>& handler) {
    if (notRealRefer) return;
    isLoaded = true;
    if (handler) handler(_realRefer.Get());
}

void TamskReferObject::InitRefer(TamskG::TamskLoadingRefer& loadingRefer,
                                 const std::function<void(engine::EngineObject*)>& handler) {
    if (notRealRefer) return;
    // Both flags are set before the handler runs, so it already sees the reference as loaded.
    loadingRefer.loaded = true;
    isLoaded = true;
    if (handler) handler(_realRefer.Get());
}

// Hands over a new clone instead of the reference itself. If the reference is neither a scene
// object nor a template, the handler still runs, with an empty handle.
void TamskReferObject::InitReferAndGen(TamskG::TamskLoadingRefer& loadingRefer,
                                       const std::function<void(engine::ObjectHandle)>& handler) {
    if (notRealRefer) return;
    loadingRefer.loaded = true;
    isLoaded = true;
    engine::ObjectHandle clone;
    if (auto* object = _realRefer.As<engine::SceneObject>())
        clone = engine::Instantiate(object->Self());
    else if (auto* tmpl = _realRefer.As<assets::ObjectTemplate>())
        clone = tmpl->Instantiate();
    if (handler) handler(clone);
}

// The handler is taken by value because a coroutine can outlive the caller's argument. Even the
// direct path waits one frame, so it does not finish in the frame it started.
engine::Task<void> TamskReferObject::InitReferAsync(
    std::function<void(engine::EngineObject*)> handler) {
    if (!notRealRefer) {
        isLoaded = true;
        if (handler) handler(_realRefer.Get());
        co_await engine::NextFrame();
        co_return;
    }
    // Resets the flag and checks it once per frame until other code sets it; the handler is not
    // called on this path.
    isLoaded = false;
    while (!isLoaded) co_await engine::NextFrame();
}

// Adds as unsigned, where overflow wraps in a defined way. Empty strings add nothing, and the sum
// ignores order, so swapping name and guid gives the same hash.
int32_t TamskReferObject::GetHashCode() const {
    uint32_t h = 0;
    for (const std::string* s : {&name, &assetBundlePath, &guid})
        if (!s->empty()) h += static_cast<uint32_t>(std::hash<std::string>{}(*s));
    return static_cast<int32_t>(h);
}

void TamskReferObject::LogNotLoaded() const {
    engine::Log::Error("not loaded : " + name);
}

// Compares each entry with those already kept, so it needs just operator== and preserves order, at
// quadratic cost for long lists.
std::vector<TamskReferObject> DistinctReferences(const std::vector<TamskReferObject>& list) {
    std::vector<TamskReferObject> distinct;
    for (const auto& r : list)
        if (std::find(distinct.begin(), distinct.end(), r) == distinct.end()) distinct.push_back(r);
    return distinct;
}

}  // namespace CasualGame::Holvi::Refer
