// Percent encoding and the two decoders.
#include "text/percent.h"

namespace text {
namespace {

// Encoding and decoding go byte by byte, so a multi-byte UTF-8 character becomes several escapes.
// Both decoders read escapes through EscapeAt, which passes on HexValue's -1 for a bad digit; the
// strict one then gives up, while the lenient one copies the percent sign and goes on.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// The byte of the escape at text[i] ("%XX"), or -1.
int EscapeAt(std::string_view text, std::size_t i) {
    // Both digits must exist before they are read: for "%4" at i = 0, 2 >= 2 refuses it.
    if (i + 2 >= text.size()) return -1;
    const int hi = HexValue(text[i + 1]);
    const int lo = HexValue(text[i + 2]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

}  // namespace

std::string PercentEncode(std::string_view text, std::string_view also_kept) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Unsigned, so that bytes above 127 give table indexes from 0 to 15: 0xE9 gives 14 and 9,
        // written "%E9".
        const auto c = static_cast<unsigned char>(ch);
        if (Unreserved(c) || also_kept.find(ch) != std::string_view::npos) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::optional<std::string> PercentDecodeStrict(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int byte = EscapeAt(text, i);
        if (byte < 0) return std::nullopt;
        out += static_cast<char>(byte);
        // Skips the two digits; the loop's own step passes the percent sign.
        i += 2;
    }
    return out;
}

std::string PercentDecode(std::string_view text, bool plus_as_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // After a malformed escape only the "%" is copied, and scanning resumes right behind
            // it, so "%%41" becomes "%A".
            if (const int byte = EscapeAt(text, i); byte >= 0) {
                out += static_cast<char>(byte);
                i += 2;
                continue;
            }
        }
        out += plus_as_space && c == '+' ? ' ' : c;
    }
    return out;
}

}  // namespace text
