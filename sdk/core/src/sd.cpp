// SD log facade and the numbered-placeholder formatter.
#include "hesk/sd.h"

#include <charconv>
#include <cmath>
#include <optional>

#include <engine/log.h>

namespace Hesk {
namespace {

std::optional<std::string> TryFormat(std::string_view format,
                                     const std::vector<std::string>& args) {
    std::string out;
    out.reserve(format.size());
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '}') {
            if (i + 1 < format.size() && format[i + 1] == '}') {
                out += '}';
                ++i;
                continue;
            }
            return std::nullopt;
        }
        if (c != '{') {
            out += c;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '{') {
            out += '{';
            ++i;
            continue;
        }
        const size_t close = format.find('}', i);
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view item = format.substr(i + 1, close - i - 1);
        std::string_view spec;
        if (const size_t colon = item.find(':'); colon != std::string_view::npos) {
            spec = item.substr(colon + 1);
            item = item.substr(0, colon);
        }
        int width = 0;
        if (const size_t comma = item.find(','); comma != std::string_view::npos) {
            std::string_view w = item.substr(comma + 1);
            while (!w.empty() && w.front() == ' ') w.remove_prefix(1);
            auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), width);
            if (ec != std::errc() || p != w.data() + w.size()) return std::nullopt;
            item = item.substr(0, comma);
        }
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        size_t index = 0;
        auto [p, ec] = std::from_chars(item.data(), item.data() + item.size(), index);
        if (item.empty() || ec != std::errc() || p != item.data() + item.size())
            return std::nullopt;
        if (index >= args.size()) return std::nullopt;
        const std::string& value = args[index];
        const size_t pad = static_cast<size_t>(std::abs(width));
        if (width > 0 && value.size() < pad) out.append(pad - value.size(), ' ');
        out += value;
        if (width < 0 && value.size() < pad) out.append(pad - value.size(), ' ');
        (void)spec;
        i = close;
    }
    return out;
}

void Write(engine::LogLevel level, std::string_view msg, const std::vector<std::string>& para) {
    if (para.empty()) {
        engine::Log::Write(level, msg);
        return;
    }
    auto text = TryFormat(msg, para);
    engine::Log::Write(level, text ? *text : std::string(msg));
}

}  // namespace

std::string ToText(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string("0");
}

std::string FormatText(std::string_view format, const std::vector<std::string>& args) {
    auto text = TryFormat(format, args);
    return text ? *text : std::string(format);
}

void SD::Log(std::string_view msg, const std::vector<std::string>& para) {
    Write(engine::LogLevel::Info, msg, para);
}

void SD::LogWarning(std::string_view msg, const std::vector<std::string>& para) {
    Write(engine::LogLevel::Warning, msg, para);
}

void SD::LogError(std::string_view msg, const std::vector<std::string>& para) {
    Write(engine::LogLevel::Error, msg, para);
}

void SD::LogException(const std::exception& e) {
    engine::Log::Exception(e);
}

}  // namespace Hesk
