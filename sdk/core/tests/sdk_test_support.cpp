// Form decoding for the SDK core tests.
#include "sdk_test_support.h"

namespace sdktest {
namespace {

// Splits form text on & and then on the first = of an item before undoing the escapes in both
// halves, so an escaped separator cannot split a pair.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Decode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign without two hex digits after it is copied unchanged; %2B gives 2 * 16 +
        // 11 = 43, a plus sign that is not turned into a space.
        if (text[i] == '%' && i + 2 < text.size() && Hex(text[i + 1]) >= 0 &&
            Hex(text[i + 2]) >= 0) {
            out += static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> DecodeForm(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    while (!text.empty()) {
        const auto amp = text.find('&');
        const auto item = text.substr(0, amp);
        const auto eq = item.find('=');
        // Without = the first substr takes the entire item, because npos is clipped to its length.
        out.emplace_back(Decode(item.substr(0, eq)),
                         eq == std::string_view::npos ? "" : Decode(item.substr(eq + 1)));
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return out;
}

}  // namespace sdktest
