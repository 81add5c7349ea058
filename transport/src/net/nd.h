// ND: the socket library's log facade over the engine log, with numbered-placeholder formatting.
#pragma once

#include <exception>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Gives log calls with arguments of mixed types a single path: ToText makes a string of each
// argument, and Write receives them with a level and formats only when there is at least one.
class ND {
public:
    // Fills "{0}", "{1}", ... from args; "{{" and "}}" stand for braces. Unknown indexes stay as
    // written.
    static std::string Format(std::string_view format, const std::vector<std::string>& args);

    template <typename... A>
    static void Log(std::string_view msg, const A&... para) {
        // Without arguments "{{" is logged as two braces; with one or more it becomes a single
        // brace.
        Write(0, msg, {ToText(para)...}, sizeof...(A) > 0);
    }
    template <typename... A>
    static void LogWarning(std::string_view msg, const A&... para) {
        Write(1, msg, {ToText(para)...}, sizeof...(A) > 0);
    }
    template <typename... A>
    static void LogError(std::string_view msg, const A&... para) {
        Write(2, msg, {ToText(para)...}, sizeof...(A) > 0);
    }
    static void LogException(const std::exception& e);
    static void LogException(std::string_view what);

    // The condition is not tested and nothing is logged, yet callers' arguments are still
    // evaluated.
    template <typename... A>
    static void Assert(bool, std::string_view = {}, const A&...) {}

    template <typename T>
    static std::string ToText(const T& v) {
        // Must precede the integral branches, since bool is integral too and would come out as 1
        // or 0.
        if constexpr (std::is_same_v<T, bool>) {
            return v ? "True" : "False";
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            return std::string(std::string_view(v));
        } else if constexpr (std::is_integral_v<T> && sizeof(T) == 1) {
            // A stream would print a one-byte integer as a character: uint8_t 65 gives "65" here,
            // not "A".
            return std::to_string(static_cast<int>(v));
        } else {
            // Remaining types need an operator<<, or the log call does not compile.
            std::ostringstream out;
            out << v;
            return out.str();
        }
    }

private:
    static void Write(int level, std::string_view msg, const std::vector<std::string>& args,
                      bool format);
};
