// The serializers' records and the JSON address of a node inside an instance. Records are JSON
// objects with one member per field, in field order; vectors are objects of "x", "y" ("z").
#pragma once

#include <engine/math.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Quillet {

// Child indices from a root down to a node, and the type name of the component kind addressed
// there ("SceneObject" for the node itself, "Transform" for its transform).
struct Address {
    std::optional<std::vector<int32_t>> sibling;
    std::string type;
};

struct TransformInfo {
    engine::Vector3 localPos{};
    engine::Vector3 localScale{1, 1, 1};
    engine::Vector3 localRot{};
};

struct RectTransformInfo {
    engine::Vector2 pivot{0.5f, 0.5f};
    engine::Vector2 offsetMin{};
    engine::Vector2 offsetMax{};
    engine::Vector2 anchorMin{0.5f, 0.5f};
    engine::Vector2 anchorMax{0.5f, 0.5f};
    engine::Vector3 anchor3D{};
    engine::Vector3 localScale{1, 1, 1};
    engine::Vector3 localRot{};
};

struct SceneObjectInfo {
    std::string name;
    std::string tag;
    int32_t layer = 0;
    bool activeSelf = true;
};

struct DefaultInfo {
    bool enabled = true;
};

struct AddGOInfo {
    std::optional<std::vector<int32_t>> siblings;
    engine::Vector3 localPos{};
    engine::Vector3 localScale{1, 1, 1};
    engine::Vector3 localRot{};
};

}  // namespace Quillet
