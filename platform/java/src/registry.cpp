// Class registry, class definitions and instances of the Java bridge.
#include "java/registry.h"

#include <atomic>

#include "class_def.h"

namespace java {
namespace {

// Keeps the process-wide table of installed classes and implements their definitions, their
// instances and the typed reading of arguments. Install puts a definition in the table and returns
// a builder that fills it; Find hands out shared ownership, so handles and instances keep a
// definition alive after it is replaced or uninstalled. An instance copies the field defaults when
// it is built but looks its methods up in the definition on each call. The registry, each
// definition and each instance have their own mutex, and bridged code runs on copies of the
// callables with the definition's and instance's locks released.
struct RegistryState {
    std::mutex mutex;  // guards classes
    std::map<std::string, std::shared_ptr<ClassDef>, std::less<>> classes;
};

// A function-local static is built on first use, so code running during static initialisation of
// another source file can already install classes.
RegistryState& State() {
    static RegistryState state;
    return state;
}

// Atomic because instances may be created and destroyed on different threads, with no common lock
// between them.
std::atomic<std::size_t> g_live_instances{0};

}  // namespace

const char* ValueKindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::Void:
            return "void";
        case ValueKind::Bool:
            return "boolean";
        case ValueKind::Int:
            return "int";
        case ValueKind::Long:
            return "long";
        case ValueKind::Float:
            return "float";
        case ValueKind::String:
            return "java.lang.String";
        case ValueKind::Bytes:
            return "byte[]";
        case ValueKind::Object:
            return "java.lang.Object";
    }
    // Reached only by a number outside the enumerators, as each of them returns above.
    return "?";
}

// The base class is initialised before the members, so what() is composed as "class: message"
// while both strings are still intact; only then are they moved.
JavaException::JavaException(std::string java_class, std::string message)
    : std::runtime_error(java_class + ": " + message),
      java_class_(std::move(java_class)),
      message_(std::move(message)) {}

void Throw(std::string java_class, std::string message) {
    throw JavaException(std::move(java_class), std::move(message));
}

Value DefaultOf(ValueKind kind) {
    switch (kind) {
        case ValueKind::Bool:
            return Value(false);
        case ValueKind::Int:
            return Value(std::int32_t{0});
        case ValueKind::Long:
            return Value(std::int64_t{0});
        case ValueKind::Float:
            return Value(0.0f);
        // String, Bytes and Object slots start as null, not as an empty text or array; a Void slot
        // gets the same value.
        default:
            return Value();
    }
}

// Kinds must match exactly: an int is refused by a long field. Null passes for String, Bytes and
// Object, so a String field takes Value() but an Int field raises kNoSuchField.
void CheckFieldValue(const std::string& class_name, std::string_view field, ValueKind kind,
                     const Value& value) {
    const bool reference =
        kind == ValueKind::String || kind == ValueKind::Bytes || kind == ValueKind::Object;
    if (value.Kind() == kind || (reference && value.IsNull())) return;
    Throw(kNoSuchField, "field '" + std::string(field) + "' of " + class_name + " is " +
                            ValueKindName(kind) + ", not " + ValueKindName(value.Kind()));
}

// ClassDef

void ClassDef::AddStatic(std::string name, StaticMethod method) {
    std::lock_guard lock(mutex_);
    // Members are keyed by name alone, so a second method of the same name replaces the first
    // instead of overloading it. Copies already handed out by FindStatic keep the earlier body.
    statics_.insert_or_assign(std::move(name), std::move(method));
}

void ClassDef::AddStaticField(std::string name, FieldSlot slot) {
    std::lock_guard lock(mutex_);
    static_fields_.insert_or_assign(std::move(name), std::move(slot));
}

void ClassDef::AddMethod(std::string name, InstanceMethod method) {
    std::lock_guard lock(mutex_);
    methods_.insert_or_assign(std::move(name), std::move(method));
}

void ClassDef::AddField(std::string name, FieldSlot slot) {
    std::lock_guard lock(mutex_);
    // Reaches only instances built afterwards, since existing ones hold their own copy of the
    // fields.
    fields_.insert_or_assign(std::move(name), std::move(slot));
}

void ClassDef::SetCtor(Constructor constructor) {
    std::lock_guard lock(mutex_);
    ctor_ = std::move(constructor);
}

std::optional<StaticMethod> ClassDef::FindStatic(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = statics_.find(name);
    if (it == statics_.end()) return std::nullopt;
    return it->second;
}

std::optional<InstanceMethod> ClassDef::FindMethod(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = methods_.find(name);
    if (it == methods_.end()) return std::nullopt;
    return it->second;
}

// nullopt means that there is no such field; a field that holds null comes back as an engaged
// optional with a null Value.
std::optional<Value> ClassDef::ReadStaticField(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = static_fields_.find(name);
    if (it == static_fields_.end()) return std::nullopt;
    return it->second.value;
}

void ClassDef::WriteStaticField(std::string_view name, Value value) {
    std::lock_guard lock(mutex_);
    auto it = static_fields_.find(name);
    if (it == static_fields_.end()) {
        Throw(kNoSuchField, "no static field '" + std::string(name) + "' in " + name_);
    }
    // The check throws before the assignment, so a refused value leaves the old one in place.
    // Check and store share one lock, which the guard also releases on a throw.
    CheckFieldValue(name_, name, it->second.kind, value);
    it->second.value = std::move(value);
}

// Returned by value so that each instance owns its slots and a write to one object does not show
// in another.
FieldMap ClassDef::FieldDefaults() const {
    std::lock_guard lock(mutex_);
    return fields_;
}

std::optional<Constructor> ClassDef::Ctor() const {
    std::lock_guard lock(mutex_);
    return ctor_;
}

// Instance

Instance::Instance(std::shared_ptr<const ClassDef> cls)
    : class_(std::move(cls)), fields_(class_->FieldDefaults()) {
    // Counted once the members are built: if copying the defaults throws, no destructor runs and
    // the count still balances.
    ++g_live_instances;
}

Instance::~Instance() {
    --g_live_instances;
}

const std::string& Instance::ClassName() const {
    return class_->Name();
}

// The lock is the instance's own. ClassName may be called under it because the name is constant
// and read without locking.
Value Instance::GetField(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = fields_.find(name);
    if (it == fields_.end()) {
        Throw(kNoSuchField, "no field '" + std::string(name) + "' in " + ClassName());
    }
    return it->second.value;
}

void Instance::SetField(std::string_view name, Value value) {
    std::lock_guard lock(mutex_);
    auto it = fields_.find(name);
    if (it == fields_.end()) {
        Throw(kNoSuchField, "no field '" + std::string(name) + "' in " + ClassName());
    }
    // A refused value throws here, before the slot is touched. The slot's kind stays as declared
    // whatever is stored later.
    CheckFieldValue(ClassName(), name, it->second.kind, value);
    it->second.value = std::move(value);
}

// The method is looked up at call time, so one added to the definition later also works on
// existing instances, unlike a new field.
Value Instance::Call(std::string_view method, const Args& args) {
    auto fn = class_->FindMethod(method);
    if (!fn) Throw(kNoSuchMethod, "no method '" + std::string(method) + "' in " + ClassName());
    // The instance mutex is not held here. It is not recursive, so holding it would block a method
    // that reads or sets a field of self.
    return RunJava([&] { return (*fn)(*this, args); });
}

// Counts instances of all classes together, so compare it with an earlier reading instead of
// expecting an absolute number.
std::size_t Instance::LiveCount() {
    return g_live_instances.load();
}

// ClassBuilder

ClassBuilder& ClassBuilder::Static(std::string name, StaticMethod method) {
    class_->AddStatic(std::move(name), std::move(method));
    return *this;
}

ClassBuilder& ClassBuilder::StaticField(std::string name, Value initial) {
    // The initial value fixes the kind for good: Value(std::int32_t{3}) makes an Int slot. An
    // initial null makes a Void slot that takes nothing but null, so a text starting as null needs
    // the ValueKind overload.
    const ValueKind kind = initial.Kind();
    class_->AddStaticField(std::move(name), FieldSlot{kind, std::move(initial)});
    return *this;
}

ClassBuilder& ClassBuilder::StaticField(std::string name, ValueKind kind) {
    class_->AddStaticField(std::move(name), FieldSlot{kind, DefaultOf(kind)});
    return *this;
}

ClassBuilder& ClassBuilder::Method(std::string name, InstanceMethod method) {
    class_->AddMethod(std::move(name), std::move(method));
    return *this;
}

ClassBuilder& ClassBuilder::Field(std::string name, Value initial) {
    // As with static fields, the slot keeps the kind of its initial value, and later writes are
    // checked against it.
    const ValueKind kind = initial.Kind();
    class_->AddField(std::move(name), FieldSlot{kind, std::move(initial)});
    return *this;
}

ClassBuilder& ClassBuilder::Field(std::string name, ValueKind kind) {
    class_->AddField(std::move(name), FieldSlot{kind, DefaultOf(kind)});
    return *this;
}

ClassBuilder& ClassBuilder::Ctor(Constructor constructor) {
    class_->SetCtor(std::move(constructor));
    return *this;
}

// Registry

ClassBuilder Registry::Install(std::string name) {
    // The definition copies the name, which leaves the original to be moved into the map below.
    auto cls = std::make_shared<ClassDef>(name);
    auto& state = State();
    std::lock_guard lock(state.mutex);
    // Replaces the table entry only; handles and instances made earlier stay with the old
    // definition. The new one can be found from here on, while the builder is still adding
    // members.
    state.classes.insert_or_assign(std::move(name), cls);
    return ClassBuilder(cls);
}

void Registry::Uninstall(std::string_view name) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    auto it = state.classes.find(name);
    // Erased through the iterator because erasing by string_view is not available before C++23. An
    // unknown name is ignored.
    if (it != state.classes.end()) state.classes.erase(it);
}

void Registry::Clear() {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.classes.clear();
}

bool Registry::IsInstalled(std::string_view name) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.classes.find(name) != state.classes.end();
}

std::shared_ptr<ClassDef> Registry::Find(std::string_view name) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    auto it = state.classes.find(name);
    // Throwing under the lock is fine for the table, as nothing was changed and the guard unlocks
    // on the way out.
    if (it == state.classes.end()) Throw(kClassNotFound, std::string(name));
    return it->second;
}

// Argument helpers

namespace {

// Maps a C++ type to the matching typed read of Value, nullptr meaning another kind. The general
// template has no body, so a type without a specialisation does not build.
template <typename T>
const T* Read(const Value& v);
template <>
const bool* Read<bool>(const Value& v) {
    return v.AsBool();
}
template <>
const std::int32_t* Read<std::int32_t>(const Value& v) {
    return v.AsInt();
}
template <>
const std::int64_t* Read<std::int64_t>(const Value& v) {
    return v.AsLong();
}
template <>
const float* Read<float>(const Value& v) {
    return v.AsFloat();
}
template <>
const std::string* Read<std::string>(const Value& v) {
    return v.AsString();
}
template <>
const Bytes* Read<Bytes>(const Value& v) {
    return v.AsBytes();
}
template <>
const InstancePtr* Read<InstancePtr>(const Value& v) {
    return v.AsObject();
}

// The kind that belongs to each type Read supports; constexpr so that Arg can fix it at compile
// time. The two sets of specialisations must stay in step.
template <typename T>
constexpr ValueKind KindOf();
template <>
constexpr ValueKind KindOf<bool>() {
    return ValueKind::Bool;
}
template <>
constexpr ValueKind KindOf<std::int32_t>() {
    return ValueKind::Int;
}
template <>
constexpr ValueKind KindOf<std::int64_t>() {
    return ValueKind::Long;
}
template <>
constexpr ValueKind KindOf<float>() {
    return ValueKind::Float;
}
template <>
constexpr ValueKind KindOf<std::string>() {
    return ValueKind::String;
}
template <>
constexpr ValueKind KindOf<Bytes>() {
    return ValueKind::Bytes;
}
template <>
constexpr ValueKind KindOf<InstancePtr>() {
    return ValueKind::Object;
}

}  // namespace

// Reads the argument at a zero-based index: with one argument, index 1 raises "missing argument
// 1". Surplus arguments are not noticed, and a wrong kind is refused without conversion.
template <typename T>
T Arg(const Args& args, std::size_t index) {
    if (index >= args.size()) {
        Throw(kIllegalArgument, "missing argument " + std::to_string(index));
    }
    const Value& v = args[index];
    if (const T* p = Read<T>(v)) return *p;
    constexpr ValueKind want = KindOf<T>();
    const bool reference =
        want == ValueKind::String || want == ValueKind::Bytes || want == ValueKind::Object;
    // Null turns into an empty text, an empty array or a null pointer, so the callee cannot tell a
    // null text from an empty one.
    if (reference && v.IsNull()) return T{};
    Throw(kIllegalArgument, "argument " + std::to_string(index) + " is " + ValueKindName(v.Kind()) +
                                ", expected " + ValueKindName(want));
}

// The template body lives in this source file, so each type used elsewhere must be instantiated
// here. A new type needs a Read, a KindOf and a line in this list.
template bool Arg<bool>(const Args&, std::size_t);
template std::int32_t Arg<std::int32_t>(const Args&, std::size_t);
template std::int64_t Arg<std::int64_t>(const Args&, std::size_t);
template float Arg<float>(const Args&, std::size_t);
template std::string Arg<std::string>(const Args&, std::size_t);
template Bytes Arg<Bytes>(const Args&, std::size_t);
template InstancePtr Arg<InstancePtr>(const Args&, std::size_t);

}  // namespace java
