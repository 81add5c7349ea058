// Query-component escaping and URL redaction for logs.
#include "hesk/url_text.h"

#include <text/ascii.h>
#include <text/percent.h>

#include "hesk/settings.h"

namespace Hesk {
namespace {

// Escapes query parts and masks token values in URLs meant for the log. RedactForLog splits the
// query at '&'; a part whose name contains "token" in any letter case keeps its name and gets
// kTokenMask as its value, and the rest is copied unchanged.
bool NamesToken(std::string_view name) {
    return text::Lower(name).find("token") != std::string::npos;
}

}  // namespace

std::string UrlText::EncodeQueryComponent(std::string_view text) {
    return text::PercentEncode(text, ":@/!$'()*,;");
}

std::string UrlText::RedactForLog(std::string_view url) {
    const size_t query = url.find('?');
    if (query == std::string_view::npos) return std::string(url);
    // The fragment is set aside first, or masking the last value would swallow it: "?token=x#top"
    // must keep "#top".
    const size_t fragment = url.find('#', query);
    const std::string_view tail =
        fragment == std::string_view::npos ? std::string_view() : url.substr(fragment);
    // For "/a?b=1#c" the '?' is at 2 and the '#' at 6, so the length is 6 - 2 - 1 = 3, giving
    // "b=1".
    std::string_view rest =
        url.substr(query + 1, fragment == std::string_view::npos ? std::string_view::npos
                                                                 : fragment - query - 1);
    std::string out(url.substr(0, query + 1));
    bool first = true;
    while (true) {
        const size_t amp = rest.find('&');
        // With no '&' left, amp is npos and substr takes the remainder. An empty query or a
        // doubled '&' yields an empty part, which keeps the separators as they were.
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
