// Parser and checker of scene and object-template descriptions.
#include "assets/description.h"

#include <set>

namespace assets {
namespace {

using nlohmann::json;

// Turns the JSON bytes of a scene or object template into a tree of plain descriptions, and
// rejects malformed input with the path of the offending part. One parser walks the tree from the
// roots, collecting declared ids and the references found in component fields as it goes.
// References are compared with the ids after the walk, so an object may refer to one that comes
// later. Component types and field names are not looked up here; just their shape is checked.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw DescriptionError(where + ": " + what);
}

class Parser {
public:
    // Holds for one document: ids_, refs_ and count_ build up during the walk and are not reset,
    // so each description needs a fresh Parser.
    Description Run(const json& doc, AssetKind kind) {
        if (!doc.is_object()) Fail("description", "must be a JSON object");
        auto it = doc.find("objects");
        if (it == doc.end() || !it->is_array()) Fail("description", "needs an array \"objects\"");
        // A scene may have any number of roots, including none; a template with 0 or 2 is refused.
        if (kind == AssetKind::Template && it->size() != 1) {
            Fail("description", "an object template needs exactly one root object, found " +
                                    std::to_string(it->size()));
        }
        Description out;
        std::size_t i = 0;
        for (const auto& o : *it) {
            // Roots start at depth 1. The path grows on the way down, so the third child of the
            // first root is reported as objects[0].children[2].
            out.roots.push_back(Object(o, "objects[" + std::to_string(i++) + "]", 1));
        }
        // This has to wait until all roots are read, because ids_ is complete only then.
        for (const auto& [where, id] : refs_) {
            if (!ids_.count(id)) Fail(where, "reference to unknown id \"" + id + "\"");
        }
        out.object_count = count_;
        return out;
    }

private:
    static std::string Text(const json& o, const char* key, const std::string& where,
                            std::string fallback) {
        auto it = o.find(key);
        if (it == o.end()) return fallback;
        if (!it->is_string()) Fail(where, std::string("\"") + key + "\" must be a string");
        return it->get<std::string>();
    }
    // A missing flag counts as true, so objects are active and components enabled unless the
    // description says otherwise.
    static bool Flag(const json& o, const char* key, const std::string& where) {
        auto it = o.find(key);
        if (it == o.end()) return true;
        if (!it->is_boolean()) Fail(where, std::string("\"") + key + "\" must be true or false");
        return it->get<bool>();
    }

    template <std::size_t N>
    static void Numbers(const json& o, const char* key, const std::string& where,
                        std::array<float, N>& out) {
        auto it = o.find(key);
        // A missing key leaves out as it was, so the defaults of ObjectDesc stay in force.
        if (it == o.end()) return;
        if (!it->is_array() || it->size() != N) {
            Fail(where, std::string("\"") + key + "\" must be an array of " + std::to_string(N) +
                            " numbers");
        }
        for (std::size_t i = 0; i < N; ++i) {
            const json& v = (*it)[i];
            if (!v.is_number()) Fail(where, std::string("\"") + key + "\" must hold numbers");
            out[i] = v.get<float>();
        }
    }

    ObjectDesc Object(const json& o, const std::string& where, std::size_t depth) {
        // Tested before going further down, which bounds the recursion for deeply nested input.
        if (depth > kMaxDescriptionDepth) {
            Fail(where, "objects nest deeper than " + std::to_string(kMaxDescriptionDepth));
        }
        // Counts objects over the whole tree, not per parent. Exactly kMaxDescriptionObjects
        // objects pass; the next one fails.
        if (++count_ > kMaxDescriptionObjects) {
            Fail(where, "more than " + std::to_string(kMaxDescriptionObjects) + " objects");
        }
        if (!o.is_object()) Fail(where, "an object must be a JSON object");
        ObjectDesc d;
        d.id = Text(o, "id", where, "");
        // Text gives an empty string both for a missing id and for an empty one. Asking for the
        // key separates them: an object may go without an id, but a written id must not be empty.
        if (o.contains("id")) {
            if (d.id.empty()) Fail(where, "\"id\" must not be empty");
            if (!ids_.insert(d.id).second) Fail(where, "duplicate id \"" + d.id + "\"");
        }
        d.name = Text(o, "name", where, "Object");
        d.active = Flag(o, "active", where);
        d.tag = Text(o, "tag", where, "Untagged");
        if (auto it = o.find("layer"); it != o.end()) {
            // An unsigned value of 2^63 or more turns negative when read as a signed 64-bit
            // number, so it is refused by the lower bound. The narrowing to int below then sees 0
            // to 31.
            if (!it->is_number_integer() || it->get<std::int64_t>() < 0 ||
                it->get<std::int64_t>() > 31) {
                Fail(where, "\"layer\" must be an integer from 0 to 31");
            }
            d.layer = it->get<int>();
        }
        Numbers(o, "position", where, d.position);
        Numbers(o, "rotation", where, d.rotation);
        Numbers(o, "scale", where, d.scale);
        if (auto it = o.find("components"); it != o.end()) {
            if (!it->is_array()) Fail(where, "\"components\" must be an array");
            std::size_t i = 0;
            for (const auto& c : *it) {
                d.components.push_back(
                    Component(c, where + ".components[" + std::to_string(i++) + "]"));
            }
        }
        if (auto it = o.find("children"); it != o.end()) {
            if (!it->is_array()) Fail(where, "\"children\" must be an array");
            std::size_t i = 0;
            for (const auto& c : *it) {
                d.children.push_back(
                    Object(c, where + ".children[" + std::to_string(i++) + "]", depth + 1));
            }
        }
        return d;
    }

    ComponentDesc Component(const json& c, const std::string& where) {
        if (!c.is_object()) Fail(where, "a component must be a JSON object");
        ComponentDesc d;
        d.type = Text(c, "type", where, "");
        if (d.type.empty()) Fail(where, "needs a \"type\" naming a registered component type");
        d.enabled = Flag(c, "enabled", where);
        if (auto it = c.find("fields"); it != c.end()) {
            if (!it->is_object()) Fail(where, "\"fields\" must be an object");
            d.fields = *it;
            for (const auto& [name, value] : d.fields.items()) {
                CollectRefs(value, where + ".fields." + name, 0);
            }
        }
        return d;
    }

    // Notes every reference in a field value (also inside lists) for the check at the end.
    void CollectRefs(const json& v, const std::string& where, std::size_t depth) {
        // Lists and records both add to this depth, which is counted from the field's value and
        // not from the object's place in the tree.
        if (depth > kMaxDescriptionDepth) Fail(where, "value nests too deep");
        if (v.is_array()) {
            // List elements keep the path of the list, so an error names the field without an
            // index.
            for (const auto& e : v) CollectRefs(e, where, depth + 1);
            return;
        }
        if (!v.is_object()) return;
        RefDesc ref;
        if (ReadRef(v, ref)) {
            refs_.emplace_back(where, ref.id);
            return;
        }
        // An object with a "ref" key that ReadRef turned down, such as {"ref": 5} or one with an
        // extra key, is an error and is not searched as a record. A record therefore cannot have a
        // member called "ref".
        if (v.contains("ref"))
            Fail(where, "a reference is {\"ref\": id} with an optional \"component\"");
        // An asset reference, a record, a gradient or a curve: references may sit in records.
        for (const auto& [key, member] : v.items())
            CollectRefs(member, where + "." + key, depth + 1);
    }

    std::set<std::string> ids_;
    // Pairs of the field's path and the id it names, in the order found; the first unknown id is
    // the one reported.
    std::vector<std::pair<std::string, std::string>> refs_;
    std::size_t count_ = 0;
};

}  // namespace

// Decides what counts as a reference, for the parser and for the later conversion alike. When it
// returns false, out may already have been changed and must not be used.
bool ReadRef(const json& value, RefDesc& out) {
    if (!value.is_object()) return false;
    auto ref = value.find("ref");
    if (ref == value.end() || !ref->is_string()) return false;
    auto comp = value.find("component");
    if (comp != value.end() && !comp->is_string()) return false;
    // The size test refuses extra keys: {"ref": "door", "component": "Light"} has the 2 expected,
    // while {"ref": "door", "x": 1} has 2 where 1 is expected.
    if (value.size() != (comp == value.end() ? 1u : 2u)) return false;
    out.id = ref->get<std::string>();
    out.component = comp == value.end() ? "" : comp->get<std::string>();
    return !out.id.empty();
}

Description ParseDescription(std::span<const std::uint8_t> bytes, AssetKind kind) {
    if (kind != AssetKind::Scene && kind != AssetKind::Template) {
        throw DescriptionError("only scenes and object templates have descriptions");
    }
    json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_discarded()) throw DescriptionError("description is not valid JSON");
    return Parser().Run(doc, kind);
}

}  // namespace assets
