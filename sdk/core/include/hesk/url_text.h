// Percent-encoding of the query and form values the SDK places into URLs, and the redaction of
// token values from URLs that are written to the log.
#pragma once

#include <string>
#include <string_view>

namespace Hesk {

class UrlText {
public:
    // Escapes every byte that could change how a query is split or decoded ("&", "=", "#", "+",
    // "%", blanks, controls, non-ASCII, ...); letters, digits and "-._~:@/!$'()*,;" stay as they
    // are, so plain values look the same on the wire.
    static std::string EncodeQueryComponent(std::string_view text);

    // The URL with the value of every query parameter whose name contains "token" (any letter
    // case) replaced by the mask.
    static std::string RedactForLog(std::string_view url);
};

}  // namespace Hesk
