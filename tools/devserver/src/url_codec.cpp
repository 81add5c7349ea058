// Form decoding and Base64.
#include "url_codec.h"

#include <openssl/evp.h>
#include <text/percent.h>

namespace devserver {
// Splits form or query text at '&' and then at an item's first '=', decoding the parts only
// afterwards so that an escaped %26 or %3D stays data; separately, it turns raw bytes into padded
// Base64.
std::vector<std::pair<std::string, std::string>> ParseUrlEncoded(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    while (!text.empty()) {
        const auto amp = text.find('&');
        const auto item = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (item.empty()) continue;
        const auto eq = item.find('=');
        if (eq == std::string_view::npos) {
            out.emplace_back(text::PercentDecode(item, true), std::string());
        } else {
            out.emplace_back(text::PercentDecode(item.substr(0, eq), true),
                             text::PercentDecode(item.substr(eq + 1), true));
        }
    }
    return out;
}

std::string Base64Encode(std::string_view bytes) {
    // Four characters for each started group of three bytes: 5 bytes give 4 * (7 / 3) = 8.
    // EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace devserver
