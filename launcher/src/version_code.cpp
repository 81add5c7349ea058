// Version texts split at dots; each piece read as a decimal integer with blanks and a sign.
#include "launcher/version_code.h"

#include <limits>

namespace Game::Utils {
namespace {

// Turns a version text into a list of integers and compares two such lists. The constructor cuts
// the text at dots and parses each piece; a piece that is no 32-bit integer becomes 0, so
// malformed text still gives a usable list. Comparison looks only at the positions both lists
// have.
bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A decimal 32-bit integer with optional surrounding blanks and a leading sign; 0 otherwise.
std::int32_t ParsePart(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    bool negative = false;
    if (begin < end && (text[begin] == '+' || text[begin] == '-')) {
        negative = text[begin] == '-';
        ++begin;
    }
    if (begin == end) return 0;
    std::int64_t value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + (text[i] - '0');
        // Lets 2147483648 through because it is valid after a minus sign; stopping at anything
        // larger keeps the 64-bit value from overflowing.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return 0;
    }
    if (negative) value = -value;
    // Catches 2147483648 without a minus sign, which the loop let pass.
    if (value > std::numeric_limits<std::int32_t>::max()) return 0;
    return static_cast<std::int32_t>(value);
}

}  // namespace

VersionCode::VersionCode(std::optional<std::string_view> version) {
    // Leaves the list empty, and an empty list compares equal to any version.
    if (!version || version->empty()) return;
    std::string_view rest = *version;
    for (;;) {
        std::size_t dot = rest.find('.');
        // An empty piece parses as 0, so "1..2" gives 1, 0, 2 and "1." gives 1, 0.
        _codes.push_back(ParsePart(rest.substr(0, dot)));
        if (dot == std::string_view::npos) break;
        rest.remove_prefix(dot + 1);
    }
}

int VersionCode::Compare(const VersionCode& info) const {
    std::size_t n = std::min(_codes.size(), info._codes.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Parts compare as numbers, so 1.10 is above 1.9.
        if (_codes[i] != info._codes[i]) return _codes[i] > info._codes[i] ? 1 : -1;
    }
    return 0;
}

// Rebuilt from the parsed numbers, so "01.x.3" comes back as "1.0.3".
std::string VersionCode::ToString() const {
    std::string out;
    for (std::size_t i = 0; i < _codes.size(); ++i) {
        if (i > 0) out += '.';
        out += std::to_string(_codes[i]);
    }
    return out;
}

}  // namespace Game::Utils
