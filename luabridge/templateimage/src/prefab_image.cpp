// Restore: instantiate each image's template, place it, apply its modifications.
#include "quillet/prefab_image.h"

#include <engine/scene.h>
#include <engine/type_registry.h>

#include "quillet/prefab_image_define.h"
#include "quillet/prefab_image_error.h"
#include "quillet/utility.h"

namespace Quillet {
namespace {

// Rebuilds template instances below the component's owner from the stored images. For each image
// in list order, Restore finds the place from the owner, instantiates the template there, then
// runs through the modifications, whose addresses count from the new instance. PrefabImageDefine
// picks a serializer, which writes the record onto the target. An empty address text, which the
// JSON reader reports as no record, is an error here. Nothing is rolled back on an exception, so
// instances made before it stay.
Address ReadAddress(const std::string& text) {
    auto address = Utility::PrefabDeserialize<Address>(text);
    if (!address) throw PrefabImageError("image address is empty");
    return *address;
}

}  // namespace

// Keeps no note of earlier runs, so a second call builds a second set of instances.
void PrefabImage::Restore() {
    if (Images.empty()) return;
    // Copied: a modification may change this component's own list through a script.
    const std::vector<Image> images = Images;
    for (const Image& image : images) {
        if (!image.prefab) throw PrefabImageError("image has no object template");
        Address place = ReadAddress(image.address);
        if (!place.sibling || place.sibling->empty())
            throw PrefabImageError("image address gives no place for the instance");
        // The last index is the position among siblings and the rest lead to the parent: {2, 0}
        // means child 2 of the owner, position 0. The parent is found before instantiating, so a
        // bad address leaves no stray instance.
        engine::SceneObject& parent = Utility::GetChildBySibling(Owner(), place.sibling, 1);
        engine::ObjectHandle instance = engine::Instantiate(image.prefab);
        instance->SetParent(parent.Self(), true);
        // Must follow SetParent, as the index counts among the new parent's children.
        instance->SetSiblingIndex(place.sibling->back());
        if (!image.properties) continue;

        for (const PropertyModification& mod : *image.properties) {
            // Read before the kind is looked at, so even a skipped modification needs a valid
            // address.
            Address address = ReadAddress(mod.address);
            PrefabImageDefine::ISerializable* serializer = nullptr;
            Target target;
            switch (mod.modType) {
                case EModification::Property: {
                    engine::SceneObject& node =
                        Utility::GetChildBySibling(instance.Checked(), address.sibling, 0);
                    const Kind* kind = PrefabImageDefine::GetTypeByName(address.type);
                    if (!kind)
                        throw PrefabImageError("image names an unknown type \"" + address.type +
                                               "\"");
                    target.category = kind->category;
                    target.object = &node;
                    if (kind->category == Kind::Component) {
                        engine::ComponentHandle c = node.GetComponent(kind->name);
                        if (!c)
                            throw PrefabImageError("\"" + node.Name() + "\" has no component \"" +
                                                   kind->name + "\"");
                        target.component = c.Get();
                    }
                    serializer = PrefabImageDefine::GetPrefabSerializer(target);
                    break;
                }
                // The target is the instance root whatever the address says; the record's own
                // siblings place the added object.
                case EModification::AddSceneObject:
                    serializer = PrefabImageDefine::AddGOType();
                    target.category = Kind::SceneObject;
                    target.object = instance.Get();
                    break;
                default:
                    continue;
            }
            if (!serializer) continue;
            serializer->Deserialize(target, mod.serialization, mod.objectReference);
            // Applying a record can run scripts that destroy the instance, and the next
            // modification would start from it.
            if (!instance) throw PrefabImageError("the instance was destroyed while restoring");
        }
    }
}

void PrefabImage::RegisterType() {
    engine::TypeRegistry::Register<PrefabImage>("Quillet.PrefabImage")
        .Field("Members", &PrefabImage::Members)
        .Field("PrefabImageCache", &PrefabImage::PrefabImageCache);
}

}  // namespace Quillet
