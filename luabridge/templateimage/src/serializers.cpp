// The serializers: records captured from and applied to nodes and components.
#include "quillet/serializers.h"

#include <engine/scene_object.h>
#include <ui/rect_layout.h>

#include "quillet/prefab_image_error.h"
#include "quillet/utility.h"

namespace Quillet {
namespace {

// Captures state from nodes and components as JSON records and writes such records back. Each
// Deserialize parses its whole record through Read and finishes its own checks before the first
// write, so a refused record leaves the target as it was. NodeOf takes the target's object, or
// else the owner of its component, so either form of target works. The added-object serializer is
// the one that uses the original target, as the root of the path, and the object reference, as the
// node to place.
engine::SceneObject& NodeOf(const Target& t) {
    engine::SceneObject* node = t.object ? t.object : t.component ? &t.component->Owner() : nullptr;
    if (!node) throw PrefabImageError("image modification has no target");
    return *node;
}

// Turns the reader's "no record" for empty text into an error, so callers always get a value.
template <class T>
T Read(std::string_view data) {
    auto record = Utility::PrefabDeserialize<T>(data);
    if (!record) throw PrefabImageError("image modification has an empty record");
    return *record;
}

}  // namespace

// Records the whole current pose; the original target is not compared. All three members are
// vectors of one type, so swapping them here would compile and mix scale with rotation.
std::optional<std::string> TransformSerializer::Serialize(const Target&, const Target& cur) {
    const engine::Transform& t = NodeOf(cur).GetTransform();
    return Utility::PrefabSerialize(
        TransformInfo{t.LocalPosition(), t.LocalScale(), t.LocalEulerAngles()});
}

void TransformSerializer::Deserialize(const Target& target, std::string_view data,
                                      engine::ObjectHandle) {
    auto info = Read<TransformInfo>(data);
    engine::Transform& t = NodeOf(target).GetTransform();
    t.SetLocalPosition(info.localPos);
    t.SetLocalScale(info.localScale);
    t.SetLocalEulerAngles(info.localRot);
}

namespace {
// The component is preferred when it is a rectangle; otherwise the node is searched. A null
// component is fine, as dynamic_cast of null gives null.
ui::RectLayout* RectOf(const Target& t) {
    if (auto* rect = dynamic_cast<ui::RectLayout*>(t.component)) return rect;
    if (t.object) return t.object->GetComponent<ui::RectLayout>().Get();
    return nullptr;
}
}  // namespace

// Gives no text, rather than an error, for a target without a rectangle; Deserialize throws for
// the same target.
std::optional<std::string> RectTransformSerializer::Serialize(const Target&, const Target& cur) {
    ui::RectLayout* rect = RectOf(cur);
    if (!rect) return std::nullopt;
    const engine::Transform& t = rect->GetTransform();
    return Utility::PrefabSerialize(RectTransformInfo{
        rect->pivot, rect->OffsetMin(), rect->OffsetMax(), rect->anchorMin, rect->anchorMax,
        rect->AnchoredPosition3D(), t.LocalScale(), t.LocalEulerAngles()});
}

void RectTransformSerializer::Deserialize(const Target& target, std::string_view data,
                                          engine::ObjectHandle) {
    auto info = Read<RectTransformInfo>(data);
    ui::RectLayout* rect = RectOf(target);
    if (!rect) throw PrefabImageError("image modification's target has no UI rectangle");
    // The order of these writes matters. Pivot and anchors are plain fields while offsets and
    // position go through setters, so the offsets are applied against the old anchors, and the
    // anchored position comes after the final pivot and anchors.
    rect->pivot = info.pivot;
    rect->SetOffsetMin(info.offsetMin);
    rect->SetOffsetMax(info.offsetMax);
    rect->anchorMin = info.anchorMin;
    rect->anchorMax = info.anchorMax;
    rect->SetAnchoredPosition3D(info.anchor3D);
    engine::Transform& t = rect->GetTransform();
    t.SetLocalScale(info.localScale);
    t.SetLocalEulerAngles(info.localRot);
}

std::optional<std::string> SceneObjectSerializer::Serialize(const Target&, const Target& cur) {
    const engine::SceneObject& o = NodeOf(cur);
    return Utility::PrefabSerialize(SceneObjectInfo{o.Name(), o.Tag(), o.Layer(), o.ActiveSelf()});
}

void SceneObjectSerializer::Deserialize(const Target& target, std::string_view data,
                                        engine::ObjectHandle) {
    auto info = Read<SceneObjectInfo>(data);
    // Tested before any setter runs, so a record with layer 99 does not leave the node half
    // renamed.
    if (info.layer < 0 || info.layer >= engine::kLayerCount)
        throw PrefabImageError("image record has layer " + std::to_string(info.layer) +
                               " outside 0-31");
    engine::SceneObject& o = NodeOf(target);
    o.SetName(info.name);
    o.SetTag(info.tag);
    o.SetLayer(info.layer);
    // Comes last because deactivating can run OnDisabled callbacks, which then see the new name,
    // tag and layer.
    o.SetActive(info.activeSelf);
}

std::optional<std::string> DefaultBehaviourSerializer::Serialize(const Target&, const Target& cur) {
    if (cur.category != Kind::Component || !cur.component) return std::nullopt;
    return Utility::PrefabSerialize(DefaultInfo{cur.component->Enabled()});
}

// The record is parsed even when the target is not a component, so bad text still throws; a good
// one then changes nothing.
void DefaultBehaviourSerializer::Deserialize(const Target& target, std::string_view data,
                                             engine::ObjectHandle) {
    auto info = Read<DefaultInfo>(data);
    if (target.category == Kind::Component && target.component)
        target.component->SetEnabled(info.enabled);
}

// The path runs from the original target to the added node: position 0 below child 1 gives [1,0].
// A node that is the original itself gives null, which Deserialize refuses as no place, and one
// outside it throws.
std::optional<std::string> AddGOSerializer::Serialize(const Target& ori, const Target& cur) {
    const engine::SceneObject& added = NodeOf(cur);
    const engine::Transform& t = added.GetTransform();
    return Utility::PrefabSerialize(AddGOInfo{Utility::GetAddressWithRoot(NodeOf(ori), added),
                                              t.LocalPosition(), t.LocalScale(),
                                              t.LocalEulerAngles()});
}

void AddGOSerializer::Deserialize(const Target& target, std::string_view data,
                                  engine::ObjectHandle objectReference) {
    auto info = Read<AddGOInfo>(data);
    engine::SceneObject* added = objectReference.Get();
    if (!added) throw PrefabImageError("image modification adds no scene object");
    if (!info.siblings || info.siblings->empty())
        throw PrefabImageError("image modification gives no place for the added object");
    // Works as in Restore: [1,0] leads to child 1 of the target with position 0, and [0] keeps the
    // target itself as parent.
    engine::SceneObject& parent = Utility::GetChildBySibling(NodeOf(target), info.siblings, 1);
    // Tested before SetParent, so a placement that would close a loop in the hierarchy is refused
    // with the tree unchanged.
    if (parent.IsChildOf(*added))
        throw PrefabImageError("image modification would put an object below itself");
    added->SetParent(parent.Self(), true);
    added->SetSiblingIndex(info.siblings->back());
    // Local values are relative to the parent, so they are written once the new parent is in
    // place.
    engine::Transform& t = added->GetTransform();
    t.SetLocalPosition(info.localPos);
    t.SetLocalScale(info.localScale);
    t.SetLocalEulerAngles(info.localRot);
}

}  // namespace Quillet
