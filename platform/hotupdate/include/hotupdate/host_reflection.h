// Run-time lookup of the host's classes and members by name: assemblies in load order, types by
// full name, properties, methods by name (and parameter types), enums in value order. The host
// fills it when it is loaded; our own entry classes register in C++. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/handle.h"

namespace hotupdate {

class HostReflectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ReflectValue;
using ReflectArray = std::vector<ReflectValue>;
// A host callable taking an array of objects (event callbacks).
using ReflectCallable = std::function<void(const ReflectArray&)>;

// A value passed to or returned by a host member. Object is any host or bridge object (compared
// by identity); SceneObject an engine object.
struct ReflectValue {
    using Object = std::shared_ptr<void>;
    std::variant<std::monostate, bool, int64_t, double, std::string, Object, engine::ObjectHandle,
                 ReflectCallable, ReflectArray>
        value;

    ReflectValue() = default;
    ReflectValue(bool v) : value(v) {}
    ReflectValue(int v) : value(int64_t{v}) {}
    ReflectValue(int64_t v) : value(v) {}
    ReflectValue(float v) : value(double{v}) {}
    ReflectValue(double v) : value(v) {}
    ReflectValue(const char* v) : value(std::string(v)) {}
    ReflectValue(std::string v) : value(std::move(v)) {}
    ReflectValue(Object v) : value(std::move(v)) {}
    ReflectValue(engine::ObjectHandle v) : value(v) {}
    ReflectValue(ReflectCallable v) : value(std::move(v)) {}
    ReflectValue(ReflectArray v) : value(std::move(v)) {}

    bool IsNone() const { return std::holds_alternative<std::monostate>(value); }
    template <class T>
    bool Is() const {
        return std::holds_alternative<T>(value);
    }
    template <class T>
    const T& As() const {
        return std::get<T>(value);
    }
};

// Parameter kinds, for finding a method by its parameter list.
enum class ParamKind { Bool, Int, Float, String, Object, SceneObject, Callable, Array, Enum };

struct HostMethod {
    std::string name;
    bool is_static = false;
    std::vector<ParamKind> params;
    // self is none for static methods.
    std::function<ReflectValue(const ReflectValue& self, const ReflectArray& args)> invoke;
};

struct HostProperty {
    std::string name;
    bool is_static = false;
    bool is_public = true;
    std::function<ReflectValue(const ReflectValue& self)> get;
};

struct HostEnum {
    std::string name;  // simple name ("NotifiSettingType") or full name of a top-level enum
    std::vector<std::pair<std::string, int64_t>> members;  // kept in value order
};

class HostAssembly;

class HostType {
public:
    HostType(std::string fullName, std::string baseName, const HostAssembly* assembly)
        : full_name_(std::move(fullName)), base_name_(std::move(baseName)), assembly_(assembly) {}

    const std::string& FullName() const { return full_name_; }
    // The base type (looked up by name in the same assembly), or null.
    const HostType* Base() const;

    HostType& AddMethod(HostMethod method);
    HostType& AddProperty(HostProperty property);
    HostType& AddNestedEnum(HostEnum e);

    // Declared on this type only; null when absent.
    const HostProperty* FindProperty(std::string_view name, bool is_static) const;
    // First method of that name and kind.
    const HostMethod* FindMethod(std::string_view name, bool is_static) const;
    // The method whose parameter list is exactly params.
    const HostMethod* FindMethod(std::string_view name, bool is_static,
                                 const std::vector<ParamKind>& params) const;
    const HostEnum* FindNestedEnum(std::string_view name) const;

private:
    std::string full_name_, base_name_;
    const HostAssembly* assembly_;
    std::vector<HostMethod> methods_;
    std::vector<HostProperty> properties_;
    std::vector<HostEnum> enums_;
};

class HostAssembly {
public:
    explicit HostAssembly(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }

    // Adds (or returns the existing) type of that full name.
    HostType& AddType(std::string fullName, std::string baseName = {});
    HostAssembly& AddEnum(HostEnum e);  // a top-level enum by its full name
    const HostType* FindType(std::string_view fullName) const;
    const HostEnum* FindEnum(std::string_view fullName) const;

private:
    std::string name_;
    std::map<std::string, std::unique_ptr<HostType>, std::less<>> types_;
    std::map<std::string, HostEnum, std::less<>> enums_;
};

// The process's loaded assemblies; one record, reset by tests and by engine runs.
class HostReflection {
public:
    static HostReflection& Instance();
    // Forgets every assembly (tests); pointers taken before stay invalid, which Generation tells.
    static void Reset();
    static uint64_t Generation();

    // Adds an assembly after those loaded before it (or returns the one of that name).
    HostAssembly& AddAssembly(std::string name);
    // In load order.
    std::vector<const HostAssembly*> Assemblies() const;

private:
    std::vector<std::unique_ptr<HostAssembly>> assemblies_;
};

// Sorts members into value order (stable for equal values).
void SortByValue(HostEnum& e);

}  // namespace hotupdate
