// Kinds by name, the kind-to-serializer table and the serializer instances.
#include "quillet/prefab_image_define.h"

#include <map>
#include <memory>
#include <unordered_map>

#include "quillet/serializers.h"

namespace Quillet {
namespace {

// The UI rectangle transform's registered type name.
constexpr const char* kRectTransformName = "RectTransform";

// Resolves names to kinds, and kinds or targets to shared serializers. Both maps live in one state
// object: names holds a kind or a remembered miss per name, serializers owns one instance per type
// index, made on first request. A component that implements ISerializable itself is used before
// the table is consulted. Pointers taken from the maps stay valid until DisposePrefabSerializer
// clears them.
struct DefineState {
    std::unordered_map<std::type_index, std::unique_ptr<PrefabImageDefine::ISerializable>>
        serializers;
    std::map<std::string, std::optional<Kind>, std::less<>> names;
};

// Built on first call, so it is ready even when used during static initialisation.
DefineState& State() {
    static DefineState s;
    return s;
}

}  // namespace

const Kind& PrefabImageDefine::SceneObjectType() {
    static const Kind kind{Kind::SceneObject, kSceneObjectName, nullptr};
    return kind;
}

const Kind& PrefabImageDefine::TransformType() {
    static const Kind kind{Kind::Transform, kTransformName, nullptr};
    return kind;
}

// The two built-in names are tested before the registry, so a registered type of the same name is
// not reached. Map nodes do not move, so a returned pointer survives later lookups.
const Kind* PrefabImageDefine::GetTypeByName(std::string_view name) {
    auto& names = State().names;
    auto it = names.find(name);
    if (it == names.end()) {
        std::optional<Kind> kind;
        if (name == kSceneObjectName)
            kind = SceneObjectType();
        else if (name == kTransformName)
            kind = TransformType();
        else if (const engine::TypeInfo* info = engine::TypeRegistry::Find(name))
            kind = Kind{Kind::Component, info->name, info};
        // Misses are stored too: a type registered after its name was looked up stays unknown
        // until the caches are disposed.
        it = names.emplace(std::string(name), kind).first;
    }
    return it->second ? &*it->second : nullptr;
}

PrefabImageDefine::ISerializable* PrefabImageDefine::GetPrefabSerializer(const Target& target) {
    if (target.category == Kind::Component && target.component) {
        if (auto* own = dynamic_cast<ISerializable*>(target.component)) return own;
        const engine::TypeInfo& info = target.component->Type();
        return GetPrefabSerializer(Kind{Kind::Component, info.name, &info});
    }
    // A Component target without a component also ends here and gets the scene object serializer.
    return GetPrefabSerializer(target.category == Kind::Transform ? TransformType()
                                                                  : SceneObjectType());
}

PrefabImageDefine::ISerializable* PrefabImageDefine::GetPrefabSerializer(const Kind& type) {
    // Exact kinds only: a derived kind does not match its base.
    if (type == TransformType()) return GetPrefabSerializerByType<TransformSerializer>();
    if (type == SceneObjectType()) return GetPrefabSerializerByType<SceneObjectSerializer>();
    // The null test on type.type matters: when RectTransform is not registered, Find gives null,
    // and a kind without type info would otherwise match it.
    if (type.category == Kind::Component && type.type &&
        type.type == engine::TypeRegistry::Find(kRectTransformName))
        return GetPrefabSerializerByType<RectTransformSerializer>();
    return DefaultBehaviourType();
}

PrefabImageDefine::ISerializable* PrefabImageDefine::DefaultBehaviourType() {
    return GetPrefabSerializerByType<DefaultBehaviourSerializer>();
}

PrefabImageDefine::ISerializable* PrefabImageDefine::AddGOType() {
    return GetPrefabSerializerByType<AddGOSerializer>();
}

// Destroys the serializers and kinds, so pointers obtained earlier must not be used afterwards.
void PrefabImageDefine::DisposePrefabSerializer() {
    State().serializers.clear();
    State().names.clear();
}

// The map takes ownership of what make returns; make is not called again for a kind already
// stored.
PrefabImageDefine::ISerializable* PrefabImageDefine::Cached(std::type_index kind,
                                                            ISerializable* (*make)()) {
    auto& cache = State().serializers;
    auto it = cache.find(kind);
    if (it == cache.end()) it = cache.emplace(kind, std::unique_ptr<ISerializable>(make())).first;
    return it->second.get();
}

}  // namespace Quillet
