// Debug traces of the foundation: the trace entry and the forwarder to the host's listener.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Hesk {

// Hands traces to a listener the host installs; writes nothing to the engine log.
class QarnLogManager {
public:
    using RespondsToLog = std::function<void(const std::string& msg)>;
    static inline RespondsToLog respondstoLogEvent;

    // Passes msg on when "QarnLogManager" tracing is enabled and a listener is set.
    static void Log(const std::string& msg);
};

class FoundationLogger {
public:
    // Forwards "Foundation : " + msg when "Foundation" tracing is enabled.
    static void Log(std::string_view msg);
};

}  // namespace Hesk
