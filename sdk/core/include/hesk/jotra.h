// The SDK's JSON reader and writer (Jotra) and the tolerant member reader SafeGetString.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "hesk/errors.h"

namespace Hesk {

// A JSON value as the SDK sees it. Objects keep their members in reading order; integers are
// 64-bit signed, numbers with a decimal point doubles.
using JsonValue = nlohmann::ordered_json;

class Jotra {
public:
    // The parsed value, or none for a missing text and for text that is not JSON.
    static std::optional<JsonValue> Deserialize(std::string_view json);
    static std::optional<JsonValue> Deserialize(const std::string& json) {
        return Deserialize(std::string_view(json));
    }
    static std::optional<JsonValue> Deserialize(const char* json) {
        if (json == nullptr) return std::nullopt;
        return Deserialize(std::string_view(json));
    }
    static std::optional<JsonValue> Deserialize(const std::optional<std::string>& json) {
        if (!json) return std::nullopt;
        return Deserialize(std::string_view(*json));
    }
    // Compact JSON text of the value.
    static std::string Serialize(const JsonValue& value);

    // A member of an object as text: the empty text when dict is none (or not an object) or lacks
    // the key; NullValueError when the member holds null.
    static std::string SafeGetString(const JsonValue* dict, std::string_view key);
    static std::string SafeGetString(const JsonValue& dict, std::string_view key);
    static std::string SafeGetString(const std::optional<JsonValue>& dict, std::string_view key);

    // Text form of a value: a string as it is, an integer in decimal, True or False, a double in
    // its shortest round-trip form, containers as their JSON text. NullValueError for null.
    static std::string TextForm(const JsonValue& value);

    // Conversions used by the record readers; ConversionError when the value does not convert.
    // Numbers and numeric texts give numbers; booleans, numbers (non-zero is true) and the texts
    // true/false in any letter case give flags.
    static std::int64_t ToInt64(const JsonValue& value);
    static std::int32_t ToInt32(const JsonValue& value);
    static bool ToBool(const JsonValue& value);

    // Deepest nesting the reader accepts; deeper text reads as none.
    static constexpr int kMaxDepth = 512;
};

}  // namespace Hesk
