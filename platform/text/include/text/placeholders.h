// The numbered-placeholder formatter ("{0}", "{1:spec}", "{0,-8}") behind every log and text
// facade, in the three dialects they speak.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace text {

enum class PlaceholderStyle {
    // "{N}" and "{N:...}"/"{N,...}" are replaced (spec and width ignored); braces have no
    // escapes; anything else, including an index without an argument, stays as written.
    Plain,
    // As Plain, and "{{" / "}}" stand for one brace.
    Escaped,
    // Composite formatting: "{{" / "}}" escapes, "{N[,width][:spec]}" with blanks after the
    // index and before the width, a positive width pads on the left and a negative one on the
    // right; a malformed item, a stray "}" or an index without an argument fails the whole text.
    Composite,
};

// The formatted text; empty only when a Composite format fails.
std::optional<std::string> FormatPlaceholders(std::string_view format,
                                              const std::vector<std::string>& args,
                                              PlaceholderStyle style);

}  // namespace text
