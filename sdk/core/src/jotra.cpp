// JSON reading with the SDK's number rules, compact writing, and the member/text conversions.
#include "hesk/jotra.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

#include <text/ascii.h>

namespace Hesk {
namespace {

using Object = JsonValue::object_t;
using ObjectBase = std::vector<std::pair<const std::string, JsonValue>>;

// Reads JSON text into a value tree, writes it back as compact text, and converts single members
// to text, integers or flags. Deserialize drives Builder with parser events; each open container
// is a frame on a stack, and Put places a finished value in its parent or makes it the result.
// SafeGetString goes through TextForm, and ToInt32 through ToInt64, so each pair shares its rules.
// Bad JSON text yields nullopt, whereas a value that cannot be converted raises an exception.
bool ParseInt64(std::string_view text, std::int64_t& out) {
    // std::from_chars accepts a leading minus but not a plus, so one plus is removed first: "+5"
    // gives 5, and "+" alone fails the empty check.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be consumed, so "12a" and "1e5" fail, as does a number beyond 64 bits.
    return ec == std::errc() && ptr == text.data() + text.size();
}

// Builds the value with an explicit stack. Numbers without a decimal point are 64-bit integers,
// or 0 when they do not fit (or carry only an exponent); numbers with one are doubles.
class Builder : public nlohmann::json_sax<JsonValue> {
public:
    // Stays empty until the outermost value is complete.
    std::optional<JsonValue> result;

    bool null() override { return Put(JsonValue(nullptr)); }
    bool boolean(bool value) override { return Put(JsonValue(value)); }
    bool number_integer(number_integer_t value) override { return Put(JsonValue(value)); }
    // The parser reports non-negative integers here. Those that fit are stored as signed, so later
    // code meets one integer type; 9223372036854775807 is kept and 9223372036854775808 becomes 0.
    bool number_unsigned(number_unsigned_t value) override {
        if (value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            return Put(JsonValue(std::int64_t{0}));
        }
        return Put(JsonValue(static_cast<std::int64_t>(value)));
    }
    // The decision rests on the source text, not on the value: "1.0" stays a double, while "1e3"
    // has no point, fails ParseInt64 at the "e" and becomes 0. Integers too long for 64 bits also
    // arrive here and become 0.
    bool number_float(number_float_t value, const string_t& text) override {
        if (text.find('.') != std::string::npos) return Put(JsonValue(value));
        std::int64_t whole = 0;
        if (!ParseInt64(text, whole)) whole = 0;
        return Put(JsonValue(whole));
    }
    bool string(string_t& value) override { return Put(JsonValue(std::move(value))); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        // The stack size is the number of containers now open. Returning false stops the parser,
        // so nesting beyond kMaxDepth makes the whole Deserialize call fail.
        if (stack_.size() >= static_cast<size_t>(Jotra::kMaxDepth)) return false;
        stack_.push_back(Frame{JsonValue::object(), {}, {}});
        return true;
    }
    // The name waits in the object's own frame until its value is done. A nested container works
    // in a new frame, so it cannot overwrite the waiting name.
    bool key(string_t& name) override {
        stack_.back().key = std::move(name);
        return true;
    }
    bool end_object() override { return Close(); }
    bool start_array(std::size_t) override {
        if (stack_.size() >= static_cast<size_t>(Jotra::kMaxDepth)) return false;
        stack_.push_back(Frame{JsonValue::array(), {}, {}});
        return true;
    }
    bool end_array() override { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // One container still being filled. Arrays leave key and keys unused.
    struct Frame {
        JsonValue value;
        std::string key;
        std::unordered_set<std::string> keys;  // members so far, for duplicate keys
    };

    // The frame is popped before Put runs, so that Put sees the parent on top, or an empty stack
    // when the outermost container has closed.
    bool Close() {
        JsonValue done = std::move(stack_.back().value);
        stack_.pop_back();
        return Put(std::move(done));
    }

    bool Put(JsonValue value) {
        if (stack_.empty()) {
            result = std::move(value);
            return true;
        }
        Frame& top = stack_.back();
        if (top.value.is_array()) {
            // Appends to the underlying array directly; the value is moved, so finished subtrees
            // are not copied on their way up.
            top.value.get_ref<JsonValue::array_t&>().push_back(std::move(value));
        } else if (top.keys.insert(top.key).second) {
            // New member: append without the ordered map's linear search.
            static_cast<ObjectBase&>(top.value.get_ref<Object&>())
                .emplace_back(std::move(top.key), std::move(value));
        } else {
            // The member keeps its first position: {"a":1,"b":2,"a":3} ends as a=3 followed by
            // b=2.
            top.value[top.key] = std::move(value);  // a repeated key: the last value wins
        }
        return true;
    }

    std::vector<Frame> stack_;
};

// std::to_chars without a precision gives the shortest text that reads back as the same double, so
// 0.1 gives "0.1" and 2.0 gives "2". The 64-byte buffer is ample for that form.
std::string DoubleText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return "0";
    return std::string(buffer, ptr);
}

std::string Describe(const JsonValue& value) {
    return std::string(value.type_name());
}

}  // namespace

// The last argument of sax_parse makes it strict, so text after the first complete value is an
// error. Exceptions derived from std::exception are folded into the same nullopt, and a partly
// built tree is dropped.
std::optional<JsonValue> Jotra::Deserialize(std::string_view json) {
    Builder builder;
    bool ok = false;
    try {
        ok = JsonValue::sax_parse(json.begin(), json.end(), &builder,
                                  nlohmann::json::input_format_t::json, true);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) return std::nullopt;
    return std::move(builder.result);
}

// Indent -1 selects the single-line form. Non-ASCII characters are written as they are, and
// invalid UTF-8 is replaced instead of making dump throw.
std::string Jotra::Serialize(const JsonValue& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A null pointer, a non-object and a missing key all give empty text. A key that is present but
// holds null is different: TextForm throws NullValueError.
std::string Jotra::SafeGetString(const JsonValue* dict, std::string_view key) {
    if (dict == nullptr || !dict->is_object()) return {};
    auto it = dict->find(key);
    if (it == dict->end()) return {};
    return TextForm(*it);
}

std::string Jotra::SafeGetString(const JsonValue& dict, std::string_view key) {
    return SafeGetString(&dict, key);
}

std::string Jotra::SafeGetString(const std::optional<JsonValue>& dict, std::string_view key) {
    return SafeGetString(dict ? &*dict : nullptr, key);
}

// Strings come back without quotes and flags capitalised, which ToBool can read back since it
// ignores case. Arrays and objects become their compact JSON.
std::string Jotra::TextForm(const JsonValue& value) {
    switch (value.type()) {
        case JsonValue::value_t::null:
            throw NullValueError("Value cannot be null: the JSON member holds null");
        case JsonValue::value_t::string:
            return value.get_ref<const std::string&>();
        case JsonValue::value_t::boolean:
            return value.get<bool>() ? "True" : "False";
        case JsonValue::value_t::number_integer:
            return std::to_string(value.get<std::int64_t>());
        case JsonValue::value_t::number_unsigned:
            return std::to_string(value.get<std::uint64_t>());
        case JsonValue::value_t::number_float:
            return DoubleText(value.get<double>());
        default:
            return Serialize(value);
    }
}

std::int64_t Jotra::ToInt64(const JsonValue& value) {
    switch (value.type()) {
        case JsonValue::value_t::number_integer:
            return value.get<std::int64_t>();
        case JsonValue::value_t::number_unsigned: {
            const auto u = value.get<std::uint64_t>();
            // Leaving the switch leads to the out-of-range exception at the end.
            if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) break;
            return static_cast<std::int64_t>(u);
        }
        case JsonValue::value_t::number_float: {
            // With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
            const double d = std::nearbyint(value.get<double>());  // halves to even
            // The bounds are -2^63, included, and 2^63, excluded, because casting a double outside
            // them is undefined. The negated test also rejects NaN, for which both comparisons are
            // false.
            if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)) break;
            return static_cast<std::int64_t>(d);
        }
        case JsonValue::value_t::string: {
            std::int64_t out = 0;
            // Surrounding blanks are allowed, so " 42 " gives 42. "4.2" is refused, and text
            // beyond 64 bits is reported as a format error too, since ParseInt64 returns one flag
            // for both.
            if (ParseInt64(text::Trim(value.get_ref<const std::string&>()), out)) return out;
            throw ConversionError("Input string was not in a correct format: \"" +
                                  value.get_ref<const std::string&>() + "\"");
        }
        default:
            throw ConversionError("cannot convert a JSON " + Describe(value) + " to a number");
    }
    throw ConversionError("Value was either too large or too small for an Int64");
}

// Converts at full width first and then checks the range, so 2147483648 throws instead of wrapping
// to a negative number.
std::int32_t Jotra::ToInt32(const JsonValue& value) {
    const std::int64_t wide = ToInt64(value);
    if (wide < std::numeric_limits<std::int32_t>::min() ||
        wide > std::numeric_limits<std::int32_t>::max()) {
        throw ConversionError("Value was either too large or too small for an Int32");
    }
    return static_cast<std::int32_t>(wide);
}

// Numbers are true when not zero, but text must spell the word: the number 1 is true, the string
// "1" throws, and " TRUE " is accepted.
bool Jotra::ToBool(const JsonValue& value) {
    switch (value.type()) {
        case JsonValue::value_t::boolean:
            return value.get<bool>();
        case JsonValue::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case JsonValue::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case JsonValue::value_t::number_float:
            return value.get<double>() != 0.0;
        case JsonValue::value_t::string: {
            std::string text(text::Trim(value.get_ref<const std::string&>()));
            // The unsigned char parameter matters: std::tolower is undefined for negative values,
            // which bytes above 127 can be as plain char.
            std::transform(text.begin(), text.end(), text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (text == "true") return true;
            if (text == "false") return false;
            throw ConversionError("String '" + value.get_ref<const std::string&>() +
                                  "' was not recognized as a valid Boolean");
        }
        default:
            throw ConversionError("cannot convert a JSON " + Describe(value) + " to a flag");
    }
}

}  // namespace Hesk
