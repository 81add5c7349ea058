// Class and object handles of the Java bridge, and conversion of results to callers' types.
#include "java/handles.h"

#include "class_def.h"

namespace java {
namespace detail {

// Connects callers' C++ types with the bridge's untyped values. A handle leads to the class
// definition or instance behind it, the member is looked up and run there, and a FromResult
// specialisation converts the Value that comes back. Handles share ownership of their target;
// using an empty one raises BridgeError, while a missing member or a result of the wrong kind
// raises a JavaException.
Value ToValue(const ObjectRef& object) {
    return Value(object.Ptr());
}

namespace {

// The flag picks the error class: a method giving an int but read as bool is reported as
// kNoSuchMethod with "gives int, not boolean", a field as kNoSuchField.
[[noreturn]] void Mismatch(const Value& value, ValueKind want, std::string_view member,
                           std::string_view class_name, bool field) {
    Throw(field ? kNoSuchField : kNoSuchMethod,
          "'" + std::string(member) + "' of " + std::string(class_name) + " gives " +
              ValueKindName(value.Kind()) + ", not " + ValueKindName(want));
}

// p points into value, so the result is copied out. A null p means another kind is held; an int is
// not widened to a long here.
template <typename T>
T Take(const T* p, const Value& value, ValueKind want, std::string_view member,
       std::string_view class_name, bool field) {
    if (!p) Mismatch(value, want, member, class_name, field);
    return *p;
}

}  // namespace

template <>
void FromResult<void>(Value, std::string_view, std::string_view, bool) {}

template <>
bool FromResult<bool>(Value v, std::string_view m, std::string_view c, bool f) {
    return Take(v.AsBool(), v, ValueKind::Bool, m, c, f);
}

template <>
std::int32_t FromResult<std::int32_t>(Value v, std::string_view m, std::string_view c, bool f) {
    return Take(v.AsInt(), v, ValueKind::Int, m, c, f);
}

template <>
std::int64_t FromResult<std::int64_t>(Value v, std::string_view m, std::string_view c, bool f) {
    return Take(v.AsLong(), v, ValueKind::Long, m, c, f);
}

template <>
float FromResult<float>(Value v, std::string_view m, std::string_view c, bool f) {
    return Take(v.AsFloat(), v, ValueKind::Float, m, c, f);
}

// A null string or array reads as empty.
template <>
std::string FromResult<std::string>(Value v, std::string_view m, std::string_view c, bool f) {
    // Null has to be caught first, because AsString gives nullptr for it and Take would report a
    // mismatch.
    if (v.IsNull()) return {};
    return Take(v.AsString(), v, ValueKind::String, m, c, f);
}

template <>
Bytes FromResult<Bytes>(Value v, std::string_view m, std::string_view c, bool f) {
    if (v.IsNull()) return {};
    return Take(v.AsBytes(), v, ValueKind::Bytes, m, c, f);
}

template <>
ObjectRef FromResult<ObjectRef>(Value v, std::string_view m, std::string_view c, bool f) {
    if (v.IsNull()) return ObjectRef();
    return ObjectRef(Take(v.AsObject(), v, ValueKind::Object, m, c, f));
}

}  // namespace detail

ClassRef::ClassRef(std::string_view name) : class_(Registry::Find(name)) {}

const ClassDef& ClassRef::Def() const {
    if (!class_) throw BridgeError("Java class handle used after release");
    return *class_;
}

const std::string& ClassRef::Name() const {
    return Def().Name();
}

Value ClassRef::Invoke(std::string_view method, Args args) const {
    const ClassDef& def = Def();
    auto fn = def.FindStatic(method);
    if (!fn)
        Throw(kNoSuchMethod, "no static method '" + std::string(method) + "' in " + def.Name());
    // fn is a copy, so the class lock is free here and the method may call back into its own
    // class.
    return RunJava([&] { return (*fn)(args); });
}

Value ClassRef::ReadField(std::string_view field) const {
    const ClassDef& def = Def();
    auto value = def.ReadStaticField(field);
    if (!value)
        Throw(kNoSuchField, "no static field '" + std::string(field) + "' in " + def.Name());
    return *value;
}

void ClassRef::WriteField(std::string_view field, Value value) const {
    // Called just for its release check: Def gives a const definition, and the write needs the
    // non-const one behind class_.
    Def();
    class_->WriteStaticField(field, std::move(value));
}

ObjectRef ClassRef::NewWith(Args args) const {
    const ClassDef& def = Def();
    auto ctor = def.Ctor();
    // Without a constructor only an empty argument list is accepted; with one, judging the
    // arguments is left to it.
    if (!ctor && !args.empty()) {
        Throw(kNoSuchMethod,
              "no constructor with " + std::to_string(args.size()) + " arguments in " + def.Name());
    }
    // The instance has a shared owner before the constructor runs, so shared_from_this works
    // inside it, and a throwing constructor leaves no object behind.
    auto instance = std::make_shared<Instance>(class_);
    if (ctor) RunJava([&] { (*ctor)(*instance, args); });
    return ObjectRef(std::move(instance));
}

Instance& ObjectRef::Self() const {
    if (!instance_) throw BridgeError("Java object handle is null or released");
    return *instance_;
}

const std::string& ObjectRef::ClassName() const {
    return Self().ClassName();
}

Value ObjectRef::Invoke(std::string_view method, Args args) const {
    return Self().Call(method, args);
}

}  // namespace java
