// Java arrays as bridged objects with one field per element.
#include "foundation/java_arrays.h"

#include <mutex>
#include <string>

namespace Hesk::JavaArrays {

namespace {

constexpr const char* kOutOfBounds = "java.lang.ArrayIndexOutOfBoundsException";

// Elements are fields named by position, so index 3 is stored in "e3".
std::string Slot(std::int32_t index) {
    return "e" + std::to_string(index);
}

void EnsureClass(const char* name, java::ValueKind element) {
    static std::mutex mutex;
    // The lock covers both the check and the installation, so two threads cannot both find the
    // class absent and install it twice.
    std::lock_guard lock(mutex);
    if (java::Registry::IsInstalled(name)) return;
    auto builder = java::Registry::Install(name);
    builder.Field("length", java::ValueKind::Int);
    // Arrays of every length share one class, so the full set of slots is declared at once and
    // "length" tells how many are in use.
    for (std::int32_t i = 0; i < kMaxLength; ++i) builder.Field(Slot(i), element);
}

// Runs before anything is built, because a longer array would need slots that the class does not
// declare.
void CheckLength(std::size_t size) {
    if (size > static_cast<std::size_t>(kMaxLength)) {
        java::Throw(java::kIllegalArgument, "array longer than " + std::to_string(kMaxLength));
    }
}

void CheckIndex(const java::ObjectRef& array, std::int32_t index) {
    const std::int32_t length = Length(array);
    // The bound is the stored length and not kMaxLength, since slots past the length exist but
    // were never filled. With length 1, index 0 passes and index 1 throws.
    if (index < 0 || index >= length) {
        java::Throw(kOutOfBounds, "Index " + std::to_string(index) + " out of bounds for length " +
                                      std::to_string(length));
    }
}

}  // namespace

java::ObjectRef NewIntArray(const std::vector<std::int32_t>& values) {
    CheckLength(values.size());
    // The class must be installed before ClassRef can create an instance of it.
    EnsureClass(kIntArrayClass, java::ValueKind::Int);
    java::ObjectRef array = java::ClassRef(kIntArrayClass).New();
    array.Set("length", static_cast<std::int32_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        array.Set(Slot(static_cast<std::int32_t>(i)), values[i]);
    }
    return array;
}

java::ObjectRef NewObjectArray(const std::vector<java::ObjectRef>& values) {
    CheckLength(values.size());
    // Objects need a class of their own because the kind of each slot is set at installation.
    EnsureClass(kObjectArrayClass, java::ValueKind::Object);
    java::ObjectRef array = java::ClassRef(kObjectArrayClass).New();
    array.Set("length", static_cast<std::int32_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        array.Set(Slot(static_cast<std::int32_t>(i)), values[i]);
    }
    return array;
}

std::int32_t Length(const java::ObjectRef& array) {
    return array.Get<std::int32_t>("length");
}

std::int32_t IntAt(const java::ObjectRef& array, std::int32_t index) {
    CheckIndex(array, index);
    return array.Get<std::int32_t>(Slot(index));
}

java::ObjectRef ObjectAt(const java::ObjectRef& array, std::int32_t index) {
    CheckIndex(array, index);
    return array.Get<java::ObjectRef>(Slot(index));
}

}  // namespace Hesk::JavaArrays
