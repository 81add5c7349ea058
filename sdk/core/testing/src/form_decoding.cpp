// Form decoding over the text toolkit's percent decoder.
#include "hesk/testing/form_decoding.h"

#include <text/percent.h>

namespace Hesk::testing {

// Cuts the text at each "&" and each item at its first "=", then decodes both halves, so
// "a=1%262&b" gives {a, 1&2} and {b, empty}. Decoding before the cut would split values that
// contain an encoded separator.
std::vector<std::pair<std::string, std::string>> DecodeForm(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    while (!text.empty()) {
        const auto amp = text.find('&');
        const auto item = text.substr(0, amp);
        const auto eq = item.find('=');
        out.emplace_back(
            text::PercentDecode(item.substr(0, eq), true),
            eq == std::string_view::npos ? "" : text::PercentDecode(item.substr(eq + 1), true));
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp + 1);
    }
    return out;
}

}  // namespace Hesk::testing
