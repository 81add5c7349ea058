// Engine-JSON forms of the values LuaData stores in wrapped form ({"obj": value}): vectors by
// their members, colours by r/g/b/a, rectangle, bounds, gradient and lists as arrays. Readers are
// strict: a missing member, a wrong JSON type or an integer out of range throws LuaDataError.
#pragma once

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/bounds.h"
#include "engine/color32.h"
#include "engine/gradient.h"
#include "engine/math.h"
#include "engine/rect.h"

namespace CasualGame::lib_Vorlane {

using Json = nlohmann::ordered_json;

// A stored value that neither its parser nor the wrapper reader accepts, or a key read back
// without a declaration.
class LuaDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The zero defaults also give JsonCodec's Read a defined starting value.
struct Vector2Int {
    int32_t x = 0, y = 0;
    friend bool operator==(const Vector2Int&, const Vector2Int&) = default;
};

struct Vector3Int {
    int32_t x = 0, y = 0, z = 0;
    // Exact comparison member by member; C++20 derives != from it.
    friend bool operator==(const Vector3Int&, const Vector3Int&) = default;
};

// Left undefined on purpose: using a type without a codec fails to compile instead of storing
// something unreadable. The second parameter exists only for the enable_if specialisations below.
// Codecs nest, so a list of Bounds goes through Bounds, Vector3 and float in turn.
template <class T, class = void>
struct JsonCodec;

namespace detail {
// The result points into j and must not outlive it. A member holding null counts as present and is
// refused later by the codec that reads it. Extra members go unnoticed.
inline const Json& Member(const Json& j, const char* key) {
    if (!j.is_object()) throw LuaDataError("expected an object with member " + std::string(key));
    auto it = j.find(key);
    if (it == j.end()) throw LuaDataError("missing member " + std::string(key));
    return *it;
}
template <class I>
I Integer(const Json& j) {
    // Tests how the number is stored, not its value: 3.0 is a floating-point number in JSON and is
    // refused.
    if (!j.is_number_integer()) throw LuaDataError("expected an integer");
    // Parsed non-negative integers are stored unsigned and need their own check. Fetched as
    // int64_t, 18446744073709551615 would turn into -1 and pass as a valid int32_t.
    if (j.is_number_unsigned()) {
        auto v = j.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<I>::max()))
            throw LuaDataError("integer out of range");
        return static_cast<I>(v);
    }
    auto v = j.get<int64_t>();
    // Reached by negative numbers and by values built from signed C++ integers. For uint8_t the
    // bounds are 0 and 255, so -1 throws here instead of wrapping to 255.
    if (v < static_cast<int64_t>(std::numeric_limits<I>::min()) ||
        v > static_cast<int64_t>(std::numeric_limits<I>::max()))
        throw LuaDataError("integer out of range");
    return static_cast<I>(v);
}
template <class F>
F Number(const Json& j) {
    // Integers are accepted too, so 1 reads as 1.0; booleans and numeric strings are not.
    if (!j.is_number()) throw LuaDataError("expected a number");
    return j.get<F>();
}
}  // namespace detail

template <>
struct JsonCodec<bool> {
    static Json Write(bool v) { return v; }
    static bool Read(const Json& j) {
        // No conversion from numbers: 0 and 1 throw.
        if (!j.is_boolean()) throw LuaDataError("expected a boolean");
        return j.get<bool>();
    }
};
template <>
struct JsonCodec<std::string> {
    // The text must be valid UTF-8, since dump() by default throws the JSON library's own
    // exception, not LuaDataError, on other bytes.
    static Json Write(const std::string& v) { return v; }
    static std::string Read(const Json& j) {
        if (!j.is_string()) throw LuaDataError("expected a string");
        return j.get<std::string>();
    }
};
// bool is excluded because is_integral counts it as an integer. uint8_t belongs here, so a Color32
// channel is written as a number such as 255, not as a character.
template <class I>
struct JsonCodec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
    static Json Write(I v) { return v; }
    static I Read(const Json& j) { return detail::Integer<I>(j); }
};
template <class F>
struct JsonCodec<F, std::enable_if_t<std::is_floating_point_v<F>>> {
    // A float is widened to double: 0.1f is dumped as 0.10000000149011612 and narrows back to the
    // same float. NaN and infinity are dumped as null, which Read then refuses.
    static Json Write(F v) { return v; }
    static F Read(const Json& j) { return detail::Number<F>(j); }
};

// Write and Read both loop over Members(), so the two directions can't drift apart. Elem_ is the
// one type shared by all members. Json is the ordered variant, so the text keeps the listed order.
// The commas inside each {name, pointer} pair split the macro arguments, and __VA_ARGS__ joins
// them again.
#define LUADATA_JSON_MEMBERS(Type_, Elem_, ...)                                                 \
    template <>                                                                                 \
    struct JsonCodec<Type_> {                                                                   \
        static Json Write(const Type_& v) {                                                     \
            Json j = Json::object();                                                            \
            for (auto [name, member] : Members()) j[name] = JsonCodec<Elem_>::Write(v.*member); \
            return j;                                                                           \
        }                                                                                       \
        static Type_ Read(const Json& j) {                                                      \
            Type_ v{};                                                                          \
            for (auto [name, member] : Members())                                               \
                v.*member = JsonCodec<Elem_>::Read(detail::Member(j, name));                    \
            return v;                                                                           \
        }                                                                                       \
        static std::vector<std::pair<const char*, Elem_ Type_::*>> Members() {                  \
            return {__VA_ARGS__};                                                               \
        }                                                                                       \
    };

// Vector2 {1, 2.5} becomes {"x":1.0,"y":2.5}. Bounds has to come after Vector3, because its codec
// uses Vector3's, and a specialisation must be declared before its first use.
LUADATA_JSON_MEMBERS(engine::Vector2, float, {"x", &engine::Vector2::x}, {"y", &engine::Vector2::y})
LUADATA_JSON_MEMBERS(engine::Vector3, float, {"x", &engine::Vector3::x}, {"y", &engine::Vector3::y},
                     {"z", &engine::Vector3::z})
LUADATA_JSON_MEMBERS(engine::Vector4, float, {"x", &engine::Vector4::x}, {"y", &engine::Vector4::y},
                     {"z", &engine::Vector4::z}, {"w", &engine::Vector4::w})
LUADATA_JSON_MEMBERS(Vector2Int, int32_t, {"x", &Vector2Int::x}, {"y", &Vector2Int::y})
LUADATA_JSON_MEMBERS(Vector3Int, int32_t, {"x", &Vector3Int::x}, {"y", &Vector3Int::y},
                     {"z", &Vector3Int::z})
LUADATA_JSON_MEMBERS(engine::Color, float, {"r", &engine::Color::r}, {"g", &engine::Color::g},
                     {"b", &engine::Color::b}, {"a", &engine::Color::a})
LUADATA_JSON_MEMBERS(engine::Color32, uint8_t, {"r", &engine::Color32::r},
                     {"g", &engine::Color32::g}, {"b", &engine::Color32::b},
                     {"a", &engine::Color32::a})
LUADATA_JSON_MEMBERS(engine::Rect, float, {"x", &engine::Rect::x}, {"y", &engine::Rect::y},
                     {"width", &engine::Rect::width}, {"height", &engine::Rect::height})
LUADATA_JSON_MEMBERS(engine::Bounds, engine::Vector3, {"center", &engine::Bounds::center},
                     {"extents", &engine::Bounds::extents})
#undef LUADATA_JSON_MEMBERS

template <class E>
struct JsonCodec<std::vector<E>> {
    static Json Write(const std::vector<E>& v) {
        // Starting from an explicit array makes an empty list [] rather than null, which Read
        // would refuse.
        Json j = Json::array();
        for (const E& e : v) j.push_back(JsonCodec<E>::Write(e));
        return j;
    }
    static std::vector<E> Read(const Json& j) {
        if (!j.is_array()) throw LuaDataError("expected an array");
        std::vector<E> out;
        out.reserve(j.size());
        // One bad element throws and discards the whole list, so a caller never gets a shortened
        // one.
        for (const Json& e : j) out.push_back(JsonCodec<E>::Read(e));
        return out;
    }
};

// {"colorKeys": [{"color": {r,g,b,a}, "time": t}], "alphaKeys": [{"alpha": a, "time": t}],
// "mode": 0 (blend) or 1 (fixed)}.
template <>
struct JsonCodec<engine::Gradient> {
    // Written out by hand because the member macro allows a single element type, while a gradient
    // mixes two kinds of key list with an integer mode.
    static Json Write(const engine::Gradient& g);
    static engine::Gradient Read(const Json& j);
};

}  // namespace CasualGame::lib_Vorlane
