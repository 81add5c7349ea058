// The five serializers: transform, UI rectangle transform, scene object, any other component
// (its enabled flag) and scene objects added into an instance.
#pragma once

#include "quillet/prefab_image_define.h"

namespace Quillet {

class TransformSerializer : public PrefabImageDefine::ISerializable {
public:
    std::optional<std::string> Serialize(const Target& oriObject, const Target& curObject) override;
    // Local position, local scale, local Euler angles.
    void Deserialize(const Target& target, std::string_view data,
                     engine::ObjectHandle objectReference) override;
};

class RectTransformSerializer : public PrefabImageDefine::ISerializable {
public:
    // None when curObject is no UI rectangle transform.
    std::optional<std::string> Serialize(const Target& oriObject, const Target& curObject) override;
    // Pivot, lower-left offset, upper-right offset, lower-left anchor, upper-right anchor,
    // anchored 3D position, local scale, local Euler angles, in that order.
    void Deserialize(const Target& target, std::string_view data,
                     engine::ObjectHandle objectReference) override;
};

class SceneObjectSerializer : public PrefabImageDefine::ISerializable {
public:
    std::optional<std::string> Serialize(const Target& oriObject, const Target& curObject) override;
    // Name, tag, layer, then the own active flag.
    void Deserialize(const Target& target, std::string_view data,
                     engine::ObjectHandle objectReference) override;
};

class DefaultBehaviourSerializer : public PrefabImageDefine::ISerializable {
public:
    // None when curObject is no component.
    std::optional<std::string> Serialize(const Target& oriObject, const Target& curObject) override;
    // The enabled flag of a component target; other targets are left as they are.
    void Deserialize(const Target& target, std::string_view data,
                     engine::ObjectHandle objectReference) override;
};

class AddGOSerializer : public PrefabImageDefine::ISerializable {
public:
    // siblings: the address of curObject below oriObject; the pose of curObject.
    std::optional<std::string> Serialize(const Target& oriObject, const Target& curObject) override;
    // Attaches objectReference under the node of all but the last sibling index (world placement
    // kept), at the last index, then sets its local pose.
    void Deserialize(const Target& target, std::string_view data,
                     engine::ObjectHandle objectReference) override;
};

}  // namespace Quillet
