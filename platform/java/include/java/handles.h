// Handles through which callers reach bridged classes and objects; each can be released early.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "java/registry.h"

namespace java {

class ObjectRef;

namespace detail {

// Converts one call argument into a bridge value.
Value ToValue(const ObjectRef& object);
template <typename A>
requires(!std::is_same_v<std::remove_cvref_t<A>, ObjectRef>) Value ToValue(A&& arg) {
    return Value(std::forward<A>(arg));
}

// Converts a result into the caller's type; a result of another kind is a signature mismatch.
// A field read of another type raises NoSuchFieldError, a method result NoSuchMethodError.
template <typename T>
T FromResult(Value value, std::string_view member, std::string_view class_name, bool field);
// A void call drops whatever the method gave.
template <>
void FromResult<void>(Value, std::string_view, std::string_view, bool);
template <>
bool FromResult<bool>(Value, std::string_view, std::string_view, bool);
template <>
std::int32_t FromResult<std::int32_t>(Value, std::string_view, std::string_view, bool);
template <>
std::int64_t FromResult<std::int64_t>(Value, std::string_view, std::string_view, bool);
template <>
float FromResult<float>(Value, std::string_view, std::string_view, bool);
template <>
std::string FromResult<std::string>(Value, std::string_view, std::string_view, bool);
template <>
Bytes FromResult<Bytes>(Value, std::string_view, std::string_view, bool);
template <>
ObjectRef FromResult<ObjectRef>(Value, std::string_view, std::string_view, bool);

template <typename... A>
Args MakeArgs(A&&... args) {
    Args out;
    out.reserve(sizeof...(A));
    (out.push_back(ToValue(std::forward<A>(args))), ...);
    return out;
}

}  // namespace detail

// A handle of one bridged class. Construction looks the class up (ClassNotFoundException when it
// is not installed); members are looked up at each call (NoSuchMethodError, NoSuchFieldError).
class ClassRef {
public:
    explicit ClassRef(std::string_view name);
    ClassRef(ClassRef&&) noexcept = default;
    ClassRef& operator=(ClassRef&&) noexcept = default;
    ClassRef(const ClassRef&) = delete;
    ClassRef& operator=(const ClassRef&) = delete;

    const std::string& Name() const;

    // T is void, bool, std::int32_t, std::int64_t, float, std::string, Bytes or ObjectRef.
    template <typename T = void, typename... A>
    T CallStatic(std::string_view method, A&&... args) const {
        return detail::FromResult<T>(Invoke(method, detail::MakeArgs(std::forward<A>(args)...)),
                                     method, Name(), false);
    }
    template <typename T>
    T GetStatic(std::string_view field) const {
        return detail::FromResult<T>(ReadField(field), field, Name(), true);
    }
    template <typename V>
    void SetStatic(std::string_view field, V&& value) const {
        WriteField(field, detail::ToValue(std::forward<V>(value)));
    }

    // Creates an instance through the class's constructor.
    template <typename... A>
    ObjectRef New(A&&... args) const;

    // Drops the handle; any later use raises BridgeError.
    void Release() { class_.reset(); }
    bool Released() const { return !class_; }

    Value Invoke(std::string_view method, Args args) const;
    Value ReadField(std::string_view field) const;
    void WriteField(std::string_view field, Value value) const;
    ObjectRef NewWith(Args args) const;

private:
    const ClassDef& Def() const;
    std::shared_ptr<ClassDef> class_;
};

// A handle of one bridged object; an empty handle stands for Java's null. Calls through an empty
// or released handle raise BridgeError.
class ObjectRef {
public:
    ObjectRef() = default;
    explicit ObjectRef(InstancePtr instance) : instance_(std::move(instance)) {}

    explicit operator bool() const { return instance_ != nullptr; }
    const InstancePtr& Ptr() const { return instance_; }
    const std::string& ClassName() const;

    template <typename T = void, typename... A>
    T Call(std::string_view method, A&&... args) const {
        return detail::FromResult<T>(Invoke(method, detail::MakeArgs(std::forward<A>(args)...)),
                                     method, ClassName(), false);
    }
    template <typename T>
    T Get(std::string_view field) const {
        return detail::FromResult<T>(Self().GetField(field), field, ClassName(), true);
    }
    template <typename V>
    void Set(std::string_view field, V&& value) const {
        Self().SetField(field, detail::ToValue(std::forward<V>(value)));
    }

    // Drops this handle's reference; the object ends when nothing else refers to it.
    void Release() { instance_.reset(); }

    Value Invoke(std::string_view method, Args args) const;

private:
    Instance& Self() const;
    InstancePtr instance_;
};

template <typename... A>
ObjectRef ClassRef::New(A&&... args) const {
    return NewWith(detail::MakeArgs(std::forward<A>(args)...));
}

}  // namespace java
