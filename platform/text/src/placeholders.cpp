// One scanner for the three placeholder dialects.
#include "text/placeholders.h"

#include <charconv>
#include <cstdlib>

namespace text {
namespace {

// Longer indexes can never name an argument; stopping here keeps the value from overflowing.
constexpr std::size_t kMaxIndexDigits = 9;

struct Item {
    std::size_t index = 0;
    int width = 0;
    std::size_t close = 0;  // offset of the closing brace
};

// "{N}" or "{N:...}" / "{N,...}" at open (Plain and Escaped dialects).
std::optional<Item> PlainItem(std::string_view format, std::size_t open) {
    Item item;
    std::size_t j = open + 1;
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
        // j - open is one more than the digits read so far, so it is 10 after nine digits and a
        // tenth is refused.
        if (j - open > kMaxIndexDigits) return std::nullopt;
        item.index = item.index * 10 + static_cast<std::size_t>(format[j] - '0');
        ++j;
    }
    // Refuses items without digits, such as "{}" or "{name}", and text that ends before the brace.
    if (j == open + 1 || j >= format.size()) return std::nullopt;
    if (format[j] == ':' || format[j] == ',') j = format.find('}', j);
    if (j == std::string_view::npos || format[j] != '}') return std::nullopt;
    item.close = j;
    return item;
}

// "{N[ ][, width][:spec]}" at open (Composite dialect).
std::optional<Item> CompositeItem(std::string_view format, std::size_t open) {
    Item item;
    item.close = format.find('}', open);
    if (item.close == std::string_view::npos) return std::nullopt;
    std::string_view body = format.substr(open + 1, item.close - open - 1);
    // The spec is cut off first, so a comma inside it, as in "{0:#,0}", is not taken for the start
    // of a width.
    if (const std::size_t colon = body.find(':'); colon != std::string_view::npos) {
        body = body.substr(0, colon);
    }
    if (const std::size_t comma = body.find(','); comma != std::string_view::npos) {
        std::string_view w = body.substr(comma + 1);
        while (!w.empty() && w.front() == ' ') w.remove_prefix(1);
        auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), item.width);
        // The number must fill the rest of the item, so "{0,}" and "{0,8x}" fail; a leading minus
        // is accepted.
        if (ec != std::errc() || p != w.data() + w.size()) return std::nullopt;
        body = body.substr(0, comma);
    }
    while (!body.empty() && body.back() == ' ') body.remove_suffix(1);
    // The index is unsigned, so "{-1}" is refused here.
    auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), item.index);
    if (body.empty() || ec != std::errc() || p != body.data() + body.size()) return std::nullopt;
    return item;
}

// A value at least as long as the width is never cut. With width -8, "abc" gets five blanks after
// it.
void AppendPadded(std::string& out, const std::string& value, int width) {
    const std::size_t pad = static_cast<std::size_t>(std::abs(width));
    if (width > 0 && value.size() < pad) out.append(pad - value.size(), ' ');
    out += value;
    if (width < 0 && value.size() < pad) out.append(pad - value.size(), ' ');
}

}  // namespace

std::optional<std::string> FormatPlaceholders(std::string_view format,
                                              const std::vector<std::string>& args,
                                              PlaceholderStyle style) {
    const bool escapes = style != PlaceholderStyle::Plain;
    const bool composite = style == PlaceholderStyle::Composite;
    std::string out;
    out.reserve(format.size() + 16);
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '{' && c != '}') {
            out += c;
            continue;
        }
        // Doubled braces are handled before items, so "{{0}}" gives "{0}" and no argument is
        // looked up.
        if (escapes && i + 1 < format.size() && format[i + 1] == c) {
            out += c;
            ++i;
            continue;
        }
        if (c == '}') {
            if (composite) return std::nullopt;
            out += c;
            continue;
        }
        const auto item = composite ? CompositeItem(format, i) : PlainItem(format, i);
        if (item && item->index < args.size()) {
            AppendPadded(out, args[item->index], item->width);
            // Continues behind the closing brace, so braces inside the inserted argument are never
            // scanned.
            i = item->close;
            continue;
        }
        if (composite) return std::nullopt;
        // Only the opening brace is copied; the rest follows as ordinary text, so "{5}" without
        // such an argument comes out unchanged.
        out += c;
    }
    return out;
}

}  // namespace text
