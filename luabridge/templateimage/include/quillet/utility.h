// Utility: JSON text of the image records, and addresses of nodes below a root.
#pragma once

#include <engine/scene_object.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillet/records.h"

namespace Quillet {

class Utility {
public:
    // One overload per record.
    static std::string PrefabSerialize(const Address& obj);
    static std::string PrefabSerialize(const TransformInfo& obj);
    static std::string PrefabSerialize(const RectTransformInfo& obj);
    static std::string PrefabSerialize(const SceneObjectInfo& obj);
    static std::string PrefabSerialize(const DefaultInfo& obj);
    static std::string PrefabSerialize(const AddGOInfo& obj);

    // The record read from JSON; none for an empty text. Throws PrefabImageError for bad JSON or
    // a record of another kind (a member missing or of the wrong type).
    template <class T>
    static std::optional<T> PrefabDeserialize(std::string_view data);

    template <class T>
    static std::unique_ptr<T> CreateInstance() {
        return std::make_unique<T>();
    }

    // Child indices leading from root to target, first index first; none when target is root.
    // Throws PrefabImageError when target is not below root.
    static std::optional<std::vector<int32_t>> GetAddressWithRoot(
        const engine::SceneObject& root, const engine::SceneObject& target);
    // The node reached from root along siblings without their final `last` indices; root itself
    // without siblings. Throws PrefabImageError for an index with no child.
    static engine::SceneObject& GetChildBySibling(
        engine::SceneObject& root, const std::optional<std::vector<int32_t>>& siblings, int last);
};

}  // namespace Quillet

namespace Quillet {
template <>
std::optional<Address> Utility::PrefabDeserialize<Address>(std::string_view data);
template <>
std::optional<TransformInfo> Utility::PrefabDeserialize<TransformInfo>(std::string_view data);
template <>
std::optional<RectTransformInfo> Utility::PrefabDeserialize<RectTransformInfo>(
    std::string_view data);
template <>
std::optional<SceneObjectInfo> Utility::PrefabDeserialize<SceneObjectInfo>(std::string_view data);
template <>
std::optional<DefaultInfo> Utility::PrefabDeserialize<DefaultInfo>(std::string_view data);
template <>
std::optional<AddGOInfo> Utility::PrefabDeserialize<AddGOInfo>(std::string_view data);
}  // namespace Quillet
