// Query-component escaping and URL redaction for logs.
#include "hesk/url_text.h"

#include <algorithm>
#include <cctype>

#include "hesk/settings.h"

namespace Hesk {
namespace {

bool KeptInQuery(unsigned char c) {
    if (std::isalnum(c)) return true;
    switch (c) {
        case '-':
        case '.':
        case '_':
        case '~':
        case ':':
        case '@':
        case '/':
        case '!':
        case '$':
        case '\'':
        case '(':
        case ')':
        case '*':
        case ',':
        case ';':
            return true;
        default:
            return false;
    }
}

bool NamesToken(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("token") != std::string::npos;
}

}  // namespace

std::string UrlText::EncodeQueryComponent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (KeptInQuery(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string UrlText::RedactForLog(std::string_view url) {
    const size_t query = url.find('?');
    if (query == std::string_view::npos) return std::string(url);
    const size_t fragment = url.find('#', query);
    const std::string_view tail =
        fragment == std::string_view::npos ? std::string_view() : url.substr(fragment);
    std::string_view rest =
        url.substr(query + 1, fragment == std::string_view::npos ? std::string_view::npos
                                                                 : fragment - query - 1);
    std::string out(url.substr(0, query + 1));
    bool first = true;
    while (true) {
        const size_t amp = rest.find('&');
        const std::string_view part = rest.substr(0, amp);
        if (!first) out += '&';
        first = false;
        const size_t eq = part.find('=');
        if (eq != std::string_view::npos && NamesToken(part.substr(0, eq))) {
            out += part.substr(0, eq + 1);
            out += SDKSettings::kTokenMask;
        } else {
            out += part;
        }
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    out += tail;
    return out;
}

}  // namespace Hesk
