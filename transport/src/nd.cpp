// ND facade: formats numbered placeholders and writes to the engine log.
#include "net/nd.h"

#include <engine/log.h>

std::string ND::Format(std::string_view format, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(format.size() + 16);
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c == '{' && i + 1 < format.size() && format[i + 1] == '{') {
            out += '{';
            ++i;
            continue;
        }
        if (c == '}' && i + 1 < format.size() && format[i + 1] == '}') {
            out += '}';
            ++i;
            continue;
        }
        if (c == '{') {
            size_t close = format.find('}', i);
            if (close != std::string_view::npos && close > i + 1) {
                std::string_view inner = format.substr(i + 1, close - i - 1);
                size_t colon = inner.find_first_of(":,");
                std::string_view digits = inner.substr(0, colon);
                bool numeric = !digits.empty();
                size_t index = 0;
                for (char d : digits) {
                    if (d < '0' || d > '9') {
                        numeric = false;
                        break;
                    }
                    index = index * 10 + static_cast<size_t>(d - '0');
                }
                if (numeric && index < args.size()) {
                    out += args[index];
                    i = close;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

void ND::Write(int level, std::string_view msg, const std::vector<std::string>& args, bool format) {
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
