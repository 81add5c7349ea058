// Definition of one installed class: its members, guarded for calls from any thread.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "java/registry.h"

namespace java {

using FieldMap = std::map<std::string, FieldSlot, std::less<>>;

class ClassDef {
public:
    explicit ClassDef(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }

    void AddStatic(std::string name, StaticMethod method);
    void AddStaticField(std::string name, FieldSlot slot);
    void AddMethod(std::string name, InstanceMethod method);
    void AddField(std::string name, FieldSlot slot);
    void SetCtor(Constructor constructor);

    // Copies of the members, so that no lock is held while user code runs.
    std::optional<StaticMethod> FindStatic(std::string_view name) const;
    std::optional<InstanceMethod> FindMethod(std::string_view name) const;
    std::optional<Value> ReadStaticField(std::string_view name) const;
    void WriteStaticField(std::string_view name, Value value);
    FieldMap FieldDefaults() const;
    std::optional<Constructor> Ctor() const;

private:
    const std::string name_;
    mutable std::mutex mutex_;  // guards every member map
    std::map<std::string, StaticMethod, std::less<>> statics_;
    FieldMap static_fields_;
    std::map<std::string, InstanceMethod, std::less<>> methods_;
    FieldMap fields_;
    std::optional<Constructor> ctor_;
};

// Runs user code of a bridged member; anything it throws becomes a Java-side exception.
template <typename F>
auto RunJava(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const JavaException&) {
        throw;
    } catch (const BridgeError&) {
        throw;
    } catch (const std::exception& e) {
        throw JavaException(kRuntimeException, e.what());
    }
}

// Checks that a value fits a field of the given type (null fits string, array and object
// fields) and raises NoSuchFieldError otherwise.
void CheckFieldValue(const std::string& class_name, std::string_view field, ValueKind kind,
                     const Value& value);

// The default of a field type: false, 0 or null.
Value DefaultOf(ValueKind kind);

}  // namespace java
