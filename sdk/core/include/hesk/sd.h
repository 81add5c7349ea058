// SD: the service SDK's log facade over the engine log, with numbered-placeholder formatting.
#pragma once

#include <concepts>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Hesk {

// Text forms of log and format arguments.
inline std::string ToText(std::string_view v) {
    return std::string(v);
}
inline std::string ToText(const std::string& v) {
    return v;
}
inline std::string ToText(const char* v) {
    return v ? std::string(v) : std::string();
}
inline std::string ToText(bool v) {
    return v ? "True" : "False";
}
std::string ToText(double v);
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) std::string ToText(T v) {
    return std::to_string(v);
}
inline std::string ToText(char v) {
    return std::string(1, v);
}

// Fills {0}, {1}, ... (with optional ",width" and ":format", format ignored) from args; "{{" and
// "}}" stand for braces. A malformed format or a missing argument gives the format unchanged.
std::string FormatText(std::string_view format, const std::vector<std::string>& args);

class SD {
public:
    // With arguments the message is a format (see FormatText); without, it is logged as it is.
    static void Log(std::string_view msg, const std::vector<std::string>& para = {});
    static void LogWarning(std::string_view msg, const std::vector<std::string>& para = {});
    static void LogError(std::string_view msg, const std::vector<std::string>& para = {});
    template <class A, class... R>
    static void Log(std::string_view msg, const A& a, const R&... r) {
        Log(msg, std::vector<std::string>{ToText(a), ToText(r)...});
    }
    template <class A, class... R>
    static void LogWarning(std::string_view msg, const A& a, const R&... r) {
        LogWarning(msg, std::vector<std::string>{ToText(a), ToText(r)...});
    }
    template <class A, class... R>
    static void LogError(std::string_view msg, const A& a, const R&... r) {
        LogError(msg, std::vector<std::string>{ToText(a), ToText(r)...});
    }
    static void LogException(const std::exception& e);
    static void Assert(bool, std::string_view) {}
    static void Assert(bool, std::string_view, const std::vector<std::string>&) {}
};

}  // namespace Hesk
