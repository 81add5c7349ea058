// Jotra_StringDic: a lenient JSON array reader that keeps every scalar as text, and a compact
// ASCII-only JSON writer for dictionaries, lists, texts and numbers.
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "launcher/ordered_dict.h"

namespace Morv {

class Jotra_StringDic {
public:
    class Value;
    using List = std::vector<Value>;
    using Dict = OrderedDict<std::string, Value>;

    // One 16-bit character, written as a one-character JSON string.
    struct Char {
        char16_t code;
        bool operator==(const Char&) const = default;
    };

    // What the reader produces (null, text, list, dictionary) and what the writer accepts.
    class Value {
    public:
        using Storage = std::variant<std::monostate, std::string, bool, std::int64_t, std::uint64_t,
                                     float, double, Char, List, Dict>;

        Value() = default;
        Value(std::nullptr_t) {}
        Value(std::string text) : data_(std::move(text)) {}
        Value(std::string_view text) : data_(std::string(text)) {}
        Value(const char* text) : data_(std::string(text)) {}
        Value(bool flag) : data_(flag) {}
        template <std::signed_integral I>
        requires(!std::same_as<I, char>) Value(I number)
            : data_(static_cast<std::int64_t>(number)) {}
        template <std::unsigned_integral U>
        requires(!std::same_as<U, bool> && !std::same_as<U, char16_t> &&
                 !std::same_as<U, char32_t> && !std::same_as<U, char8_t>) Value(U number)
            : data_(static_cast<std::uint64_t>(number)) {}
        Value(float number) : data_(number) {}
        Value(double number) : data_(number) {}
        Value(Char c) : data_(c) {}
        Value(List list) : data_(std::move(list)) {}
        Value(Dict dict) : data_(std::move(dict)) {}

        bool IsNull() const { return std::holds_alternative<std::monostate>(data_); }
        template <typename T>
        const T* Get() const {
            return std::get_if<T>(&data_);
        }
        const std::string* AsString() const { return Get<std::string>(); }
        const List* AsList() const { return Get<List>(); }
        const Dict* AsDict() const { return Get<Dict>(); }
        const Storage& Data() const { return data_; }

        bool operator==(const Value& other) const { return data_ == other.data_; }

    private:
        Storage data_;
    };

    class Parser {
    public:
        static constexpr std::size_t MAX_JSON_LENGTH = 100000;
        static constexpr std::size_t MAX_PARSED_VALUE_COUNT = 100000;
        static constexpr std::u16string_view WORD_BREAK = u"{}[],:\"";
        // Arrays and objects nested deeper than this fail the read instead of the stack.
        static constexpr std::size_t MAX_NESTING_DEPTH = 1000;

        enum class TOKEN : std::int32_t {
            NONE = 0,
            CURLY_OPEN = 1,
            CURLY_CLOSE = 2,
            SQUARED_OPEN = 3,
            SQUARED_CLOSE = 4,
            COLON = 5,
            COMMA = 6,
            STRING = 7,
            NUMBER = 8,
            TRUE = 9,
            FALSE = 10,
            NULL_ = 11,
        };

        // None for a none or empty input; otherwise reads one array (OverflowError past the
        // limits, FormatError for a \u escape cut short).
        static std::optional<List> Parse(std::optional<std::string_view> jsonString);
        static std::optional<List> ParseObjectList(std::optional<std::string_view> jsonString);

    private:
        explicit Parser(std::string_view json);

        std::optional<Dict> ParseObject();
        std::optional<List> ParseArray();
        std::string ParseString();
        bool TryParseByToken(TOKEN token, Value& obj);

        void EatWhitespace();
        bool AtEnd() const { return pos_ >= json_.size(); }
        char16_t PeekChar() const { return json_[pos_]; }
        char16_t NextChar() { return json_[pos_++]; }
        std::string NextWord();
        TOKEN NextToken();
        static bool IsWordBreak(char16_t c);

        std::u16string json_;
        std::size_t pos_ = 0;
        std::size_t valueCount = 0;
        std::size_t depth_ = 0;
        std::u16string builder_;
    };

    class Serializer {
    public:
        static std::string Serialize(const Value& obj);

    private:
        void SerializeValue(const Value& value);
        void SerializeString(std::string_view text);
        void SerializeChar(char16_t c);
        std::string builder_;
    };

    static std::optional<List> ToStringDic(std::optional<std::string_view> json);
    // The value for key, or the empty text when dict is none or lacks the key.
    static std::string SafeGetString(const std::unordered_map<std::string, std::string>* dict,
                                     const std::string& key);
    static std::string SafeGetString(const std::map<std::string, std::string>* dict,
                                     const std::string& key);
    static std::string Serialize(const Value& obj) { return Serializer::Serialize(obj); }
};

}  // namespace Morv
