// UTF-8 decoding shared by the strict and lenient conversions, and UTF-8 encoding.
#include "text/utf.h"

namespace text {
namespace {

// Converts text between UTF-8 and UTF-16 one code point at a time. The functions that read UTF-8
// loop over Decode, which moves their position on by at least one byte, so the loops end on
// malformed input too. They differ in what kBad, a value above any code point, leads to: strict
// conversion and validation stop, while lenient conversion and the length count go on with one
// unit.
constexpr char32_t kBad = 0xFFFFFFFF;

// Decodes one code point at text[pos] and advances pos past it; on a malformed sequence returns
// kBad and advances past the bytes that were examined (at least one).
char32_t Decode(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t extra;
    char32_t cp;
    char32_t min;
    // C0 and C1 could start only overlong forms, so they fall to the last branch with stray
    // continuation bytes and F5 to FF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        ++pos;
        return kBad;
    }
    std::size_t i = pos + 1;
    for (std::size_t k = 0; k < extra; ++k, ++i) {
        if (i >= text.size() || (byte(i) & 0xC0) != 0x80) {
            // The byte that broke the sequence is not consumed, so the next call decodes it
            // afresh: C3 followed by "(" gives kBad, then "(".
            pos = i;
            return kBad;
        }
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    pos = i;
    // Catches what the lead byte alone can't rule out: E0 80 AF gives 0x2F, below min 0x800; ED A0
    // 80 gives 0xD800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kBad;
    return cp;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200, giving D83D DE00.
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

}  // namespace

bool Utf8ToUtf16Strict(std::string_view utf8, std::u16string& out, Utf8Error& error) {
    out.clear();
    // Enough for the whole result, since no sequence yields more units than it has bytes.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t start = pos;
        const char32_t cp = Decode(utf8, pos);
        if (cp == kBad) {
            // Offset of the sequence's first byte, not of the byte that broke it; out keeps the
            // text decoded before it.
            error.offset = start;
            return false;
        }
        AppendUtf16(out, cp);
    }
    return true;
}

bool IsValidUtf8(std::string_view utf8) {
    for (std::size_t pos = 0; pos < utf8.size();)
        if (Decode(utf8, pos) == kBad) return false;
    return true;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = Decode(utf8, pos);
        AppendUtf16(out, cp == kBad ? kReplacementCharacter : cp);
    }
    return out;
}

// Expects a code point already checked by the caller: surrogates and values above 0x10FFFF are
// encoded without complaint.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacementCharacter;
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::size_t Utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = Decode(utf8, pos);
        // kBad is itself above 0x10000, so it must be excluded to count as the single replacement
        // unit Utf8ToUtf16 writes.
        units += cp != kBad && cp >= 0x10000 ? 2 : 1;
    }
    return units;
}

bool IsWhiteSpace(char16_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace text
