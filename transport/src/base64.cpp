// Base64 encoder and strict decoder.
#include "base64.h"

namespace Crypto::detail {

namespace {
// Turns bytes into padded Base64 text and back, moving 3 bytes or 4 characters at a time through a
// 24-bit integer. The encoder indexes kAlphabet and the decoder reverses it by character ranges in
// Value, so the two must stay in step. Decoding throws at the first violation and never returns
// partial output.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

std::string Base64Encode(const uint8_t* data, size_t size) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < size; i += 3) {
        uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One byte left fills two characters, the second padded with zero bits: 0x4D gives indices 19
    // and 16, so "TQ==".
    if (i + 1 == size) {
        uint32_t v = uint32_t{data[i]} << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == size) {
        uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

Net::Bytes Base64Decode(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        clean += c;
    }
    if (clean.size() % 4 != 0)
        throw Net::InvalidDataError("The input is not a valid Base-64 string");
    Net::Bytes out;
    out.reserve(clean.size() / 4 * 3);
    for (size_t i = 0; i < clean.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = clean[i + k];
            if (c == '=') {
                // Padding may stand only in the last two places of the last group, so "A===" and
                // "AA==AAAA" are refused.
                if (i + 4 != clean.size() || k < 2) {
                    throw Net::InvalidDataError("The input is not a valid Base-64 string");
                }
                v[k] = 0;
                ++pad;
            } else {
                // Refuses a character after padding, as in "AA=A".
                if (pad) throw Net::InvalidDataError("The input is not a valid Base-64 string");
                v[k] = Value(c);
                if (v[k] < 0)
                    throw Net::InvalidDataError("The input is not a valid Base-64 string");
            }
        }
        uint32_t n = (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) |
                     uint32_t(v[3]);
        out.push_back(static_cast<uint8_t>(n >> 16));
        // Each '=' drops one output byte: "TQ==" yields just 0x4D.
        if (pad < 2) out.push_back(static_cast<uint8_t>(n >> 8));
        if (pad < 1) out.push_back(static_cast<uint8_t>(n));
    }
    return out;
}

}  // namespace Crypto::detail
