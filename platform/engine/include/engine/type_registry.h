// Component type registry: one description per type (name, base, factory, execution order and
// editor-set fields with their kinds and accessors). Scene and template loading, cloning,
// reflection by name and scripting all read these descriptions.
//
//   TypeRegistry::Register<Mover>("Mover")           // base defaults to Component
//       .Field("speed", &Mover::speed)
//       .Field("target", &Mover::target)             // ObjectHandle -> object reference
//       .Order(-10);
//
// Records are plain structs (aggregates) registered with their own fields; a field of a record
// type, or a list of them, then holds a RecordValue (a JSON object in descriptions):
//
//   TypeRegistry::RegisterRecord<Wave>("Wave").Field("count", &Wave::count);
//
// A std::shared_ptr of an AssetObject type is an asset reference ({"asset": name} in JSON); a
// std::shared_ptr of a record type holds the record (none reads as a default record). An
// EngineRef field refers to any engine object: its value is an ObjectHandle, a ComponentHandle,
// an AssetPtr or none.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <variant>
#include <vector>

#include "engine/animation_curve.h"
#include "engine/asset_object.h"
#include "engine/bounds.h"
#include "engine/color32.h"
#include "engine/component.h"
#include "engine/engine_ref.h"
#include "engine/errors.h"
#include "engine/gradient.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/rect.h"

namespace engine {

class Collision;
class Collision2D;
class Collider;
class Collider2D;
class CollisionReceiver;
class TriggerReceiver;
class CollisionReceiver2D;
class TriggerReceiver2D;

enum class FieldKind {
    Bool,
    Int,
    Float,
    Double,
    String,
    Vector2,
    Vector3,
    Vector4,
    Quaternion,
    Color,
    ObjectRef,     // a scene object
    ComponentRef,  // a component of FieldType::ref_type (or derived)
    List,          // a list of FieldType::element
    Color32,
    Rect,
    Bounds,
    Gradient,
    AnimationCurve,
    AssetRef,   // an asset of FieldType::ref_type (or derived), held by std::shared_ptr
    Record,     // a registered record of FieldType::ref_type
    EngineRef,  // any engine object: a scene object, a component or an asset
};

const char* FieldKindName(FieldKind kind);

struct FieldType {
    FieldType(FieldKind k = FieldKind::Int, FieldKind e = FieldKind::Int, std::string ref = {})
        : kind(k), element(e), ref_type(std::move(ref)) {}
    FieldKind kind = FieldKind::Int;
    FieldKind element = FieldKind::Int;  // List only; lists of lists are not supported
    // ComponentRef / AssetRef / Record (or lists of them): the component, asset or record type.
    std::string ref_type;
    // AssetRef: whether an asset fits the field's asset type.
    bool (*asset_accepts)(const AssetObject&) = nullptr;
};

// A reference inside an object description, to the object or component whose description has
// this id; resolved when the description is instantiated.
struct LocalRef {
    int id = 0;
    friend bool operator==(LocalRef a, LocalRef b) { return a.id == b.id; }
};

struct FieldValue;
using FieldList = std::vector<FieldValue>;
using AssetPtr = std::shared_ptr<AssetObject>;

// A record's value: its type name and field values by name, in the record's field order.
struct RecordValue {
    std::string type;
    std::vector<std::pair<std::string, FieldValue>> fields;
    const FieldValue* Find(std::string_view name) const;
    friend bool operator==(const RecordValue& a, const RecordValue& b);
};

// A field's value as the registry passes it around. Int holds every integer kind, Double both
// float kinds.
struct FieldValue {
    using Variant =
        std::variant<std::monostate, bool, int64_t, double, std::string, Vector2, Vector3, Vector4,
                     Quaternion, Color, ObjectHandle, ComponentHandle, LocalRef, FieldList, Color32,
                     Rect, Bounds, Gradient, AnimationCurve, AssetPtr, RecordValue>;
    Variant value;

    FieldValue() = default;
    FieldValue(bool v) : value(std::in_place_type<bool>, v) {}
    FieldValue(int v) : value(std::in_place_type<int64_t>, v) {}
    FieldValue(int64_t v) : value(std::in_place_type<int64_t>, v) {}
    FieldValue(float v) : value(std::in_place_type<double>, v) {}
    FieldValue(double v) : value(std::in_place_type<double>, v) {}
    FieldValue(const char* v) : value(std::in_place_type<std::string>, v) {}
    FieldValue(std::string v) : value(std::in_place_type<std::string>, std::move(v)) {}
    FieldValue(Vector2 v) : value(std::in_place_type<Vector2>, v) {}
    FieldValue(Vector3 v) : value(std::in_place_type<Vector3>, v) {}
    FieldValue(Vector4 v) : value(std::in_place_type<Vector4>, v) {}
    FieldValue(Quaternion v) : value(std::in_place_type<Quaternion>, v) {}
    FieldValue(Color v) : value(std::in_place_type<Color>, v) {}
    FieldValue(ObjectHandle v) : value(std::in_place_type<ObjectHandle>, v) {}
    FieldValue(ComponentHandle v) : value(std::in_place_type<ComponentHandle>, v) {}
    // Handles of component subclasses. SceneObject is ruled out before the base check, which
    // needs a complete type and SceneObject may only be declared here.
    template <class T>
    requires(!std::is_same_v<T, SceneObject> && !std::is_same_v<T, Component> &&
             std::is_base_of_v<Component, T>) FieldValue(Handle<T> v)
        : value(std::in_place_type<ComponentHandle>, ComponentHandle(v)) {}
    FieldValue(LocalRef v) : value(std::in_place_type<LocalRef>, v) {}
    FieldValue(FieldList v) : value(std::in_place_type<FieldList>, std::move(v)) {}
    FieldValue(Color32 v) : value(std::in_place_type<Color32>, v) {}
    FieldValue(Rect v) : value(std::in_place_type<Rect>, v) {}
    FieldValue(Bounds v) : value(std::in_place_type<Bounds>, v) {}
    FieldValue(Gradient v) : value(std::in_place_type<Gradient>, std::move(v)) {}
    FieldValue(AnimationCurve v) : value(std::in_place_type<AnimationCurve>, std::move(v)) {}
    FieldValue(AssetPtr v) : value(std::in_place_type<AssetPtr>, std::move(v)) {}
    template <class T>
    requires(std::is_base_of_v<AssetObject, T> && !std::is_same_v<T, AssetObject>)
        FieldValue(std::shared_ptr<T> v)
        : value(std::in_place_type<AssetPtr>, std::move(v)) {}
    FieldValue(RecordValue v) : value(std::in_place_type<RecordValue>, std::move(v)) {}

    bool IsNone() const { return std::holds_alternative<std::monostate>(value); }
    template <class T>
    bool Is() const {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    const T& As() const {
        return std::get<T>(value);
    }
    friend bool operator==(const FieldValue& a, const FieldValue& b) { return a.value == b.value; }
};

using FieldGetter = std::function<FieldValue(const Component&)>;
using FieldSetter = std::function<void(Component&, const FieldValue&)>;

struct FieldInfo {
    std::string name;
    FieldType type;
    FieldGetter get;
    FieldSetter set;  // receives a value already converted to the field's kind
};

// Which life-cycle hooks a type overrides; the frame loop keeps per-hook lists of only these.
enum HookBits : uint32_t {
    kHookFixedUpdate = 1u << 0,
    kHookUpdate = 1u << 1,
    kHookLateUpdate = 1u << 2,
    kHookAll = 0x7,
};

// Which contact calls a type overrides, per receiver interface and phase: a call left to the
// interface's empty one needs no delivery (nor a record). Types not registered from their C++
// type take every call.
enum ContactCallBits : uint32_t {
    kCallCollisionEnter = 1u << 0,
    kCallCollisionStay = 1u << 1,
    kCallCollisionExit = 1u << 2,
    kCallTriggerEnter = 1u << 3,
    kCallTriggerStay = 1u << 4,
    kCallTriggerExit = 1u << 5,
    kCallCollisionEnter2D = 1u << 6,
    kCallCollisionStay2D = 1u << 7,
    kCallCollisionExit2D = 1u << 8,
    kCallTriggerEnter2D = 1u << 9,
    kCallTriggerStay2D = 1u << 10,
    kCallTriggerExit2D = 1u << 11,
    kContactCallsAll = 0xfff,
};

inline constexpr size_t kTypeFactSlots = 32;

struct TypeInfo {
    std::string name;
    std::string base_name;  // "" for Component itself
    const TypeInfo* base = nullptr;
    std::function<std::unique_ptr<Component>()> factory;  // empty for abstract types
    std::vector<FieldInfo> fields;                        // declared on this type only
    int execution_order = 0;
    bool order_set = false;  // false: the base's order applies
    uint32_t hooks = kHookAll;
    uint32_t contact_calls = kContactCallsAll;  // ContactCallBits
    std::type_index cpp_type = typeid(void);
    bool auto_named = false;  // registered on first use under its C++ name
    // Facts about the C++ type worked out at run time, one per detail::TypeFactCache:
    // 0 not known yet, 1 false, 2 true.
    mutable uint8_t facts[kTypeFactSlots] = {};

    // Fields of the base types first, then this type's.
    std::vector<const FieldInfo*> AllFields() const;
    const FieldInfo* FindField(std::string_view field) const;
    bool IsA(std::string_view type_name) const;
    int ExecutionOrder() const;
};

// A field of a record, read and written on the record's address.
struct RecordFieldInfo {
    std::string name;
    FieldType type;
    std::function<FieldValue(const void*)> get;
    std::function<void(void*, const FieldValue&)> set;  // value already converted
};

struct RecordInfo {
    std::string name;
    std::type_index cpp_type = typeid(void);
    std::vector<RecordFieldInfo> fields;
    const RecordFieldInfo* FindField(std::string_view field) const;
    // The record's value as a RecordValue, and back (fields missing from the value keep theirs).
    // Write throws FieldError for unknown fields or values of the wrong kind.
    RecordValue Read(const void* record) const;
    void Write(void* record, const RecordValue& value) const;
};

class TypeRegistry;

// Returned by RegisterRecord (and by data-asset registrations): adds fields to a record type.
template <class T>
class RecordBuilder {
public:
    explicit RecordBuilder(RecordInfo& info) : info_(&info) {}
    template <class M>
    RecordBuilder& Field(std::string name, M T::*member);
    const RecordInfo& Info() const { return *info_; }

private:
    RecordInfo* info_;
};

// Returned by Register: adds fields and settings to the type being registered.
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(&info) {}

    template <class M>
    TypeBuilder& Field(std::string name, M T::*member);
    // A field of a plain member struct of T (such as "box.title" for T::box.title), of the
    // kind its own type gives.
    template <class R, class M>
    TypeBuilder& Field(std::string name, R T::*record, M R::*member);
    TypeBuilder& Field(std::string name, FieldType type, FieldGetter get, FieldSetter set) {
        AddField({std::move(name), std::move(type), std::move(get), std::move(set)});
        return *this;
    }
    // Lower runs earlier; default 0, or the base type's order.
    TypeBuilder& Order(int order) {
        info_->execution_order = order;
        info_->order_set = true;
        return *this;
    }
    const TypeInfo& Info() const { return *info_; }

private:
    friend class TypeRegistry;
    // Made on first use under its C++ name: a later explicit registration renames it.
    TypeBuilder& AutoNamed() {
        info_->auto_named = true;
        return *this;
    }
    void AddField(FieldInfo field);
    TypeInfo* info_;
};

namespace detail {
template <class T>
uint32_t DetectHooks();
template <class T>
uint32_t DetectContactCalls();
template <class M>
struct FieldTraits;
// Implemented in type_registry.cpp.
TypeInfo& RegisterType(std::string name, std::type_index cpp_type, std::type_index base_cpp_type,
                       std::function<std::unique_ptr<Component>()> factory, uint32_t hooks);
const TypeInfo* FindTypeByCpp(std::type_index cpp_type);
RecordInfo& RegisterRecordType(std::string name, std::type_index cpp_type);
const RecordInfo* FindRecordByCpp(std::type_index cpp_type);
void AddRecordField(RecordInfo& info, RecordFieldInfo field);
void AddFieldTo(TypeInfo& info, FieldInfo field);
std::string DemangledName(const std::type_info& type);
FieldValue ConvertForField(const FieldType& type, const FieldValue& value, std::string_view field);
// An EngineRef as a field value (by the object's kind), and back.
FieldValue EngineRefValue(const EngineRef& ref);
EngineRef EngineRefFrom(const FieldValue& value);
}  // namespace detail

class TypeRegistry {
public:
    // Registers T under name with Base's registration as its base (Base is registered first with
    // its C++ name when it is not yet). Registering the same T again returns the same entry;
    // another type under a taken name throws TypeError.
    template <class T, class Base = Component>
    static TypeBuilder<T> Register(std::string name) {
        static_assert(std::is_base_of_v<Component, T>, "component types derive from Component");
        static_assert(std::is_base_of_v<Base, T>, "Base must be a base of T");
        if constexpr (!std::is_same_v<Base, Component>) Of<Base>();
        std::function<std::unique_ptr<Component>()> factory;
        if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
            factory = [] { return std::unique_ptr<Component>(new T()); };
        TypeInfo& info = detail::RegisterType(std::move(name), typeid(T), typeid(Base),
                                              std::move(factory), detail::DetectHooks<T>());
        info.contact_calls = detail::DetectContactCalls<T>();
        return TypeBuilder<T>(info);
    }

    // A type known only by name (a scripted type): factory builds a C++ component of some
    // registered class, which then reports this type's name.
    static TypeInfo& RegisterNamed(std::string name, std::string base_name,
                                   std::function<std::unique_ptr<Component>()> factory);

    // T's entry, registered on first use under its C++ name (base: Component) when needed.
    template <class T>
    static const TypeInfo& Of() {
        if (const TypeInfo* info = detail::FindTypeByCpp(typeid(T))) return *info;
        return Register<T>(detail::DemangledName(typeid(T))).AutoNamed().Info();
    }

    // Registers a plain struct as a record type. Registering the same T again returns the same
    // entry; another type under a taken record name throws TypeError.
    template <class T>
    static RecordBuilder<T> RegisterRecord(std::string name) {
        static_assert(std::is_default_constructible_v<T>, "records are default-constructible");
        return RecordBuilder<T>(detail::RegisterRecordType(std::move(name), typeid(T)));
    }
    static const RecordInfo* FindRecord(std::string_view name);

    static const TypeInfo* Find(std::string_view name);
    // New component of the named type, not attached; throws TypeError for unknown/abstract.
    static std::unique_ptr<Component> Create(std::string_view name);
    static bool IsA(std::string_view type_name, std::string_view base_name);
    static std::vector<std::string> Names();

    // Field access by name; throw FieldError for unknown fields or values of the wrong kind.
    // Numbers convert between the integer and floating kinds; none clears a reference.
    static void SetField(Component& component, std::string_view field, const FieldValue& value);
    static FieldValue GetField(const Component& component, std::string_view field);
};

// ---- implementation details ----

namespace detail {

// Hooks a type overrides. A hook that cannot be inspected (declared private in T) counts as
// overridden.
struct HookDetector {
    template <class T>
    static uint32_t Detect() {
        uint32_t mask = 0;
        if constexpr (requires { &T::FixedUpdate; }) {
            if constexpr (!std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>)
                mask |= kHookFixedUpdate;
        } else {
            mask |= kHookFixedUpdate;
        }
        if constexpr (requires { &T::Update; }) {
            if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>)
                mask |= kHookUpdate;
        } else {
            mask |= kHookUpdate;
        }
        if constexpr (requires { &T::LateUpdate; }) {
            if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>)
                mask |= kHookLateUpdate;
        } else {
            mask |= kHookLateUpdate;
        }
        return mask;
    }
};

template <class T>
uint32_t DetectHooks() {
    return HookDetector::Detect<T>();
}

// Contact calls a type overrides. Where T does not override a call, lookup finds the receiver
// interface's own member, of exactly the interface's member pointer type; a member that cannot
// be inspected (not public in T, or ambiguous) counts as overridden, as does one in a type that
// has no such interface.
#define ENGINE_CONTACT_CALL(bit, call, Interface, Arg)                                            \
    if constexpr (requires { &T::call; }) {                                                       \
        if constexpr (!std::is_same_v<decltype(&T::call), void (Interface::*)(Arg)>) mask |= bit; \
    } else {                                                                                      \
        mask |= bit;                                                                              \
    }
template <class T>
uint32_t DetectContactCalls() {
    uint32_t mask = 0;
    ENGINE_CONTACT_CALL(kCallCollisionEnter, OnCollisionEnter, CollisionReceiver, const Collision&)
    ENGINE_CONTACT_CALL(kCallCollisionStay, OnCollisionStay, CollisionReceiver, const Collision&)
    ENGINE_CONTACT_CALL(kCallCollisionExit, OnCollisionExit, CollisionReceiver, const Collision&)
    ENGINE_CONTACT_CALL(kCallTriggerEnter, OnTriggerEnter, TriggerReceiver, Collider&)
    ENGINE_CONTACT_CALL(kCallTriggerStay, OnTriggerStay, TriggerReceiver, Collider&)
    ENGINE_CONTACT_CALL(kCallTriggerExit, OnTriggerExit, TriggerReceiver, Collider&)
    ENGINE_CONTACT_CALL(kCallCollisionEnter2D, OnCollisionEnter2D, CollisionReceiver2D,
                        const Collision2D&)
    ENGINE_CONTACT_CALL(kCallCollisionStay2D, OnCollisionStay2D, CollisionReceiver2D,
                        const Collision2D&)
    ENGINE_CONTACT_CALL(kCallCollisionExit2D, OnCollisionExit2D, CollisionReceiver2D,
                        const Collision2D&)
    ENGINE_CONTACT_CALL(kCallTriggerEnter2D, OnTriggerEnter2D, TriggerReceiver2D, Collider2D&)
    ENGINE_CONTACT_CALL(kCallTriggerStay2D, OnTriggerStay2D, TriggerReceiver2D, Collider2D&)
    ENGINE_CONTACT_CALL(kCallTriggerExit2D, OnTriggerExit2D, TriggerReceiver2D, Collider2D&)
    return mask;
}
#undef ENGINE_CONTACT_CALL

template <class M, class = void>
struct FieldTraitsImpl;

template <class M>
struct FieldTraits : FieldTraitsImpl<M> {};

template <>
struct FieldTraitsImpl<bool> {
    static FieldType Type() { return {FieldKind::Bool}; }
    static FieldValue Get(const bool& v) { return v; }
    static void Set(bool& dst, const FieldValue& v) { dst = v.As<bool>(); }
};

template <class M>
struct FieldTraitsImpl<
    M, std::enable_if_t<(std::is_integral_v<M> && !std::is_same_v<M, bool>) || std::is_enum_v<M>>> {
    static FieldType Type() { return {FieldKind::Int}; }
    static FieldValue Get(const M& v) { return static_cast<int64_t>(v); }
    static void Set(M& dst, const FieldValue& v) { dst = static_cast<M>(v.As<int64_t>()); }
};

template <>
struct FieldTraitsImpl<float> {
    static FieldType Type() { return {FieldKind::Float}; }
    static FieldValue Get(const float& v) { return static_cast<double>(v); }
    static void Set(float& dst, const FieldValue& v) { dst = static_cast<float>(v.As<double>()); }
};

template <>
struct FieldTraitsImpl<double> {
    static FieldType Type() { return {FieldKind::Double}; }
    static FieldValue Get(const double& v) { return v; }
    static void Set(double& dst, const FieldValue& v) { dst = v.As<double>(); }
};

template <>
struct FieldTraitsImpl<std::string> {
    static FieldType Type() { return {FieldKind::String}; }
    static FieldValue Get(const std::string& v) { return v; }
    static void Set(std::string& dst, const FieldValue& v) { dst = v.As<std::string>(); }
};

#define ENGINE_PLAIN_FIELD(Type_, Kind_)                                          \
    template <>                                                                   \
    struct FieldTraitsImpl<Type_> {                                               \
        static FieldType Type() { return {FieldKind::Kind_}; }                    \
        static FieldValue Get(const Type_& v) { return v; }                       \
        static void Set(Type_& dst, const FieldValue& v) { dst = v.As<Type_>(); } \
    };
ENGINE_PLAIN_FIELD(Vector2, Vector2)
ENGINE_PLAIN_FIELD(Vector3, Vector3)
ENGINE_PLAIN_FIELD(Vector4, Vector4)
ENGINE_PLAIN_FIELD(Quaternion, Quaternion)
ENGINE_PLAIN_FIELD(Color, Color)
ENGINE_PLAIN_FIELD(ObjectHandle, ObjectRef)
ENGINE_PLAIN_FIELD(Color32, Color32)
ENGINE_PLAIN_FIELD(Rect, Rect)
ENGINE_PLAIN_FIELD(Bounds, Bounds)
ENGINE_PLAIN_FIELD(Gradient, Gradient)
ENGINE_PLAIN_FIELD(AnimationCurve, AnimationCurve)
#undef ENGINE_PLAIN_FIELD

template <class A>
struct FieldTraitsImpl<std::shared_ptr<A>, std::enable_if_t<std::is_base_of_v<AssetObject, A>>> {
    static bool Accepts(const AssetObject& a) {
        if constexpr (std::is_same_v<A, AssetObject>)
            return true;
        else
            return dynamic_cast<const A*>(&a) != nullptr;
    }
    static FieldType Type() {
        FieldType t{FieldKind::AssetRef, FieldKind::Int, DemangledName(typeid(A))};
        t.asset_accepts = &Accepts;
        return t;
    }
    static FieldValue Get(const std::shared_ptr<A>& v) { return AssetPtr(v); }
    static void Set(std::shared_ptr<A>& dst, const FieldValue& v) {
        dst = std::dynamic_pointer_cast<A>(v.As<AssetPtr>());
    }
};

template <>
struct FieldTraitsImpl<EngineRef> {
    static FieldType Type() { return {FieldKind::EngineRef}; }
    static FieldValue Get(const EngineRef& v) { return EngineRefValue(v); }
    static void Set(EngineRef& dst, const FieldValue& v) { dst = EngineRefFrom(v); }
};

// A registered record type (a plain struct); it must be registered before fields use it.
const RecordInfo& RecordOf(const std::type_info& type);
template <class R>
struct FieldTraitsImpl<R, std::enable_if_t<std::is_class_v<R> && std::is_aggregate_v<R>>> {
    static const RecordInfo& Info() { return RecordOf(typeid(R)); }
    static FieldType Type() { return {FieldKind::Record, FieldKind::Int, Info().name}; }
    static FieldValue Get(const R& v) { return Info().Read(&v); }
    static void Set(R& dst, const FieldValue& v) {
        R out{};
        Info().Write(&out, v.As<RecordValue>());
        dst = std::move(out);
    }
};

// A shared record: set makes a new record; none reads as a default one.
template <class R>
struct FieldTraitsImpl<std::shared_ptr<R>,
                       std::enable_if_t<std::is_class_v<R> && std::is_aggregate_v<R> &&
                                        !std::is_base_of_v<AssetObject, R>>> {
    static FieldType Type() { return FieldTraits<R>::Type(); }
    static FieldValue Get(const std::shared_ptr<R>& v) { return FieldTraits<R>::Get(v ? *v : R{}); }
    static void Set(std::shared_ptr<R>& dst, const FieldValue& v) {
        auto out = std::make_shared<R>();
        FieldTraits<R>::Set(*out, v);
        dst = std::move(out);
    }
};

template <class C>
struct FieldTraitsImpl<Handle<C>, std::enable_if_t<std::is_base_of_v<Component, C>>> {
    static FieldType Type() {
        FieldType t{FieldKind::ComponentRef};
        t.ref_type = TypeRegistry::Of<C>().name;
        return t;
    }
    static FieldValue Get(const Handle<C>& v) { return ComponentHandle(v); }
    static void Set(Handle<C>& dst, const FieldValue& v) {
        dst = v.As<ComponentHandle>().template As<C>();
    }
};

template <class E>
struct FieldTraitsImpl<std::vector<E>> {
    static FieldType Type() {
        FieldType inner = FieldTraits<E>::Type();
        FieldType t{FieldKind::List, inner.kind, inner.ref_type};
        t.asset_accepts = inner.asset_accepts;
        return t;
    }
    static FieldValue Get(const std::vector<E>& v) {
        FieldList list;
        list.reserve(v.size());
        for (const auto& e : v) list.push_back(FieldTraits<E>::Get(e));
        return list;
    }
    static void Set(std::vector<E>& dst, const FieldValue& v) {
        const FieldList& list = v.As<FieldList>();
        std::vector<E> out(list.size());
        for (size_t i = 0; i < list.size(); ++i) FieldTraits<E>::Set(out[i], list[i]);
        dst = std::move(out);
    }
};

}  // namespace detail

template <class T>
const TypeInfo& detail::TypeOf() {
    return TypeRegistry::Of<T>();
}

template <class T>
template <class M>
TypeBuilder<T>& TypeBuilder<T>::Field(std::string name, M T::*member) {
    using Traits = detail::FieldTraits<M>;
    FieldInfo f;
    f.name = std::move(name);
    f.type = Traits::Type();
    f.get = [member](const Component& c) { return Traits::Get(static_cast<const T&>(c).*member); };
    f.set = [member](Component& c, const FieldValue& v) {
        Traits::Set(static_cast<T&>(c).*member, v);
    };
    AddField(std::move(f));
    return *this;
}

template <class T>
template <class R, class M>
TypeBuilder<T>& TypeBuilder<T>::Field(std::string name, R T::*record, M R::*member) {
    using Traits = detail::FieldTraits<M>;
    FieldInfo f;
    f.name = std::move(name);
    f.type = Traits::Type();
    f.get = [record, member](const Component& c) {
        return Traits::Get(static_cast<const T&>(c).*record.*member);
    };
    f.set = [record, member](Component& c, const FieldValue& v) {
        Traits::Set(static_cast<T&>(c).*record.*member, v);
    };
    AddField(std::move(f));
    return *this;
}

template <class T>
template <class M>
RecordBuilder<T>& RecordBuilder<T>::Field(std::string name, M T::*member) {
    using Traits = detail::FieldTraits<M>;
    RecordFieldInfo f;
    f.name = std::move(name);
    f.type = Traits::Type();
    f.get = [member](const void* r) { return Traits::Get(static_cast<const T*>(r)->*member); };
    f.set = [member](void* r, const FieldValue& v) { Traits::Set(static_cast<T*>(r)->*member, v); };
    detail::AddRecordField(*info_, std::move(f));
    return *this;
}

template <class T>
void TypeBuilder<T>::AddField(FieldInfo field) {
    detail::AddFieldTo(*info_, std::move(field));
}

}  // namespace engine
