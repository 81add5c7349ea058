// SD log facade and the numbered-placeholder formatter.
#include "hesk/sd.h"

#include <charconv>
#include <cmath>
#include <optional>

#include <engine/log.h>
#include <text/placeholders.h>

namespace Hesk {
namespace {

// Sends messages to the engine log at three levels and turns doubles and numbered templates into
// text. A message without arguments skips the formatter, so braces in it stay as written; if
// formatting fails, the raw template is logged, so the message is not lost.
void Write(engine::LogLevel level, std::string_view msg, const std::vector<std::string>& para) {
    if (para.empty()) {
        engine::Log::Write(level, msg);
        return;
    }
    auto formatted = text::FormatPlaceholders(msg, para, text::PlaceholderStyle::Composite);
    engine::Log::Write(level, formatted ? *formatted : std::string(msg));
}

}  // namespace

// Non-finite values are spelled out first because to_chars would write "nan" and "inf". Other
// values get the shortest text that reads back as the same double, so 0.1 gives "0.1".
std::string ToText(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string("0");
}

// Unlike Write, an empty args list still goes through the formatter here.
std::string FormatText(std::string_view format, const std::vector<std::string>& args) {
    auto formatted = text::FormatPlaceholders(format, args, text::PlaceholderStyle::Composite);
    return formatted ? *formatted : std::string(format);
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
