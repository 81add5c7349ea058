// Record JSON and node addresses.
#include "quillet/utility.h"

#include <algorithm>

#include "json_fields.h"

namespace Quillet {
namespace {

using detail::Json;

// Converts records to and from JSON text, and nodes to and from paths of child indices. Each
// PrefabDeserialize answers empty text with no record, lets Parse admit nothing but a JSON object,
// and fills the record through the strict readers. PrefabSerialize writes the same keys, so a key
// must be changed on both sides. GetAddressWithRoot climbs from target to root and
// GetChildBySibling walks back down, undoing it when last is 0 and the tree has not changed.
Json Parse(std::string_view data) {
    // The final false makes the parser return a discarded value instead of throwing its own
    // exception, so callers see PrefabImageError for bad text.
    Json j = Json::parse(data.begin(), data.end(), nullptr, false);
    if (j.is_discarded()) throw PrefabImageError("image record is not valid JSON");
    if (!j.is_object()) throw PrefabImageError("image record is not a JSON object");
    return j;
}

}  // namespace

// Members appear in the order they are set, since the JSON type keeps insertion order. Sibling {2,
// 0} with type Transform gives {"sibling":[2,0],"type":"Transform"}; an absent sibling is written
// as null.
std::string Utility::PrefabSerialize(const Address& obj) {
    Json j = Json::object();
    j["sibling"] = detail::WriteIntArray(obj.sibling);
    j["type"] = obj.type;
    return j.dump();
}

std::string Utility::PrefabSerialize(const TransformInfo& obj) {
    Json j = Json::object();
    j["localPos"] = detail::WriteVector3(obj.localPos);
    j["localScale"] = detail::WriteVector3(obj.localScale);
    j["localRot"] = detail::WriteVector3(obj.localRot);
    return j.dump();
}

std::string Utility::PrefabSerialize(const RectTransformInfo& obj) {
    Json j = Json::object();
    j["pivot"] = detail::WriteVector2(obj.pivot);
    j["offsetMin"] = detail::WriteVector2(obj.offsetMin);
    j["offsetMax"] = detail::WriteVector2(obj.offsetMax);
    j["anchorMin"] = detail::WriteVector2(obj.anchorMin);
    j["anchorMax"] = detail::WriteVector2(obj.anchorMax);
    j["anchor3D"] = detail::WriteVector3(obj.anchor3D);
    j["localScale"] = detail::WriteVector3(obj.localScale);
    j["localRot"] = detail::WriteVector3(obj.localRot);
    return j.dump();
}

// Name and tag must be valid UTF-8, as dump throws the JSON library's own error otherwise.
std::string Utility::PrefabSerialize(const SceneObjectInfo& obj) {
    Json j = Json::object();
    j["name"] = obj.name;
    j["tag"] = obj.tag;
    j["layer"] = obj.layer;
    j["activeSelf"] = obj.activeSelf;
    return j.dump();
}

std::string Utility::PrefabSerialize(const DefaultInfo& obj) {
    Json j = Json::object();
    j["enabled"] = obj.enabled;
    return j.dump();
}

// The key is "siblings" here but "sibling" in Address. A missing array reads as absent without an
// error, so a mix-up would surface later, as a wrong node or a missing place.
std::string Utility::PrefabSerialize(const AddGOInfo& obj) {
    Json j = Json::object();
    j["siblings"] = detail::WriteIntArray(obj.siblings);
    j["localPos"] = detail::WriteVector3(obj.localPos);
    j["localScale"] = detail::WriteVector3(obj.localScale);
    j["localRot"] = detail::WriteVector3(obj.localRot);
    return j.dump();
}

template <>
std::optional<Address> Utility::PrefabDeserialize<Address>(std::string_view data) {
    if (data.empty()) return std::nullopt;
    Json j = Parse(data);
    Address a;
    // May be missing or null, which means the starting node itself, whereas type is required.
    a.sibling = detail::ReadIntArray(j, "sibling");
    a.type = detail::ReadString(j, "type");
    return a;
}

template <>
std::optional<TransformInfo> Utility::PrefabDeserialize<TransformInfo>(std::string_view data) {
    if (data.empty()) return std::nullopt;
    Json j = Parse(data);
    // Braced initialisers fill members by position, so this order must match the struct's; the
    // equal types would hide a swap.
    return TransformInfo{detail::ReadVector3(j, "localPos"), detail::ReadVector3(j, "localScale"),
                         detail::ReadVector3(j, "localRot")};
}

template <>
std::optional<RectTransformInfo> Utility::PrefabDeserialize<RectTransformInfo>(
    std::string_view data) {
    if (data.empty()) return std::nullopt;
    Json j = Parse(data);
    // Five two-part vectors come first, then three three-part ones, again matched by position.
    return RectTransformInfo{
        detail::ReadVector2(j, "pivot"),      detail::ReadVector2(j, "offsetMin"),
        detail::ReadVector2(j, "offsetMax"),  detail::ReadVector2(j, "anchorMin"),
        detail::ReadVector2(j, "anchorMax"),  detail::ReadVector3(j, "anchor3D"),
        detail::ReadVector3(j, "localScale"), detail::ReadVector3(j, "localRot")};
}

template <>
std::optional<SceneObjectInfo> Utility::PrefabDeserialize<SceneObjectInfo>(std::string_view data) {
    if (data.empty()) return std::nullopt;
    Json j = Parse(data);
    // Any 32-bit layer is accepted here; SceneObjectSerializer checks the range the engine allows.
    return SceneObjectInfo{detail::ReadString(j, "name"), detail::ReadString(j, "tag"),
                           detail::ReadInt(j, "layer"), detail::ReadBool(j, "activeSelf")};
}

template <>
std::optional<DefaultInfo> Utility::PrefabDeserialize<DefaultInfo>(std::string_view data) {
    if (data.empty()) return std::nullopt;
    Json j = Parse(data);
    return DefaultInfo{detail::ReadBool(j, "enabled")};
}

template <>
std::optional<AddGOInfo> Utility::PrefabDeserialize<AddGOInfo>(std::string_view data) {
    if (data.empty()) return std::nullopt;
    Json j = Parse(data);
    // Absent siblings still make a record; AddGOSerializer refuses it when it is applied.
    return AddGOInfo{detail::ReadIntArray(j, "siblings"), detail::ReadVector3(j, "localPos"),
                     detail::ReadVector3(j, "localScale"), detail::ReadVector3(j, "localRot")};
}

// For a node at position 0 below the root's child 3, the climb collects 0 and then 3, and the
// reversal gives {3, 0}.
std::optional<std::vector<int32_t>> Utility::GetAddressWithRoot(const engine::SceneObject& root,
                                                                const engine::SceneObject& target) {
    if (&target == &root) return std::nullopt;
    std::vector<int32_t> path;
    const engine::SceneObject* node = &target;
    while (true) {
        const engine::SceneObject* parent = node->ParentPtr();
        // The climb reached the top of a tree without meeting root.
        if (!parent) throw PrefabImageError("the object is not below the image's root");
        path.push_back(node->SiblingIndex());
        if (parent == &root) break;
        node = parent;
    }
    std::reverse(path.begin(), path.end());
    return path;
}

engine::SceneObject& Utility::GetChildBySibling(engine::SceneObject& root,
                                                const std::optional<std::vector<int32_t>>& siblings,
                                                int last) {
    // An absent path means root whatever last is.
    if (!siblings) return root;
    engine::SceneObject* node = &root;
    // Made signed before subtracting, because an unsigned size would wrap. An empty path with last
    // 1 gives -1, so the loop does not run and root is returned; {3, 0} with last 1 takes one
    // step, to child 3.
    int64_t steps = static_cast<int64_t>(siblings->size()) - last;
    for (int64_t i = 0; i < steps; ++i) {
        int32_t index = (*siblings)[static_cast<size_t>(i)];
        // A negative index is treated as a missing child, since casting it to size_t would give a
        // huge one.
        engine::SceneObject* child =
            index < 0 ? nullptr : node->GetChild(static_cast<size_t>(index)).Get();
        if (!child)
            throw PrefabImageError("image address leads to a missing child " +
                                   std::to_string(index) + " of \"" + node->Name() + "\"");
        node = child;
    }
    return *node;
}

}  // namespace Quillet
