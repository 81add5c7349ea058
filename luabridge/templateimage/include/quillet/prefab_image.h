// PrefabImage: a component holding object-template instances placed under its object, with the
// changes made to each; Restore instantiates them again and applies the changes. Image records
// are outside data: bad JSON, unknown type names and bad addresses end Restore with a
// PrefabImageError (what was made before stays). Main thread only.
#pragma once

#include <engine/component.h>
#include <engine/handle.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Quillet {

class PrefabImage : public engine::Component {
public:
    enum class EModification : int32_t {
        Property = 0,
        AddSceneObject = 1,
        AddComponent = 2,
        RemoveComponent = 3,
    };

    struct PropertyModification {
        EModification modType = EModification::Property;
        std::string address;                   // JSON Address inside the instance
        engine::ObjectHandle objectReference;  // an added scene object
        std::string serialization;             // the serializer's JSON record
    };

    struct Image {
        engine::ObjectHandle prefab;  // the object template
        std::string address;          // JSON Address below the image's own object
        std::optional<std::vector<PropertyModification>> properties;
    };

    std::vector<engine::ObjectHandle> Members;
    engine::ObjectHandle PrefabImageCache;
    std::vector<Image> Images;

    // Rebuilds every image, in list order. Calling it twice builds everything twice.
    void Restore();

    // Registers the component type ("Quillet.PrefabImage") and its object fields.
    static void RegisterType();
};

}  // namespace Quillet
