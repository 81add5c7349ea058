// PrefabImageDefine: the kinds an image names (registered component types, plus "SceneObject"
// for a node and "Transform" for its transform), the serializer of each kind, and the
// serializers' interface. Caches are rebuilt on demand after DisposePrefabSerializer. Main
// thread only.
#pragma once

#include <engine/component.h>
#include <engine/scene_object.h>
#include <engine/type_registry.h>

#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

namespace Quillet {

// A kind an address names.
struct Kind {
    enum Category { SceneObject, Transform, Component };
    Category category = Component;
    std::string name;
    const engine::TypeInfo* type = nullptr;  // Component only
    friend bool operator==(const Kind& a, const Kind& b) {
        return a.category == b.category && a.name == b.name;
    }
};

// What a serializer works on: a node (its scene object or its transform) or a component.
struct Target {
    Kind::Category category = Kind::SceneObject;
    engine::SceneObject* object = nullptr;
    engine::Component* component = nullptr;
};

class PrefabImageDefine {
public:
    static constexpr const char* kSceneObjectName = "SceneObject";
    static constexpr const char* kTransformName = "Transform";

    class ISerializable {
    public:
        virtual ~ISerializable() = default;
        // The record of curObject as JSON, or none.
        virtual std::optional<std::string> Serialize(const Target& oriObject,
                                                     const Target& curObject) = 0;
        // Applies the record to target. Throws PrefabImageError for a record of another kind.
        virtual void Deserialize(const Target& target, std::string_view data,
                                 engine::ObjectHandle objectReference) = 0;
    };

    static const Kind& SceneObjectType();
    static const Kind& TransformType();
    // Looked up once per name and cached, a failed lookup too.
    static const Kind* GetTypeByName(std::string_view name);
    // A component that is itself ISerializable, else the serializer of the target's kind.
    static ISerializable* GetPrefabSerializer(const Target& target);
    // The serializer registered for exactly this kind, else the default one.
    static ISerializable* GetPrefabSerializer(const Kind& type);
    // The cached instance of serializer S, made on first request (none for a type that is not
    // a serializer).
    template <class S>
    static ISerializable* GetPrefabSerializerByType() {
        if constexpr (std::is_base_of_v<ISerializable, S>)
            return Cached(typeid(S), [] { return static_cast<ISerializable*>(new S()); });
        else
            return Cached(typeid(S), [] { return static_cast<ISerializable*>(nullptr); });
    }
    static ISerializable* DefaultBehaviourType();
    static ISerializable* AddGOType();
    static void DisposePrefabSerializer();

private:
    static ISerializable* Cached(std::type_index kind, ISerializable* (*make)());
};

}  // namespace Quillet
