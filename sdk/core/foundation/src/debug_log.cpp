// Debug-trace switches of the foundation and the trace entry points that honour them.
#include "foundation/foundation.h"
#include "foundation/foundation_logger.h"

namespace Hesk {

// A trace passes two switches before it reaches the host: FoundationLogger tests "Foundation",
// then QarnLogManager tests its own name and drops the message when no listener is set.
bool Foundation::DebugLogEnable(const std::string& className) {
    if (GlobalDebugLogEnable) return true;
    const auto it = ClassDebugLogEnableDict.find(className);
    return it != ClassDebugLogEnableDict.end() && it->second;
}

void Foundation::SetDebugLogEnable(const std::string& className, bool isJsonString) {
    if (isJsonString) return;
    if (className == "Global") {
        GlobalDebugLogEnable = true;
        return;
    }
    // The insert leaves an existing entry untouched and reports false, so enabling a class twice
    // raises the error. "Global" returned earlier and may be repeated.
    if (!ClassDebugLogEnableDict.emplace(className, true).second) {
        throw FoundationArgumentError("An item with the same key has already been added. Key: " +
                                      className);
    }
}

void QarnLogManager::Log(const std::string& msg) {
    if (!Foundation::DebugLogEnable("QarnLogManager")) return;
    if (respondstoLogEvent) respondstoLogEvent(msg);
}

void FoundationLogger::Log(std::string_view msg) {
    if (!Foundation::DebugLogEnable("Foundation")) return;
    QarnLogManager::Log("Foundation : " + std::string(msg));
}

}  // namespace Hesk
