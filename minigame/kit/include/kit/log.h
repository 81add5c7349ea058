// Log: the kit's three-level log shim; Debug lines go to the LogHelp cache.
#pragma once

#include <string_view>

namespace Drell::MiniGameBase {

class Log {
public:
    static void Debug(std::string_view message);
    static void Warning(std::string_view message);
    static void Error(std::string_view message);
};

}  // namespace Drell::MiniGameBase
