// JSON descriptions of scenes and object templates: objects, children, components by registered
// type name with their field values, and references between objects of one description.
//
//   {
//     "objects": [                       // root objects; a template has exactly one
//       {
//         "id": "player",                // optional, unique within the description
//         "name": "Player",              // default "Object"
//         "active": true,                // default true
//         "tag": "Player", "layer": 0,   // defaults "Untagged", 0 (0 to 31)
//         "position": [0, 1, 0],         // local placement: default [0,0,0]
//         "rotation": [0, 0, 0, 1],      // quaternion x, y, z, w; default identity
//         "scale": [1, 1, 1],            // default [1,1,1]
//         "components": [
//           { "type": "Mover",           // a registered component type name
//             "enabled": true,           // default true
//             "fields": { "speed": 2.5, "target": { "ref": "goal" },
//                         "body": { "ref": "goal", "component": "Body" } } }
//         ],
//         "children": [ { "id": "goal", "name": "Goal" } ]
//       }
//     ]
//   }
//
// Field values are set by name through the component type's field descriptions: JSON booleans,
// numbers and strings for plain fields, arrays for vectors, colours and lists, and {"ref": id}
// (optionally with "component": type name) for a reference to an object or to a component of an
// object of the same description. A field that holds any engine object takes either form, or
// {"asset": name} for an asset of the loaded bundles.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "assets/bundle_format.h"

namespace assets {

inline constexpr std::size_t kMaxDescriptionDepth = 64;
inline constexpr std::size_t kMaxDescriptionObjects = 100000;

struct ComponentDesc {
    std::string type;
    bool enabled = true;
    nlohmann::json fields = nlohmann::json::object();
};

struct ObjectDesc {
    std::string id;
    std::string name = "Object";
    bool active = true;
    std::string tag = "Untagged";
    int layer = 0;
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 4> rotation{0, 0, 0, 1};
    std::array<float, 3> scale{1, 1, 1};
    std::vector<ComponentDesc> components;
    std::vector<ObjectDesc> children;
};

struct Description {
    std::vector<ObjectDesc> roots;
    std::size_t object_count = 0;
};

// A field value that refers to another object.
struct RefDesc {
    std::string id;
    std::string component;  // empty: the object itself
};
// True, with out filled, when the value is a reference ({"ref": ...}).
bool ReadRef(const nlohmann::json& value, RefDesc& out);

// Parses and checks a description: shape, unique ids, every reference pointing at an id of the
// same description, nesting within kMaxDescriptionDepth. A template (kind Template) must have
// exactly one root. Raises DescriptionError naming the problem.
Description ParseDescription(std::span<const std::uint8_t> json, AssetKind kind);

}  // namespace assets
