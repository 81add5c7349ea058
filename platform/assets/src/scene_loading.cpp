// Conversion of descriptions to the engine's object descriptions, and scene loads by name.
#include "assets/scene_loading.h"

#include <map>

#include <engine/errors.h>
#include <engine/type_registry.h>

#include "assets/bundle.h"
#include "field_json.h"

namespace assets {
namespace {

using nlohmann::json;

// Converts parsed descriptions into the engine's form, turning textual references into numeric ids
// and JSON values into typed field values. Constructing a Converter numbers the objects that have
// an id and then the components that references name; conversion relies on those tables, so they
// are filled first. Scenes and templates go through the object tree, while data asset fields use
// the same value conversion with an empty description. Loading a scene by name finds it in the
// loaded bundles, waits a frame, converts it and passes it to the engine.
class Converter {
public:
    // Keeps pointers into the description, which must outlive the converter and not change
    // meanwhile. With objects "a" and "b" and one reference to a Light on "b", the ids are a = 1,
    // b = 2 and the Light 3.
    explicit Converter(const Description& d) {
        for (const auto& root : d.roots) IndexObjects(root);
        // A separate pass, because a reference may name an object further on in the tree; objects_
        // must be full before targets can be found.
        for (const auto& root : d.roots) IndexComponentTargets(root);
    }

    engine::ObjectDescription Object(const ObjectDesc& o) {
        engine::ObjectDescription out;
        out.name = o.name;
        out.tag = o.tag;
        out.layer = o.layer;
        out.active = o.active;
        // Zero stands for no id and is never handed out, as numbering starts at 1. The lookup
        // succeeds for an object of the indexed description, since IndexObjects has visited it.
        out.id = o.id.empty() ? 0 : object_ids_.at(o.id);
        out.position = {o.position[0], o.position[1], o.position[2]};
        out.rotation = {o.rotation[0], o.rotation[1], o.rotation[2], o.rotation[3]};
        out.scale = {o.scale[0], o.scale[1], o.scale[2]};
        for (const auto& c : o.components) out.components.push_back(Component(o, c));
        for (const auto& child : o.children) out.children.push_back(Object(child));
        return out;
    }

    // The kind is passed apart from the type because lists need it: their elements are converted
    // with the list's own type but with type.element as the kind. Records and lists come back here
    // for their members, so they can nest in each other.
    engine::FieldValue Value(const engine::FieldType& type, engine::FieldKind kind, const json& v,
                             const std::string& where) {
        using K = engine::FieldKind;
        switch (kind) {
            case K::Color32: {
                auto a = Numbers<4>(v, where, 3);
                // Numbers fills missing places with 0, which would make a three-number colour
                // fully transparent. [255, 128, 0] becomes 255, 128, 0, 255.
                if (v.size() == 3) a[3] = 255;
                engine::Color32 c;
                uint8_t* out[4] = {&c.r, &c.g, &c.b, &c.a};
                for (int i = 0; i < 4; ++i) {
                    // The range is tested before the cast, as converting a float that does not fit
                    // an int is undefined. The last test then refuses fractions: 12.5 casts to 12,
                    // which differs.
                    if (a[i] < 0 || a[i] > 255 ||
                        a[i] != static_cast<float>(static_cast<int>(a[i])))
                        Bad(where, "a 32-bit colour holds whole numbers from 0 to 255");
                    *out[i] = static_cast<uint8_t>(a[i]);
                }
                return engine::FieldValue(c);
            }
            case K::Rect: {
                auto a = Numbers<4>(v, where);
                return engine::FieldValue(engine::Rect{a[0], a[1], a[2], a[3]});
            }
            case K::Bounds: {
                // Both keys must be there and nothing else. This also makes the indexing below
                // valid, since a const JSON object must not be indexed with a missing key.
                if (!v.is_object() || !v.contains("center") || !v.contains("size") || v.size() != 2)
                    Bad(where, "bounds are {\"center\": [x, y, z], \"size\": [x, y, z]}");
                auto c = Numbers<3>(v["center"], where);
                auto z = Numbers<3>(v["size"], where);
                return engine::FieldValue(engine::Bounds({c[0], c[1], c[2]}, {z[0], z[1], z[2]}));
            }
            case K::Gradient:
                return engine::FieldValue(GradientFromJson(v, where));
            case K::AnimationCurve:
                return engine::FieldValue(CurveFromJson(v, where));
            case K::AssetRef: {
                if (v.is_null()) return engine::FieldValue(engine::AssetPtr{});
                if (!v.is_object() || v.size() != 1 || !v.contains("asset") ||
                    !v["asset"].is_string())
                    Bad(where, "expected an asset reference {\"asset\": name} or null");
                const std::string name = v["asset"].get<std::string>();
                // Looked up at conversion time, so the bundle holding the asset must already be
                // loaded.
                std::shared_ptr<engine::AssetObject> asset = FindLoadedAsset(name);
                if (!asset) Bad(where, "no loaded bundle holds the asset \"" + name + "\"");
                // A type without an accept function takes any asset. In a list, the list's type
                // supplies the function for each element.
                if (type.asset_accepts && !type.asset_accepts(*asset))
                    Bad(where, "the asset \"" + name + "\" is not a " + type.ref_type);
                return engine::FieldValue(std::move(asset));
            }
            case K::EngineRef: {
                // An asset by name, or an object or component of the description.
                if (v.is_object() && v.contains("asset")) {
                    engine::FieldType asset{K::AssetRef};
                    return Value(asset, K::AssetRef, v, where);
                }
                if (!v.is_null() && !v.is_object())
                    Bad(where, "expected {\"ref\": id}, {\"asset\": name} or null");
                // A null also goes this way and becomes an empty field value.
                return Ref(type, kind, v, where);
            }
            case K::Record: {
                const engine::RecordInfo* info = engine::TypeRegistry::FindRecord(type.ref_type);
                if (!info) Bad(where, "unknown record type " + type.ref_type);
                if (!v.is_object()) Bad(where, "a record is a JSON object of its fields");
                engine::RecordValue out;
                out.type = info->name;
                // Members missing from the JSON are left out of the record value and are not
                // filled in here.
                for (const auto& [name, value] : v.items()) {
                    const engine::RecordFieldInfo* f = info->FindField(name);
                    if (!f) {
                        throw engine::FieldError("record " + info->name + " has no field " + name);
                    }
                    out.fields.emplace_back(
                        name, Value(f->type, f->type.kind, value, where + "." + name));
                }
                return engine::FieldValue(std::move(out));
            }
            default:
                // Scalars, vectors, lists and references to objects or components are handled
                // there, as is the error for an unsupported kind.
                return PlainValue(type, kind, v, where);
        }
    }

private:
    static engine::Gradient GradientFromJson(const json& v, const std::string& where) {
        if (!v.is_object()) Bad(where, "a gradient is a JSON object");
        std::vector<engine::GradientColorKey> colors;
        std::vector<engine::GradientAlphaKey> alphas;
        // Returns null for a missing array, which leaves that key list empty; more than
        // kMaxGradientKeys keys is an error.
        auto keys = [&](const char* name) -> const json* {
            auto it = v.find(name);
            if (it == v.end()) return nullptr;
            if (!it->is_array() || it->size() > kMaxGradientKeys)
                Bad(where, std::string("\"") + name + "\" must be an array of at most " +
                               std::to_string(kMaxGradientKeys) + " keys");
            return &*it;
        };
        if (const json* c = keys("colors")) {
            for (const auto& k : *c) {
                if (!k.is_object())
                    Bad(where, "a colour key is {\"color\": [r, g, b], \"time\": t}");
                // A key without "color" yields a JSON null here, which Numbers rejects, so leaving
                // the member out is an error and not black. A missing "time" fails the same way in
                // Number.
                auto rgb = Numbers<4>(k.value("color", json()), where, 3);
                colors.push_back({engine::Color{rgb[0], rgb[1], rgb[2]},
                                  Number(k.value("time", json()), where)});
            }
        }
        if (const json* a = keys("alphas")) {
            for (const auto& k : *a) {
                if (!k.is_object()) Bad(where, "an alpha key is {\"alpha\": a, \"time\": t}");
                alphas.push_back({Number(k.value("alpha", json()), where),
                                  Number(k.value("time", json()), where)});
            }
        }
        engine::Gradient g;
        g.SetKeys(std::move(colors), std::move(alphas));
        // Without a "mode" the gradient keeps the mode it was constructed with. A value that is
        // not a string equals neither name and ends in the error.
        if (auto m = v.find("mode"); m != v.end()) {
            if (*m == "blend") {
                g.SetMode(engine::GradientMode::Blend);
            } else if (*m == "fixed") {
                g.SetMode(engine::GradientMode::Fixed);
            } else {
                Bad(where, "\"mode\" is \"blend\" or \"fixed\"");
            }
        }
        return g;
    }

    // A missing key means clamping, while a misspelt or non-string value is an error. Bad does not
    // return, so the function needs no value after it.
    static engine::WrapMode Wrap(const json& v, const char* key, const std::string& where) {
        auto it = v.find(key);
        if (it == v.end()) return engine::WrapMode::Clamp;
        if (*it == "clamp") return engine::WrapMode::Clamp;
        if (*it == "loop") return engine::WrapMode::Loop;
        if (*it == "pingpong") return engine::WrapMode::PingPong;
        Bad(where, std::string("\"") + key + "\" is \"clamp\", \"loop\" or \"pingpong\"");
    }

    static engine::AnimationCurve CurveFromJson(const json& v, const std::string& where) {
        if (!v.is_object()) Bad(where, "a curve is {\"keys\": [[time, value, in, out], ...]}");
        std::vector<engine::Keyframe> keys;
        if (auto it = v.find("keys"); it != v.end()) {
            if (!it->is_array() || it->size() > kMaxCurveKeys)
                Bad(where, "\"keys\" must be an array of at most " + std::to_string(kMaxCurveKeys) +
                               " keys");
            for (const auto& k : *it) {
                // Two to four numbers are accepted, and the missing ones are 0: [0.5, 2] gives
                // time 0.5, value 2 and both tangents 0.
                auto a = Numbers<4>(k, where, 2);
                keys.push_back({a[0], a[1], a[2], a[3]});
            }
        }
        engine::AnimationCurve curve(std::move(keys));
        curve.SetPreWrapMode(Wrap(v, "preWrap", where));
        curve.SetPostWrapMode(Wrap(v, "postWrap", where));
        return curve;
    }

    void IndexObjects(const ObjectDesc& o) {
        if (!o.id.empty()) {
            // Numbers follow the tree, parents before children. Objects without an id take no
            // number, as nothing can refer to them.
            object_ids_[o.id] = next_id_++;
            objects_[o.id] = &o;
        }
        // Visits children whether or not the parent has an id, so a named object below an unnamed
        // one is still found.
        for (const auto& child : o.children) IndexObjects(child);
    }

    // Gives an id to every component that a reference names, before any is converted.
    void IndexComponentTargets(const ObjectDesc& o) {
        for (const auto& c : o.components) {
            for (const auto& [name, value] : c.fields.items()) NoteTargets(value);
        }
        for (const auto& child : o.children) IndexComponentTargets(child);
    }
    // Searches lists and records as deeply as they go. A reference that cannot be resolved is
    // passed over without an error; Ref meets the same value during conversion and reports it with
    // the field's path.
    void NoteTargets(const json& v) {
        if (v.is_array()) {
            for (const auto& e : v) NoteTargets(e);
            return;
        }
        RefDesc ref;
        if (!ReadRef(v, ref)) {
            // References may sit in records.
            if (v.is_object())
                for (const auto& [key, member] : v.items()) NoteTargets(member);
            return;
        }
        // A reference without a component resolves to the object's id, so no component needs a
        // number for it.
        if (ref.component.empty()) return;
        if (const ComponentDesc* target = Target(ref)) {
            // Several references to one component share its id: emplace inserts just the first
            // time, and next_id_ moves on only then.
            if (component_ids_.emplace(target, next_id_).second) ++next_id_;
        }
    }
    // The first component of the referenced object that is of the named type.
    const ComponentDesc* Target(const RefDesc& ref) const {
        auto obj = objects_.find(ref.id);
        if (obj == objects_.end()) return nullptr;
        for (const auto& c : obj->second->components) {
            // A component of a derived type also matches, and the order of components in the
            // description decides between several matches.
            if (engine::TypeRegistry::IsA(c.type, ref.component)) return &c;
        }
        return nullptr;
    }

    // The component must be the element inside the indexed description and not a copy, because its
    // id is looked up by address.
    engine::ComponentDescription Component(const ObjectDesc& owner, const ComponentDesc& c) {
        const engine::TypeInfo* type = engine::TypeRegistry::Find(c.type);
        if (!type) {
            // Type and field names are checked here against the registry. An unknown type and an
            // unknown field raise different engine errors, both apart from the DescriptionError
            // used for badly formed values.
            throw engine::TypeError("object " + owner.name + ": unknown component type " + c.type);
        }
        engine::ComponentDescription out;
        out.type = c.type;
        out.enabled = c.enabled;
        out.id = ComponentId(&c);
        for (const auto& [name, value] : c.fields.items()) {
            const engine::FieldInfo* field = type->FindField(name);
            if (!field) {
                throw engine::FieldError("component " + c.type + " has no field " + name);
            }
            const std::string where = c.type + "." + name;
            // Error paths start at the component type, as in Door.speed, and do not include the
            // object's place in the tree.
            out.fields.emplace_back(name, Value(field->type, field->type.kind, value, where));
        }
        return out;
    }

    // Components get an id only when some reference names them.
    int ComponentId(const ComponentDesc* c) {
        auto it = component_ids_.find(c);
        return it == component_ids_.end() ? 0 : it->second;
    }

    [[noreturn]] static void Bad(const std::string& where, const std::string& what) {
        throw DescriptionError("field " + where + ": " + what);
    }

    static float Number(const json& v, const std::string& where) {
        if (!v.is_number()) Bad(where, "expected a number");
        return v.get<float>();
    }

    // Takes min to N numbers and fills the rest with 0; by default exactly N are needed. Callers
    // that want another default must look at v.size(), since a missing number and a written 0 look
    // the same in the result.
    template <std::size_t N>
    static std::array<float, N> Numbers(const json& v, const std::string& where,
                                        std::size_t min = N) {
        if (!v.is_array() || v.size() < min || v.size() > N) {
            Bad(where, "expected an array of " + std::to_string(N) + " numbers");
        }
        std::array<float, N> out{};
        for (std::size_t i = 0; i < v.size(); ++i) out[i] = Number(v[i], where);
        return out;
    }

    // Called from Value for the kinds it does not treat itself. It goes back to Value for list
    // elements, so a list can hold assets, records or colours too.
    engine::FieldValue PlainValue(const engine::FieldType& type, engine::FieldKind kind,
                                  const json& v, const std::string& where) {
        using K = engine::FieldKind;
        switch (kind) {
            case K::Bool:
                if (!v.is_boolean()) Bad(where, "expected true or false");
                return engine::FieldValue(v.get<bool>());
            case K::Int:
                // A number written with a fraction or exponent, such as 1.0, is not an integer to
                // the JSON library and is refused.
                if (!v.is_number_integer()) Bad(where, "expected an integer");
                // Values from 2^63 up are held as unsigned and would turn negative in the
                // conversion below, so they are refused first.
                if (v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX) {
                    Bad(where, "integer out of range");
                }
                return engine::FieldValue(v.get<std::int64_t>());
            case K::Float:
            case K::Double:
                if (!v.is_number()) Bad(where, "expected a number");
                // Both kinds are handed on as double, and whole numbers are accepted: 3 becomes
                // 3.0.
                return engine::FieldValue(v.get<double>());
            case K::String:
                if (!v.is_string()) Bad(where, "expected a string");
                return engine::FieldValue(v.get<std::string>());
            case K::Vector2: {
                auto a = Numbers<2>(v, where);
                return engine::FieldValue(engine::Vector2{a[0], a[1]});
            }
            case K::Vector3: {
                auto a = Numbers<3>(v, where);
                return engine::FieldValue(engine::Vector3{a[0], a[1], a[2]});
            }
            case K::Vector4: {
                auto a = Numbers<4>(v, where);
                return engine::FieldValue(engine::Vector4{a[0], a[1], a[2], a[3]});
            }
            case K::Quaternion: {
                auto a = Numbers<4>(v, where);
                return engine::FieldValue(engine::Quaternion{a[0], a[1], a[2], a[3]});
            }
            case K::Color: {
                auto a = Numbers<4>(v, where, 3);
                return engine::FieldValue(
                    engine::Color{a[0], a[1], a[2], v.size() == 4 ? a[3] : 1});
            }
            case K::ObjectRef:
            case K::ComponentRef:
                return Ref(type, kind, v, where);
            case K::List: {
                if (!v.is_array()) Bad(where, "expected an array");
                engine::FieldList list;
                std::size_t i = 0;
                for (const auto& e : v) {
                    list.push_back(
                        Value(type, type.element, e, where + "[" + std::to_string(i++) + "]"));
                }
                return engine::FieldValue(std::move(list));
            }
            default:
                break;
        }
        // Reached for a kind without a case in either switch. A new field kind must be added to
        // one of them before JSON can fill it.
        Bad(where, "field kind not supported");
    }

    // Turns a textual reference into the numeric id given out by the constructor. Errors appear in
    // order: bad form, unknown object, unwanted or mismatched component type, missing component.
    engine::FieldValue Ref(const engine::FieldType& type, engine::FieldKind kind, const json& v,
                           const std::string& where) {
        if (v.is_null()) return engine::FieldValue();
        RefDesc ref;
        if (!ReadRef(v, ref)) Bad(where, "expected a reference {\"ref\": id} or null");
        auto obj = objects_.find(ref.id);
        if (obj == objects_.end()) Bad(where, "reference to unknown id \"" + ref.id + "\"");
        if (kind == engine::FieldKind::ObjectRef) {
            if (!ref.component.empty()) Bad(where, "an object field takes no \"component\"");
            return engine::FieldValue(engine::LocalRef{object_ids_.at(ref.id)});
        }
        if (ref.component.empty()) {
            // An engine-object field holds the object itself; a component field
            // gets the object's first component of the field's type from the engine.
            return engine::FieldValue(engine::LocalRef{object_ids_.at(ref.id)});
        }
        // The named type itself must be, or derive from, the field's type. Naming a base type
        // fails here, even if the object's component would fit the field. Engine-object fields
        // skip this test.
        if (kind == engine::FieldKind::ComponentRef && !type.ref_type.empty() &&
            !engine::TypeRegistry::IsA(ref.component, type.ref_type)) {
            Bad(where, "a " + ref.component + " is no " + type.ref_type);
        }
        const ComponentDesc* target = Target(ref);
        if (!target) Bad(where, "object \"" + ref.id + "\" has no " + ref.component + " component");
        // Target finds the same component here as it did in NoteTargets, which visited this value
        // during construction, so the id exists.
        return engine::FieldValue(engine::LocalRef{component_ids_.at(target)});
    }

    std::map<std::string, int> object_ids_;
    // Borrowed pointers into the description; Target uses them to reach an object's components by
    // id.
    std::map<std::string, const ObjectDesc*> objects_;
    // Keyed by address, because components have no name of their own in a description and one
    // object may hold several of a type.
    std::map<const ComponentDesc*, int> component_ids_;
    // Shared by objects and components, so an id stands for one thing within a conversion.
    int next_id_ = 1;
};

}  // namespace

engine::FieldValue DataFieldFromJson(const engine::FieldType& type, const nlohmann::json& value,
                                     const std::string& where) {
    // With no objects to refer to, a {"ref": id} in a data asset fails as an unknown id. Null and
    // references to assets by name still work.
    static const Description none;
    Converter conv(none);
    return conv.Value(type, type.kind, value, where);
}

engine::SceneDescription ToEngineScene(const Description& description, std::string name) {
    // One converter serves all roots, so references can cross from one root to another and ids do
    // not repeat within the scene.
    Converter conv(description);
    engine::SceneDescription out;
    out.name = std::move(name);
    for (const auto& root : description.roots) out.roots.push_back(conv.Object(root));
    return out;
}

engine::ObjectDescription ToEngineObject(const Description& description) {
    // Checked here as well because a description with several roots is valid for a scene, and
    // roots[0] needs at least one element.
    if (description.roots.size() != 1) {
        throw DescriptionError("an object template needs exactly one root object");
    }
    Converter conv(description);
    return conv.Object(description.roots[0]);
}

// The name is taken by value: a reference could dangle once the coroutine has been suspended.
engine::Task<engine::SceneHandle> LoadSceneAsync(std::string scene_name, engine::LoadMode mode) {
    // Holding the scene by shared pointer keeps it alive across the wait, even if its bundle lets
    // go of it in between.
    std::shared_ptr<SceneAsset> scene;
    auto bundles = Bundle::AllLoaded();
    // Walks from the back of the list and stops at the first match, so when two bundles hold a
    // scene of this name the later one wins.
    for (auto it = bundles.rbegin(); it != bundles.rend() && !scene; ++it) {
        scene = (*it)->FindScene(scene_name);
    }
    if (!scene) throw BundleError("no loaded bundle holds the scene " + scene_name);
    // Scene loads complete on a later frame, as the loading code expects.
    co_await engine::NextFrame();
    // Conversion happens after the wait, so assets named in fields are looked up on the later
    // frame. Their bundles must still be loaded then, or the conversion throws before the engine
    // is asked to load anything.
    engine::SceneDescription d = ToEngineScene(scene->Contents(), scene->SceneName());
    engine::Scene& loaded = engine::Scenes::LoadScene(d, mode);
    co_return loaded.Self();
}

}  // namespace assets
