// Base64 decoding: the standard alphabet, "=" padding only at the end, length a multiple of 4.
#include "base64_text.h"

#include <array>

namespace Hesk::fileserver {
namespace {

// Decodes Base64 through a 256-entry table, built at compile time, that gives each byte its 6-bit
// value or -1. DecodeBase64 checks the length, strips the padding, then collects bits and emits a
// byte whenever eight are ready. An empty text decodes to an empty string.
constexpr std::array<signed char, 256> MakeTable() {
    std::array<signed char, 256> table{};
    for (auto& v : table) v = -1;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return table;
}
constexpr auto kTable = MakeTable();

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text, std::string& reason) {
    if (text.size() % 4 != 0) {
        reason = "The input is not a valid Base-64 string: length is not a multiple of 4";
        return std::nullopt;
    }
    std::size_t padding = 0;
    // At most two "=" are stripped; a third stays in the data and is refused as a bad character.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
        ++padding;
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    const std::size_t data = text.size() - padding;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < data; ++i) {
        const int v = kTable[static_cast<unsigned char>(text[i])];
        if (v < 0) {
            reason =
                "The input is not a valid Base-64 string: bad character at " + std::to_string(i);
            return std::nullopt;
        }
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        // "TWE=" has 3 data characters, 18 bits: two bytes, "Ma", come out and the 2 left over are
        // dropped.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

}  // namespace Hesk::fileserver
