// Type registry storage, field conversion and access by name.
#include "engine/type_registry.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <unordered_map>

namespace engine {
namespace {

// Keeps the component and record types of the process, and reads and writes their fields by name.
// Registration fills the one Registry behind Reg(), and a base type has to be there before the
// types derived from it. SetField looks the field up along the base chain, passes the value
// through ConvertForField and hands the converted value to the field's setter. Lists and records
// are converted piece by piece with the same rules, so a value that does not fit throws FieldError
// before the setter runs.
struct Registry {
    // Owns the infos. Each sits behind a unique_ptr, so the raw pointers in by_cpp and
    // TypeInfo::base and the references handed out stay valid as the map grows. std::less<> allows
    // lookups by string_view without building a string.
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> by_name;
    // Borrowed pointers into by_name. Types from RegisterNamed are not entered here, since they
    // bring no C++ type.
    std::unordered_map<std::type_index, TypeInfo*> by_cpp;
    // Records have names of their own, apart from by_name, so a record and a component type may
    // share one.
    std::map<std::string, std::unique_ptr<RecordInfo>, std::less<>> records;
    std::unordered_map<std::type_index, RecordInfo*> records_by_cpp;

    // Adds the root type up front, so that the first RegisterType or RegisterNamed call has a base
    // to find. It is given no factory.
    Registry() {
        auto base = std::make_unique<TypeInfo>();
        base->name = "Component";
        base->cpp_type = typeid(Component);
        base->hooks = 0;
        by_cpp[typeid(Component)] = base.get();
        by_name["Component"] = std::move(base);
    }
};

Registry& Reg() {
    // Allocated once and never freed, so that destructors of static objects can still look types
    // up at exit.
    static Registry* r = new Registry();
    return *r;
}

// A list field is reported by its element kind, so a bad value for a list of ints is said not to
// fit kind int.
[[noreturn]] void BadValue(std::string_view field, const FieldType& type) {
    throw FieldError("value does not fit field '" + std::string(field) + "' of kind " +
                     FieldKindName(type.kind == FieldKind::List ? type.element : type.kind));
}

bool ToDouble(const FieldValue& v, double& out) {
    // Accepts doubles and integers only; a bool is not taken as a number. Integers beyond 2^53 may
    // be rounded. out is left alone on failure.
    if (v.Is<double>()) return out = v.As<double>(), true;
    if (v.Is<int64_t>()) return out = static_cast<double>(v.As<int64_t>()), true;
    return false;
}

// A vector-like value given as a list of numbers (as JSON readers produce).
template <size_t N>
bool Numbers(const FieldValue& v, float (&out)[N], size_t min_count = N) {
    if (!v.Is<FieldList>()) return false;
    const FieldList& list = v.As<FieldList>();
    // A list shorter than N is accepted down to min_count, and the remaining slots of out keep
    // what the caller put there. On a later failure out may be partly filled, so callers use it
    // only after true.
    if (list.size() < min_count || list.size() > N) return false;
    for (size_t i = 0; i < list.size(); ++i) {
        double d;
        if (!ToDouble(list[i], d)) return false;
        out[i] = static_cast<float>(d);
    }
    return true;
}

// Converts one value to a single kind. A case either returns the accepted value or breaks, which
// leads to BadValue at the end. For a list, kind is the element kind while full is the type of the
// whole list; full supplies the asset check and the error text.
FieldValue ConvertScalar(FieldKind kind, const std::string& ref_type, const FieldValue& v,
                         std::string_view field, const FieldType& full) {
    switch (kind) {
        case FieldKind::Bool:
            if (v.Is<bool>()) return v;
            if (v.Is<int64_t>()) return FieldValue(v.As<int64_t>() != 0);
            break;
        case FieldKind::Int:
            if (v.Is<int64_t>()) return v;
            if (v.Is<bool>()) return FieldValue(int64_t{v.As<bool>() ? 1 : 0});
            if (v.Is<double>()) {
                double d = v.As<double>();
                // Only whole numbers pass: 3.0 becomes 3, while 3.5 is refused. The limit lies
                // just under 2^63, about 9.22e18, because casting a double outside the int64_t
                // range is undefined.
                if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
                    return FieldValue(static_cast<int64_t>(d));
            }
            break;
        case FieldKind::Float:
        // Both kinds come out as a double; nothing is narrowed to float here.
        case FieldKind::Double: {
            double d;
            if (ToDouble(v, d)) return FieldValue(d);
            break;
        }
        case FieldKind::String:
            if (v.Is<std::string>()) return v;
            break;
        case FieldKind::Vector2: {
            if (v.Is<Vector2>()) return v;
            float f[2];
            if (Numbers(v, f)) return FieldValue(Vector2{f[0], f[1]});
            break;
        }
        case FieldKind::Vector3: {
            if (v.Is<Vector3>()) return v;
            float f[3];
            if (Numbers(v, f)) return FieldValue(Vector3{f[0], f[1], f[2]});
            break;
        }
        case FieldKind::Vector4: {
            if (v.Is<Vector4>()) return v;
            float f[4];
            if (Numbers(v, f)) return FieldValue(Vector4{f[0], f[1], f[2], f[3]});
            break;
        }
        case FieldKind::Quaternion: {
            if (v.Is<Quaternion>()) return v;
            float f[4];
            if (Numbers(v, f)) return FieldValue(Quaternion{f[0], f[1], f[2], f[3]});
            break;
        }
        case FieldKind::Color: {
            if (v.Is<Color>()) return v;
            // The last slot is preset for lists of three numbers: [1, 0, 0] gives Color{1, 0, 0,
            // 1}.
            float f[4] = {0, 0, 0, 1};
            if (Numbers(v, f, 3)) return FieldValue(Color{f[0], f[1], f[2], f[3]});
            break;
        }
        case FieldKind::ObjectRef:
            if (v.IsNone()) return FieldValue(ObjectHandle{});
            if (v.Is<ObjectHandle>()) return v;
            // A component stands for the object it belongs to. If the component is gone, the field
            // gets an empty handle rather than an error.
            if (v.Is<ComponentHandle>()) {
                Component* c = v.As<ComponentHandle>().Get();
                return FieldValue(c ? c->OwnerHandle() : ObjectHandle{});
            }
            break;
        case FieldKind::ComponentRef:
            if (v.IsNone()) return FieldValue(ComponentHandle{});
            if (v.Is<ComponentHandle>()) {
                Component* c = v.As<ComponentHandle>().Get();
                // A handle whose component is gone becomes an empty one before the type check,
                // which needs a live component.
                if (!c) return FieldValue(ComponentHandle{});
                if (ref_type.empty() || c->IsA(ref_type)) return v;
                break;
            }
            // An object may stand for one of its components: the one found for ref_type is stored,
            // or for the root type "Component" when the field names no type. An object that lacks
            // it is an error, while a dead object gives an empty handle.
            if (v.Is<ObjectHandle>()) {
                SceneObject* o = v.As<ObjectHandle>().Get();
                if (!o) return FieldValue(ComponentHandle{});
                ComponentHandle c = o->GetComponent(ref_type.empty() ? "Component" : ref_type);
                if (c) return FieldValue(c);
                throw FieldError("field '" + std::string(field) + "': object '" + o->Name() +
                                 "' has no component of type " + ref_type);
            }
            break;
        case FieldKind::Color32: {
            if (v.Is<Color32>()) return v;
            float f[4] = {0, 0, 0, 255};
            if (Numbers(v, f, 3)) {
                uint8_t b[4];
                for (int i = 0; i < 4; ++i) {
                    // Checked before the cast, which is undefined for values out of range and
                    // would silently drop fractions. 255 passes, 256 and 12.5 are refused, and NaN
                    // fails the last comparison.
                    if (f[i] < 0 || f[i] > 255 || f[i] != std::trunc(f[i])) BadValue(field, full);
                    b[i] = static_cast<uint8_t>(f[i]);
                }
                return FieldValue(Color32{b[0], b[1], b[2], b[3]});
            }
            break;
        }
        case FieldKind::Rect: {
            if (v.Is<Rect>()) return v;
            float f[4];
            if (Numbers(v, f)) return FieldValue(Rect{f[0], f[1], f[2], f[3]});
            break;
        }
        case FieldKind::Bounds: {
            if (v.Is<Bounds>()) return v;
            float f[6];
            if (Numbers(v, f)) return FieldValue(Bounds({f[0], f[1], f[2]}, {f[3], f[4], f[5]}));
            break;
        }
        case FieldKind::Gradient:
            if (v.Is<Gradient>()) return v;
            break;
        case FieldKind::AnimationCurve:
            if (v.Is<AnimationCurve>()) return v;
            break;
        case FieldKind::AssetRef:
            if (v.IsNone()) return FieldValue(AssetPtr{});
            if (v.Is<AssetPtr>()) {
                const AssetPtr& a = v.As<AssetPtr>();
                // A null or destroyed asset is stored as an empty reference, so the check below
                // sees only live assets.
                if (!a || a->IsDestroyed()) return FieldValue(AssetPtr{});
                // A field without an asset_accepts check takes any asset.
                if (!full.asset_accepts || full.asset_accepts(*a)) return v;
                throw FieldError("field '" + std::string(field) + "': asset '" + a->Name() +
                                 "' is not a " + ref_type);
            }
            break;
        case FieldKind::Record: {
            if (!v.Is<RecordValue>()) break;
            const RecordInfo* info = TypeRegistry::FindRecord(ref_type);
            if (!info) throw FieldError("field '" + std::string(field) + "': unknown record type");
            const RecordValue& in = v.As<RecordValue>();
            // A record value without a type name takes on the field's record type; one that
            // carries a name has to match it exactly, as records have no base chain here.
            if (!in.type.empty() && in.type != info->name)
                throw FieldError("field '" + std::string(field) + "' holds a " + info->name +
                                 ", not a " + in.type);
            RecordValue out;
            out.type = info->name;
            for (const auto& [name, value] : in.fields) {
                const RecordFieldInfo* f = info->FindField(name);
                if (!f) throw FieldError("record " + info->name + " has no field '" + name + "'");
                // Going back through ConvertForField lets a record hold lists and further records.
                // Fields missing from the input stay missing in out, and no defaults are filled
                // in.
                out.fields.emplace_back(name, detail::ConvertForField(f->type, value, name));
            }
            return FieldValue(std::move(out));
        }
        case FieldKind::EngineRef:
            if (v.IsNone()) return v;
            // Going to an EngineRef and back picks the handle kind from the object itself, and
            // yields an empty value when the reference no longer leads to an object.
            if (v.Is<ObjectHandle>() || v.Is<ComponentHandle>() || v.Is<AssetPtr>())
                return detail::EngineRefValue(detail::EngineRefFrom(v));
            break;
        // ConvertForField has already opened the outer list, so this is reached only for a list
        // whose elements are lists, which is refused.
        case FieldKind::List:
            break;
    }
    BadValue(field, full);
}

}  // namespace

const char* FieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::Bool:
            return "bool";
        case FieldKind::Int:
            return "int";
        case FieldKind::Float:
            return "float";
        case FieldKind::Double:
            return "double";
        case FieldKind::String:
            return "string";
        case FieldKind::Vector2:
            return "vector2";
        case FieldKind::Vector3:
            return "vector3";
        case FieldKind::Vector4:
            return "vector4";
        case FieldKind::Quaternion:
            return "quaternion";
        case FieldKind::Color:
            return "color";
        case FieldKind::ObjectRef:
            return "object";
        case FieldKind::ComponentRef:
            return "component";
        case FieldKind::List:
            return "list";
        case FieldKind::Color32:
            return "color32";
        case FieldKind::Rect:
            return "rect";
        case FieldKind::Bounds:
            return "bounds";
        case FieldKind::Gradient:
            return "gradient";
        case FieldKind::AnimationCurve:
            return "curve";
        case FieldKind::AssetRef:
            return "asset";
        case FieldKind::Record:
            return "record";
        case FieldKind::EngineRef:
            return "engine object";
    }
    // Reached only by a value outside the listed kinds. There is no default label, so compilers
    // can warn when a new kind has no name here.
    return "?";
}

// Searches in order, so the first of two equal names wins. The pointer leads into fields and must
// not be kept while they change.
const FieldValue* RecordValue::Find(std::string_view name) const {
    for (const auto& [n, v] : fields)
        if (n == name) return &v;
    return nullptr;
}

// Fields are compared in order, so two records with the same fields in a different order are not
// equal.
bool operator==(const RecordValue& a, const RecordValue& b) {
    return a.type == b.type && a.fields == b.fields;
}

const RecordFieldInfo* RecordInfo::FindField(std::string_view field) const {
    for (const auto& f : fields)
        if (f.name == field) return &f;
    return nullptr;
}

// The pointer carries no type, so the caller must pass a record of the C++ type this info was
// registered for. Fields come out in registration order.
RecordValue RecordInfo::Read(const void* record) const {
    RecordValue out;
    out.type = name;
    for (const auto& f : fields) out.fields.emplace_back(f.name, f.get(record));
    return out;
}

void RecordInfo::Write(void* record, const RecordValue& value) const {
    // Convert everything first, so that a bad field leaves the record as it was.
    std::vector<std::pair<const RecordFieldInfo*, FieldValue>> converted;
    for (const auto& [n, v] : value.fields) {
        const RecordFieldInfo* f = FindField(n);
        if (!f) throw FieldError("record " + name + " has no field '" + n + "'");
        converted.emplace_back(f, detail::ConvertForField(f->type, v, n));
    }
    // Only the fields named in value are set, in its order; the others keep what they had, and for
    // a name given twice the last value stays.
    for (auto& [f, v] : converted) f->set(record, v);
}

// Lists the root type's fields first and this type's own last. A name used by both a base and a
// derived type appears twice, while FindField returns only the derived one.
std::vector<const FieldInfo*> TypeInfo::AllFields() const {
    std::vector<const FieldInfo*> out = base ? base->AllFields() : std::vector<const FieldInfo*>{};
    for (const auto& f : fields) out.push_back(&f);
    return out;
}

// Starts at this type and moves up to the root, so a derived field hides a base field of the same
// name.
const FieldInfo* TypeInfo::FindField(std::string_view field) const {
    for (const TypeInfo* t = this; t; t = t->base)
        for (const auto& f : t->fields)
            if (f.name == field) return &f;
    return nullptr;
}

// A type counts as its own base, so the name of the type itself gives true.
bool TypeInfo::IsA(std::string_view type_name) const {
    for (const TypeInfo* t = this; t; t = t->base)
        if (t->name == type_name) return true;
    return false;
}

// The nearest type with an order of its own decides. order_set tells an explicit 0 from none:
// under a base with order 10, a derived type without an order gets 10, and one set to 0 gets 0.
int TypeInfo::ExecutionOrder() const {
    for (const TypeInfo* t = this; t; t = t->base)
        if (t->order_set) return t->execution_order;
    return 0;
}

namespace detail {

std::string DemangledName(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = (status == 0 && name) ? name : type.name();
    // __cxa_demangle allocates the name with malloc and returns null on failure, which free
    // accepts. out holds its own copy by now.
    std::free(name);
    return out;
}

// Adds a C++ component type below an already registered base. A type seen before gives back its
// existing info, renamed if its first name was only automatic; a different explicit name, or a
// name held by another type, throws TypeError.
TypeInfo& RegisterType(std::string name, std::type_index cpp_type, std::type_index base_cpp_type,
                       std::function<std::unique_ptr<Component>()> factory, uint32_t hooks) {
    Registry& r = Reg();
    auto base_it = r.by_cpp.find(base_cpp_type);
    if (base_it == r.by_cpp.end()) throw TypeError("base type of " + name + " is not registered");
    TypeInfo* base = base_it->second;

    if (auto it = r.by_cpp.find(cpp_type); it != r.by_cpp.end()) {
        TypeInfo* info = it->second;
        // Repeating a registration is harmless: the first call's base, factory and hooks stay in
        // force.
        if (info->name == name) return *info;
        if (!info->auto_named)
            throw TypeError("type " + info->name + " registered again as " + name);
        // Checked before extract() below, so that a clash leaves the old entry in place.
        if (r.by_name.count(name)) throw TypeError("type name " + name + " is already registered");
        // First registered implicitly under its C++ name: take the explicit name and base now.
        auto node = r.by_name.extract(info->name);
        // Must come after extract(), which still needs the old name to find the node. Moving the
        // node keeps the TypeInfo at its address, so pointers held by by_cpp and by derived types
        // stay valid.
        info->name = name;
        info->auto_named = false;
        info->base = base;
        info->base_name = base->name;
        node.key() = name;
        r.by_name.insert(std::move(node));
        return *info;
    }
    if (r.by_name.count(name)) throw TypeError("type name " + name + " is already registered");
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->base = base;
    info->base_name = base->name;
    info->factory = std::move(factory);
    info->hooks = hooks;
    info->cpp_type = cpp_type;
    // Taken before the move into by_name, which leaves info empty.
    TypeInfo* raw = info.get();
    r.by_cpp[cpp_type] = raw;
    r.by_name[name] = std::move(info);
    return *raw;
}

const TypeInfo* FindTypeByCpp(std::type_index cpp_type) {
    Registry& r = Reg();
    auto it = r.by_cpp.find(cpp_type);
    return it == r.by_cpp.end() ? nullptr : it->second;
}

// Repeating the same name and C++ type returns the existing info. Unlike RegisterType there is no
// renaming: a second name for the type, or a name already taken, throws TypeError.
RecordInfo& RegisterRecordType(std::string name, std::type_index cpp_type) {
    Registry& r = Reg();
    if (auto it = r.records_by_cpp.find(cpp_type); it != r.records_by_cpp.end()) {
        if (it->second->name == name) return *it->second;
        throw TypeError("record " + it->second->name + " registered again as " + name);
    }
    if (r.records.count(name)) throw TypeError("record name " + name + " is already registered");
    auto info = std::make_unique<RecordInfo>();
    info->name = name;
    info->cpp_type = cpp_type;
    RecordInfo* raw = info.get();
    r.records_by_cpp[cpp_type] = raw;
    r.records[name] = std::move(info);
    return *raw;
}

const RecordInfo* FindRecordByCpp(std::type_index cpp_type) {
    Registry& r = Reg();
    auto it = r.records_by_cpp.find(cpp_type);
    return it == r.records_by_cpp.end() ? nullptr : it->second;
}

// Throws where FindRecordByCpp returns null, which forces a record type to be registered before a
// field that uses it.
const RecordInfo& RecordOf(const std::type_info& type) {
    if (const RecordInfo* info = FindRecordByCpp(type)) return *info;
    throw TypeError("record type " + DemangledName(type) +
                    " is used by a field before it is registered");
}

// A field with a known name is replaced in its old position, so running a registration again
// neither duplicates nor reorders fields.
void AddRecordField(RecordInfo& info, RecordFieldInfo field) {
    for (auto& f : info.fields)
        if (f.name == field.name) {
            f = std::move(field);
            return;
        }
    info.fields.push_back(std::move(field));
}

// Looks only at the type's own fields. A base field of the same name is left alone and becomes
// hidden in FindField.
void AddFieldTo(TypeInfo& info, FieldInfo field) {
    for (auto& f : info.fields)
        if (f.name == field.name) {
            f = std::move(field);  // same registration run twice
            return;
        }
    info.fields.push_back(std::move(field));
}

// Wraps the object in the handle that fits its real class, tried in turn as scene object,
// component and asset. Null and objects of other classes give an empty value.
FieldValue EngineRefValue(const EngineRef& ref) {
    EngineObject* o = ref.Get();
    if (!o) return {};
    if (auto* so = dynamic_cast<SceneObject*>(o)) return FieldValue(ObjectHandle(so));
    if (auto* c = dynamic_cast<Component*>(o)) return FieldValue(ComponentHandle(c));
    if (auto* a = dynamic_cast<AssetObject*>(o)) {
        // The reference's own shared pointer is used if it holds this asset. Otherwise
        // weak_from_this() finds an existing owner, and lock() gives null when there is none.
        if (ref.asset.get() == a) return FieldValue(ref.asset);
        if (AssetPtr held = a->weak_from_this().lock()) return FieldValue(std::move(held));
        return {};  // an asset nobody shares cannot be handed on
    }
    return {};
}

// Values of other kinds, an empty value among them, give an empty reference, as does a null or
// destroyed asset.
EngineRef EngineRefFrom(const FieldValue& value) {
    if (value.Is<ObjectHandle>()) return EngineRef(value.As<ObjectHandle>());
    if (value.Is<ComponentHandle>()) return EngineRef(value.As<ComponentHandle>());
    if (value.Is<AssetPtr>()) {
        const AssetPtr& a = value.As<AssetPtr>();
        if (a && !a->IsDestroyed()) return EngineRef(a);
    }
    return {};
}

// Entry point for conversions, called by SetField, by RecordInfo::Write and for fields of nested
// records. Local references are refused here and again for each list element, before ConvertScalar
// sees them.
FieldValue ConvertForField(const FieldType& type, const FieldValue& value, std::string_view field) {
    if (value.Is<LocalRef>())
        throw FieldError("field '" + std::string(field) +
                         "': a local reference outside a description");
    if (type.kind != FieldKind::List)
        return ConvertScalar(type.kind, type.ref_type, value, field, type);
    // A single value is not wrapped into a list of one.
    if (!value.Is<FieldList>()) BadValue(field, type);
    FieldList out;
    for (const FieldValue& e : value.As<FieldList>()) {
        if (e.Is<LocalRef>())
            throw FieldError("field '" + std::string(field) +
                             "': a local reference outside a description");
        // Each element is converted to the element kind, so [1, 2.5] for a list of floats becomes
        // [1.0, 2.5]. The first bad element throws and drops the whole result; an empty list stays
        // empty.
        out.push_back(ConvertScalar(type.element, type.ref_type, e, field, type));
    }
    return FieldValue(std::move(out));
}

}  // namespace detail

const RecordInfo* TypeRegistry::FindRecord(std::string_view name) {
    Registry& r = Reg();
    auto it = r.records.find(name);
    return it == r.records.end() ? nullptr : it->second.get();
}

// Adds a type known only by name, with its base also found by name, so the base may be a C++ type
// or another named one.
TypeInfo& TypeRegistry::RegisterNamed(std::string name, std::string base_name,
                                      std::function<std::unique_ptr<Component>()> factory) {
    Registry& r = Reg();
    auto base_it = r.by_name.find(base_name);
    if (base_it == r.by_name.end())
        throw TypeError("base type " + base_name + " is not registered");
    if (auto it = r.by_name.find(name); it != r.by_name.end()) {
        // The same name and base again returns the first info, and the new factory is dropped.
        // typeid(void) stands for having no C++ type, so a name held by a C++ type is a clash even
        // if the base agrees.
        if (it->second->base_name == base_name && it->second->cpp_type == typeid(void))
            return *it->second;
        throw TypeError("type name " + name + " is already registered");
    }
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->base = base_it->second.get();
    info->base_name = base_name;
    info->factory = std::move(factory);
    // The caller passes no hook mask, so the full one is set.
    info->hooks = kHookAll;
    TypeInfo* raw = info.get();
    r.by_name[name] = std::move(info);
    return *raw;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) {
    Registry& r = Reg();
    auto it = r.by_name.find(name);
    return it == r.by_name.end() ? nullptr : it->second.get();
}

// The caller owns the new component. Unknown names and types without a factory, such as the root,
// are reported with separate errors.
std::unique_ptr<Component> TypeRegistry::Create(std::string_view name) {
    const TypeInfo* info = Find(name);
    if (!info) throw TypeError("unknown component type " + std::string(name));
    if (!info->factory)
        throw TypeError("component type " + std::string(name) + " cannot be created");
    return info->factory();
}

// An unknown type name gives false instead of an error, and so does an unknown base name.
bool TypeRegistry::IsA(std::string_view type_name, std::string_view base_name) {
    const TypeInfo* info = Find(type_name);
    return info && info->IsA(base_name);
}

// The map keeps its keys sorted, so the names come out in order whatever the order of
// registration.
std::vector<std::string> TypeRegistry::Names() {
    std::vector<std::string> out;
    for (const auto& [name, info] : Reg().by_name) out.push_back(name);
    return out;
}

void TypeRegistry::SetField(Component& component, std::string_view field, const FieldValue& value) {
    const FieldInfo* f = component.Type().FindField(field);
    // A field without a setter is reported just like a missing one.
    if (!f || !f->set)
        throw FieldError("type " + component.TypeName() + " has no field '" + std::string(field) +
                         "'");
    // The conversion finishes before the setter is called, so a value that does not fit leaves the
    // component as it was.
    f->set(component, detail::ConvertForField(f->type, value, field));
}

FieldValue TypeRegistry::GetField(const Component& component, std::string_view field) {
    const FieldInfo* f = component.Type().FindField(field);
    if (!f || !f->get)
        throw FieldError("type " + component.TypeName() + " has no field '" + std::string(field) +
                         "'");
    // The getter's value is returned as it is; conversion happens only on the way in.
    return f->get(component);
}

}  // namespace engine
