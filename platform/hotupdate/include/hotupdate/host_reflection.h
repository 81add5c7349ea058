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
#include <typeindex>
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

// Any host or bridge object, compared by identity. It carries the type it was made as, so a
// caller gets it back only as that very type (FromObject<IFGame> is read by AsObject<IFGame>).
// Objects from a host library are raw pointers the library owns; their type is void.
struct ReflectObject {
    std::shared_ptr<void> ptr;
    std::type_index type = typeid(void);

    friend bool operator==(const ReflectObject& a, const ReflectObject& b) {
        return a.ptr == b.ptr;
    }
};

// A value passed to or returned by a host member; SceneObject is an engine object.
struct ReflectValue {
    using Object = ReflectObject;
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
    ReflectValue(std::shared_ptr<void> v) : value(Object{std::move(v)}) {}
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

    template <class T>
    static ReflectValue FromObject(std::shared_ptr<T> object) {
        return ReflectValue(Object{std::static_pointer_cast<void>(std::move(object)), typeid(T)});
    }
    // The object when it was made as T, else null (also for values of other kinds).
    template <class T>
    std::shared_ptr<T> AsObject() const {
        const auto* o = std::get_if<Object>(&value);
        if (!o || o->type != std::type_index(typeid(T))) return nullptr;
        return std::static_pointer_cast<T>(o->ptr);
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
    const std::string& BaseName() const { return base_name_; }
    const HostAssembly* Assembly() const { return assembly_; }
    // The base type, or null: looked up by name in the same assembly first, then in the other
    // assemblies in load order. A type naming itself as its base has none.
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

    // Declared on this type or the nearest base that declares it; null when none does. Stops
    // after kMaxBaseDepth bases, so a cycle of base names ends.
    const HostProperty* FindPropertyInHierarchy(std::string_view name, bool is_static) const;
    const HostMethod* FindMethodInHierarchy(std::string_view name, bool is_static) const;
    static constexpr int kMaxBaseDepth = 64;

    const std::vector<HostMethod>& Methods() const { return methods_; }
    const std::vector<HostProperty>& Properties() const { return properties_; }
    const std::vector<HostEnum>& NestedEnums() const { return enums_; }

private:
    std::string full_name_, base_name_;
    const HostAssembly* assembly_;
    std::vector<HostMethod> methods_;
    std::vector<HostProperty> properties_;
    std::vector<HostEnum> enums_;
};

class HostReflection;

class HostAssembly {
public:
    explicit HostAssembly(std::string name, const HostReflection* owner = nullptr)
        : name_(std::move(name)), owner_(owner) {}
    const std::string& Name() const { return name_; }
    // The registry holding this assembly (null for a stand-alone one).
    const HostReflection* Owner() const { return owner_; }

    // Adds (or returns the existing) type of that full name.
    HostType& AddType(std::string fullName, std::string baseName = {});
    HostAssembly& AddEnum(HostEnum e);  // a top-level enum by its full name
    const HostType* FindType(std::string_view fullName) const;
    const HostEnum* FindEnum(std::string_view fullName) const;

    // Full names in name order.
    std::vector<std::string> TypeNames() const;

private:
    std::string name_;
    const HostReflection* owner_;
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
    const HostAssembly* FindAssembly(std::string_view name) const;
    // The type of that full name in the first assembly (in load order) that has one, or null.
    const HostType* FindType(std::string_view fullName) const;
    const HostEnum* FindEnum(std::string_view fullName) const;
    // The public static property of the type (found as FindType does) or of its nearest base
    // declaring it; none when the type or the property is missing. Errors of the getter pass.
    ReflectValue GetStaticProperty(std::string_view fullName, std::string_view property) const;
    // The same as an object made as T (ReflectValue::FromObject<T>), else null.
    template <class T>
    std::shared_ptr<T> GetStaticProperty(std::string_view fullName,
                                         std::string_view property) const {
        return GetStaticProperty(fullName, property).template AsObject<T>();
    }

private:
    std::vector<std::unique_ptr<HostAssembly>> assemblies_;
};

// Sorts members into value order (stable for equal values).
void SortByValue(HostEnum& e);

}  // namespace hotupdate
