// LaunchRefHolder: one object per type, through which the host registers its services (above
// all its resource loader) for code compiled into the application. Types are keyed by an
// explicit name (T::kRefTypeName, or a RefTypeName<T> specialisation), never by the C++ type
// information, so the application and the hot-update library agree on them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "launcher/errors.h"

namespace Morv {

template <class T>
struct RefTypeName {
    static constexpr std::string_view value = T::kRefTypeName;
};

// A type as the holder knows it.
struct RefType {
    std::string id;
    bool operator==(const RefType&) const = default;
};

template <class T>
RefType TypeOf() {
    return RefType{std::string(RefTypeName<T>::value)};
}

// An object together with the type its pointer has.
class RefObject {
public:
    RefObject() = default;
    template <class T>
    static RefObject Of(std::shared_ptr<T> object) {
        return RefObject(TypeOf<T>(), std::static_pointer_cast<void>(std::move(object)));
    }
    const RefType& Type() const { return type_; }
    const std::shared_ptr<void>& Pointer() const { return object_; }

private:
    RefObject(RefType type, std::shared_ptr<void> object)
        : type_(std::move(type)), object_(std::move(object)) {}
    RefType type_;
    std::shared_ptr<void> object_;
};

class LaunchRefHolder {
public:
    // Stores obj for type, replacing an earlier one; ArgumentError for a type without a name.
    static void SetRef(const RefType& type, RefObject obj);
    template <class T>
    static void SetRef(std::shared_ptr<T> obj) {
        SetRef(TypeOf<T>(), RefObject::Of(std::move(obj)));
    }

    // The object stored for exactly T; none when nothing is; InvalidCastError when what is
    // stored for T is of another type.
    template <class T>
    static std::shared_ptr<T> GetRefHoldObj() {
        const RefObject* held = Find(RefTypeName<T>::value);
        if (held == nullptr) return nullptr;
        if (held->Type().id != RefTypeName<T>::value)
            throw InvalidCastError("Specified cast is not valid.");
        return std::static_pointer_cast<T>(held->Pointer());
    }

    // Forgets every entry (engine restart, tests).
    static void Clear();

private:
    static const RefObject* Find(std::string_view id);
};

}  // namespace Morv
