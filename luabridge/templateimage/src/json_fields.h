// Strict readers and writers of record members: a missing member or one of another JSON type is a
// PrefabImageError, never a default or an undefined conversion.
#pragma once

#include <engine/math.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "quillet/prefab_image_error.h"

namespace Quillet::detail {

using Json = nlohmann::ordered_json;

// Moves single members between parsed JSON and typed values. The scalar and vector readers find a
// member through Member, which throws when the holder is not an object or the key is absent, and
// the scalar ones then check its JSON type before converting. Vectors are read by handing the
// inner object to ReadFloat again. ReadIntArray does its own lookup, because there an absent
// member is a value and not an error. The writers build the shapes these readers accept, so both
// sides must change together.
inline const Json& Member(const Json& j, const char* key) {
    if (!j.is_object()) throw PrefabImageError("image record is not a JSON object");
    auto it = j.find(key);
    if (it == j.end()) throw PrefabImageError(std::string("image record lacks \"") + key + "\"");
    return *it;
}

// Takes integers as well as fractions, since is_number covers both.
inline float ReadFloat(const Json& j, const char* key) {
    const Json& v = Member(j, key);
    if (!v.is_number()) throw PrefabImageError(std::string("\"") + key + "\" is not a number");
    double d = v.get<double>();
    // Converting a double beyond float's range is undefined, so it is clamped first: 1e300 becomes
    // the largest float and -1e300 its negative.
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(std::fmin(std::fmax(d, -kMax), kMax));
}

// Numbers written with a fraction or exponent, such as 3.0 or 1e40, are held as floating point and
// refused here rather than rounded.
inline int32_t ToInt(const Json& v, const char* key) {
    if (!v.is_number_integer())
        throw PrefabImageError(std::string("\"") + key + "\" is not an integer");
    // Unsigned values are tested in their own type, because one above the int64_t range would turn
    // negative if read as int64_t and could pass the range check. 2147483647 passes, 2147483648
    // throws.
    if (v.is_number_unsigned()) {
        auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            throw PrefabImageError(std::string("\"") + key + "\" is out of range");
        return static_cast<int32_t>(u);
    }
    auto i = v.get<int64_t>();
    if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
        throw PrefabImageError(std::string("\"") + key + "\" is out of range");
    return static_cast<int32_t>(i);
}

inline int32_t ReadInt(const Json& j, const char* key) {
    return ToInt(Member(j, key), key);
}

inline bool ReadBool(const Json& j, const char* key) {
    const Json& v = Member(j, key);
    if (!v.is_boolean()) throw PrefabImageError(std::string("\"") + key + "\" is not a bool");
    return v.get<bool>();
}

inline std::string ReadString(const Json& j, const char* key) {
    const Json& v = Member(j, key);
    if (!v.is_string()) throw PrefabImageError(std::string("\"") + key + "\" is not a text");
    return v.get<std::string>();
}

// Errors inside the vector name x or y and not the outer key, because ReadFloat sees the inner
// object alone.
inline engine::Vector2 ReadVector2(const Json& j, const char* key) {
    const Json& v = Member(j, key);
    return engine::Vector2{ReadFloat(v, "x"), ReadFloat(v, "y")};
}

inline engine::Vector3 ReadVector3(const Json& j, const char* key) {
    const Json& v = Member(j, key);
    return engine::Vector3{ReadFloat(v, "x"), ReadFloat(v, "y"), ReadFloat(v, "z")};
}

// Null (or a missing member) is an absent array.
inline std::optional<std::vector<int32_t>> ReadIntArray(const Json& j, const char* key) {
    if (!j.is_object()) throw PrefabImageError("image record is not a JSON object");
    auto it = j.find(key);
    // Absent differs from empty: null gives nullopt, while [] gives a vector with no elements.
    // Callers rely on this to tell a node itself from a path.
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_array()) throw PrefabImageError(std::string("\"") + key + "\" is not an array");
    std::vector<int32_t> out;
    out.reserve(it->size());
    for (const Json& e : *it) out.push_back(ToInt(e, key));
    return out;
}

inline Json WriteVector2(engine::Vector2 v) {
    Json j = Json::object();
    j["x"] = v.x;
    j["y"] = v.y;
    return j;
}

inline Json WriteVector3(engine::Vector3 v) {
    Json j = Json::object();
    j["x"] = v.x;
    j["y"] = v.y;
    j["z"] = v.z;
    return j;
}

// Keeps the same distinction on the way out: nullopt becomes null, an empty vector becomes [].
inline Json WriteIntArray(const std::optional<std::vector<int32_t>>& a) {
    if (!a) return nullptr;
    return Json(*a);
}

}  // namespace Quillet::detail
