// ND facade: formats numbered placeholders and writes to the engine log.
#include "net/nd.h"

#include <engine/log.h>
#include <text/placeholders.h>

// Turns a message and its arguments into one string and picks the engine log function by level: 0
// is info, 1 warning, anything else error.
std::string ND::Format(std::string_view format, const std::vector<std::string>& args) {
    return *text::FormatPlaceholders(format, args, text::PlaceholderStyle::Escaped);
}

void ND::Write(int level, std::string_view msg, const std::vector<std::string>& args, bool format) {
    // Unformatted text is passed on untouched, so braces inside an exception's message stay as
    // they are.
    std::string text = format ? Format(msg, args) : std::string(msg);
    switch (level) {
        case 0:
            engine::Log::Info(text);
            break;
        case 1:
            engine::Log::Warning(text);
            break;
        default:
            engine::Log::Error(text);
            break;
    }
}

void ND::LogException(const std::exception& e) {
    engine::Log::Exception(e.what());
}

void ND::LogException(std::string_view what) {
    engine::Log::Exception(what);
}
