// Registry of bridged "Java classes" implemented in C++: static members, instances and their
// members. Tests and the demo install the classes they need; nothing is installed by default.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "java/errors.h"
#include "java/value.h"

namespace java {

class ClassDef;

// A declared field: its type and current value.
struct FieldSlot {
    ValueKind kind;
    Value value;
};

using StaticMethod = std::function<Value(const Args& args)>;
using InstanceMethod = std::function<Value(Instance& self, const Args& args)>;
using Constructor = std::function<void(Instance& self, const Args& args)>;

// One live object of a bridged class. Its fields start with the class's declared defaults.
class Instance : public std::enable_shared_from_this<Instance> {
public:
    explicit Instance(std::shared_ptr<const ClassDef> cls);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const std::string& ClassName() const;

    // Field access for method implementations; a name the class does not declare, or a value
    // of another kind, raises NoSuchFieldError.
    Value GetField(std::string_view name) const;
    void SetField(std::string_view name, Value value);

    // Calls one of the class's instance methods (NoSuchMethodError when it has none of that name).
    Value Call(std::string_view method, const Args& args);

    // Number of instances alive in the process; lets tests see that handles release objects.
    static std::size_t LiveCount();

private:
    std::shared_ptr<const ClassDef> class_;
    mutable std::mutex mutex_;  // guards fields_: methods may run on any thread
    std::map<std::string, FieldSlot, std::less<>> fields_;
};

// Declares the members of a class being installed. Each call replaces a member of the same name.
class ClassBuilder {
public:
    explicit ClassBuilder(std::shared_ptr<ClassDef> cls) : class_(std::move(cls)) {}

    ClassBuilder& Static(std::string name, StaticMethod method);
    // Declares a static field with its initial value; the value's kind is the field's type.
    ClassBuilder& StaticField(std::string name, Value initial);
    // Declares a static field of the given type holding its default (false, 0 or null).
    ClassBuilder& StaticField(std::string name, ValueKind kind);
    ClassBuilder& Method(std::string name, InstanceMethod method);
    ClassBuilder& Field(std::string name, Value initial);
    ClassBuilder& Field(std::string name, ValueKind kind);
    ClassBuilder& Ctor(Constructor constructor);

private:
    std::shared_ptr<ClassDef> class_;
};

class Registry {
public:
    // Installs (or replaces) the class with the given fully qualified name, e.g. "com.example.Foo".
    static ClassBuilder Install(std::string name);
    static void Uninstall(std::string_view name);
    static void Clear();
    static bool IsInstalled(std::string_view name);

    // The class definition, or ClassNotFoundException.
    static std::shared_ptr<ClassDef> Find(std::string_view name);
};

// Helpers for method implementations: the argument at index as T, or IllegalArgumentException.
// T is one of bool, std::int32_t, std::int64_t, float, std::string, Bytes, InstancePtr.
template <typename T>
T Arg(const Args& args, std::size_t index);

// Raises a Java-side exception from inside a method implementation.
[[noreturn]] void Throw(std::string java_class, std::string message);

}  // namespace java
