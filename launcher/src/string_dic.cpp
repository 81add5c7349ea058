// Jotra_StringDic reader and writer: lenient about stray characters in arrays, strict about size.
#include "launcher/string_dic.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include <text/utf.h>
#include "launcher/errors.h"

namespace Morv {
namespace {

using Parser = Jotra_StringDic::Parser;

// Reads JSON text into Jotra_StringDic values and writes such values back as ASCII JSON. The
// parser converts its input to UTF-16 once and moves pos_ forward through it: NextToken classifies
// what comes next, and TryParseByToken hands it to the array, object or string reader, with arrays
// and objects recursing. Depth, value count and string buffer are shared by all levels of one
// parse. Numbers are kept as their text, so a number that is read and written again comes out as a
// quoted string.
int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Four characters read as a hexadecimal number, as the platform's base-16 conversion does it
// (an optional 0x prefix, then at least one digit, nothing else).
char16_t HexUnit(std::u16string_view hex) {
    std::size_t i = 0;
    // The prefix counts only when something follows it. "0x1F" is read as 31, and "00e9" as 233.
    if (hex.size() > 2 && hex[0] == u'0' && (hex[1] == u'x' || hex[1] == u'X')) i = 2;
    if (i == hex.size()) throw FormatError("Could not find any recognizable digits.");
    unsigned value = 0;
    for (; i < hex.size(); ++i) {
        int digit = HexDigit(hex[i]);
        if (digit < 0)
            throw FormatError("Additional non-parsable characters are at the end of the string.");
        value = value * 16 + static_cast<unsigned>(digit);
    }
    // The one caller passes four characters, so the value is at most 0xFFFF and the cast loses
    // nothing.
    return static_cast<char16_t>(value);
}

template <typename F>
void AppendFloat(std::string& out, F number) {
    // Special values are spelled out here because to_chars would write them as "nan" and "inf".
    // They go out as bare words, without quotes.
    if (std::isnan(number)) {
        out += "NaN";
        return;
    }
    if (std::isinf(number)) {
        out += number < 0 ? "-Infinity" : "Infinity";
        return;
    }
    // to_chars writes the shortest text that reads back as the same number, regardless of locale;
    // 0.1 stays "0.1". For a double this fits well within 64 characters.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr);
}

template <typename I>
void AppendInteger(std::string& out, I number) {
    // A 64-bit integer needs at most 20 characters with its sign.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr);
}

}  // namespace

// ---- reader ----

Parser::Parser(std::string_view json) : json_(text::Utf8ToUtf16(json)) {
    // The limit counts UTF-16 units after conversion, not bytes, and is checked before any
    // parsing.
    if (json_.size() > MAX_JSON_LENGTH) throw OverflowError("Input Json is too long.");
}

// The top level is always read as an array. ["a",1] gives the two texts "a" and "1". Absent or
// empty input gives no list, and so does an array that is never closed. Text after the closing
// bracket is not looked at.
std::optional<Jotra_StringDic::List> Parser::Parse(std::optional<std::string_view> jsonString) {
    if (!jsonString || jsonString->empty()) return std::nullopt;
    Parser parser(*jsonString);
    return parser.ParseArray();
}

std::optional<Jotra_StringDic::List> Parser::ParseObjectList(
    std::optional<std::string_view> jsonString) {
    return Parse(jsonString);
}

bool Parser::IsWordBreak(char16_t c) {
    return text::IsWhiteSpace(c) || WORD_BREAK.find(c) != std::u16string_view::npos;
}

void Parser::EatWhitespace() {
    while (!AtEnd() && text::IsWhiteSpace(PeekChar())) ++pos_;
}

// Returns an empty word and stays in place when already at a break or at the end. Number text is
// taken as written, with no check that it is a valid number.
std::string Parser::NextWord() {
    std::size_t start = pos_;
    while (!AtEnd() && !IsWordBreak(PeekChar())) ++pos_;
    return text::Utf16ToUtf8(std::u16string_view(json_).substr(start, pos_ - start));
}

// What is consumed depends on the token. Commas and closing brackets are passed, as are words;
// opening brackets, quotes, colons and the start of a number stay in place for the method that
// reads them. NONE means either the end of input or an unknown word, and callers stop on both.
Parser::TOKEN Parser::NextToken() {
    EatWhitespace();
    if (AtEnd()) return TOKEN::NONE;
    switch (PeekChar()) {
        case u'{':
            return TOKEN::CURLY_OPEN;
        case u'}':
            ++pos_;
            return TOKEN::CURLY_CLOSE;
        case u'[':
            return TOKEN::SQUARED_OPEN;
        case u']':
            ++pos_;
            return TOKEN::SQUARED_CLOSE;
        case u',':
            ++pos_;
            return TOKEN::COMMA;
        case u'"':
            return TOKEN::STRING;
        case u':':
            return TOKEN::COLON;
        case u'-':
        case u'0':
        case u'1':
        case u'2':
        case u'3':
        case u'4':
        case u'5':
        case u'6':
        case u'7':
        case u'8':
        case u'9':
            return TOKEN::NUMBER;
        default:
            break;
    }
    std::string word = NextWord();
    if (word == "false") return TOKEN::FALSE;
    if (word == "true") return TOKEN::TRUE;
    if (word == "null") return TOKEN::NULL_;
    return TOKEN::NONE;
}

// Returns false only for a token that cannot start a value, with obj left at its default. True
// does not promise content: a null literal and a nested container that is never closed also leave
// obj at its default.
bool Parser::TryParseByToken(TOKEN token, Value& obj) {
    obj = Value();
    // Counts every attempt at all levels, including tokens that turn out not to be values, which
    // bounds the work for one input.
    if (++valueCount > MAX_PARSED_VALUE_COUNT)
        throw OverflowError("Internal Parser Error: Too many parsed values.");
    switch (token) {
        case TOKEN::CURLY_OPEN: {
            auto dict = ParseObject();
            if (dict) obj = Value(std::move(*dict));
            return true;
        }
        case TOKEN::SQUARED_OPEN: {
            auto list = ParseArray();
            if (list) obj = Value(std::move(*list));
            return true;
        }
        case TOKEN::STRING:
            obj = Value(ParseString());
            return true;
        case TOKEN::NUMBER:
            // NextToken left the first character in place, so the word includes the digit or minus
            // sign.
            obj = Value(NextWord());
            return true;
        case TOKEN::TRUE:
            // Built from the capitalised word, not from JSON's lower-case spelling; the same goes
            // for false.
            obj = Value("True");
            return true;
        case TOKEN::FALSE:
            obj = Value("False");
            return true;
        case TOKEN::NULL_:
            return true;
        default:
            return false;
    }
}

// Returns the list only when its closing bracket is found; otherwise the elements read so far are
// dropped. Every ordinary way out of the loop is a break, so that depth_ is lowered again; a
// return inside the loop would leave it raised for the rest of the parse.
std::optional<Jotra_StringDic::List> Parser::ParseArray() {
    if (++depth_ > MAX_NESTING_DEPTH)
        throw OverflowError("Internal Parser Error: Nesting is too deep.");
    if (!AtEnd()) ++pos_;  // the opening bracket, taken as it is
    List list;
    std::optional<List> result;
    for (;;) {
        TOKEN token = NextToken();
        // Commas are skipped wherever they stand, so [,1,,2] gives two elements, with no gaps.
        if (token == TOKEN::COMMA) continue;
        if (token == TOKEN::NONE) break;
        if (token == TOKEN::SQUARED_CLOSE) {
            result = std::move(list);
            break;
        }
        Value value;
        if (TryParseByToken(token, value)) {
            list.push_back(std::move(value));
        } else if (!AtEnd()) {
            // NextToken leaves a colon in place, so without this step the loop would meet the same
            // one again until the value limit throws.
            ++pos_;  // a stray character: skip it
        }
    }
    --depth_;
    return result;
}

// Follows the same depth and closing rules as ParseArray but is stricter inside: a name without a
// colon after it ends the object with no result.
std::optional<Jotra_StringDic::Dict> Parser::ParseObject() {
    if (++depth_ > MAX_NESTING_DEPTH)
        throw OverflowError("Internal Parser Error: Nesting is too deep.");
    if (!AtEnd()) ++pos_;  // the opening brace
    Dict dict;
    std::optional<Dict> result;
    for (;;) {
        TOKEN token = NextToken();
        if (token == TOKEN::COMMA) continue;
        if (token == TOKEN::NONE) break;
        if (token == TOKEN::CURLY_CLOSE) {
            result = std::move(dict);
            break;
        }
        std::string name = ParseString();
        if (NextToken() != TOKEN::COLON) break;
        ++pos_;  // the colon
        Value value;
        // The return value is ignored on purpose of the flow: a missing value still stores its
        // name with a default Value. In {"a":,"b":1} the comma is taken as the value of "a", and
        // reading goes on with "b".
        TryParseByToken(NextToken(), value);
        dict.Set(name, std::move(value));
    }
    --depth_;
    return result;
}

// Collects into the shared builder_, which works because nothing in here recurses and the text is
// converted before returning. A string cut off by the end of input returns what was read so far.
std::string Parser::ParseString() {
    builder_.clear();
    if (!AtEnd()) ++pos_;  // the opening quote
    while (!AtEnd()) {
        char16_t c = NextChar();
        if (c == u'"') break;
        if (c != u'\\') {
            builder_.push_back(c);
            continue;
        }
        if (AtEnd()) break;
        c = NextChar();
        switch (c) {
            case u'"':
            case u'\\':
            case u'/':
                builder_.push_back(c);
                break;
            case u'b':
                builder_.push_back(u'\b');
                break;
            case u'f':
                builder_.push_back(u'\f');
                break;
            case u'n':
                builder_.push_back(u'\n');
                break;
            case u'r':
                builder_.push_back(u'\r');
                break;
            case u't':
                builder_.push_back(u'\t');
                break;
            case u'u': {
                // pos_ never exceeds the size here, so the unsigned subtraction cannot wrap round.
                if (json_.size() - pos_ < 4)
                    throw FormatError("Could not read the \\u escape: the input ends inside it.");
                // Each escape adds one UTF-16 unit. A character outside the basic plane takes two
                // escapes in a row, which become one character when the buffer is converted at the
                // end.
                builder_.push_back(HexUnit(std::u16string_view(json_).substr(pos_, 4)));
                pos_ += 4;
                break;
            }
            // An unknown escape is dropped together with its backslash, so a\qb is read as ab.
            default:
                break;
        }
    }
    return text::Utf16ToUtf8(builder_);
}

// ---- writer ----

std::string Jotra_StringDic::Serializer::Serialize(const Value& obj) {
    Serializer writer;
    writer.SerializeValue(obj);
    // The explicit move is needed because returning a member would otherwise copy it.
    return std::move(writer.builder_);
}

// Picks a branch by the type held, at compile time, and calls itself for elements of lists and
// dictionaries. The last branch takes whatever is not named before it as an integer, so a new
// alternative that is not an integer needs its own branch.
void Jotra_StringDic::Serializer::SerializeValue(const Value& value) {
    std::visit(
        [this](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                builder_ += "null";
            } else if constexpr (std::is_same_v<T, std::string>) {
                SerializeString(v);
            } else if constexpr (std::is_same_v<T, bool>) {
                builder_ += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, List>) {
                builder_ += '[';
                bool first = true;
                for (const Value& element : v) {
                    if (!first) builder_ += ',';
                    first = false;
                    SerializeValue(element);
                }
                builder_ += ']';
            } else if constexpr (std::is_same_v<T, Dict>) {
                builder_ += '{';
                bool first = true;
                for (const auto& [key, element] : v) {
                    if (!first) builder_ += ',';
                    first = false;
                    SerializeString(key);
                    builder_ += ':';
                    SerializeValue(element);
                }
                builder_ += '}';
            } else if constexpr (std::is_same_v<T, Char>) {
                // A single character is written as a string of one unit, with the same escapes as
                // longer text.
                builder_ += '"';
                SerializeChar(v.code);
                builder_ += '"';
            } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
                AppendFloat(builder_, v);
            } else {
                AppendInteger(builder_, v);
            }
        },
        value.Data());
}

void Jotra_StringDic::Serializer::SerializeChar(char16_t c) {
    switch (c) {
        case u'"':
            builder_ += "\\\"";
            return;
        case u'\\':
            builder_ += "\\\\";
            return;
        case u'\b':
            builder_ += "\\b";
            return;
        case u'\f':
            builder_ += "\\f";
            return;
        case u'\n':
            builder_ += "\\n";
            return;
        case u'\r':
            builder_ += "\\r";
            return;
        case u'\t':
            builder_ += "\\t";
            return;
        default:
            break;
    }
    // Only printable ASCII goes out unchanged; this keeps the output free of control characters
    // and independent of the encoding.
    if (c >= 32 && c <= 126) {
        builder_ += static_cast<char>(c);
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    builder_ += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) builder_ += kHex[(c >> shift) & 0xF];
}

void Jotra_StringDic::Serializer::SerializeString(std::string_view text) {
    builder_ += '"';
    for (char16_t c : text::Utf8ToUtf16(text)) SerializeChar(c);
    builder_ += '"';
}

// ---- facade ----

std::optional<Jotra_StringDic::List> Jotra_StringDic::ToStringDic(
    std::optional<std::string_view> json) {
    // Absent JSON stops here, and empty JSON gives the same result from Parse.
    if (!json) return std::nullopt;
    return Parser::Parse(json);
}

// Returns a copy, so the result does not depend on the map's lifetime. A null map and a missing
// key both give an empty string, which the caller cannot tell from a stored empty value.
std::string Jotra_StringDic::SafeGetString(const std::unordered_map<std::string, std::string>* dict,
                                           const std::string& key) {
    if (dict == nullptr) return {};
    auto found = dict->find(key);
    return found == dict->end() ? std::string() : found->second;
}

// Same contract for the ordered map.
std::string Jotra_StringDic::SafeGetString(const std::map<std::string, std::string>* dict,
                                           const std::string& key) {
    if (dict == nullptr) return {};
    auto found = dict->find(key);
    return found == dict->end() ? std::string() : found->second;
}

}  // namespace Morv
