// Small Java arrays over the bridge: int[] arguments and object[] results of system services.
// The bridge carries no array values, so an array is a bridged object of the class "[I" or
// "[Ljava.lang.Object;" with a "length" field; both classes are installed on first use.
#pragma once

#include <cstdint>
#include <vector>

#include <java/handles.h>

namespace Hesk::JavaArrays {

inline constexpr const char* kIntArrayClass = "[I";
inline constexpr const char* kObjectArrayClass = "[Ljava.lang.Object;";
// Longest array these helpers make.
inline constexpr std::int32_t kMaxLength = 8;

java::ObjectRef NewIntArray(const std::vector<std::int32_t>& values);
java::ObjectRef NewObjectArray(const std::vector<java::ObjectRef>& values);

// Raise java.lang.ArrayIndexOutOfBoundsException for an index outside the array.
std::int32_t Length(const java::ObjectRef& array);
std::int32_t IntAt(const java::ObjectRef& array, std::int32_t index);
java::ObjectRef ObjectAt(const java::ObjectRef& array, std::int32_t index);

}  // namespace Hesk::JavaArrays
