// Feeds arbitrary text to the session cache's line reader and URL unescape; neither may crash or
// throw, and a line that reads back is written again as one that reads the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include <engine/log.h>
#include <hesk/chat/session_line.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::SetConsole(false);
        return true;
    }();
    (void)quiet;
    namespace SessionLine = Hesk::Chat::SessionLine;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string plain = SessionLine::UrlUnescape(text);
    if (SessionLine::UrlUnescape(SessionLine::UrlEscape(plain)) != plain) __builtin_trap();
    const auto parsed = SessionLine::Deserialize(text);
    if (!parsed) return 0;
    const std::string again =
        SessionLine::Serialize(parsed->channelID, parsed->session.get(), parsed->deleteFlag);
    if (again.find('\n') != std::string::npos) __builtin_trap();
    const auto back = SessionLine::Deserialize(again);
    if (!back || back->channelID != parsed->channelID || back->deleteFlag != parsed->deleteFlag ||
        !back->session != !parsed->session) {
        __builtin_trap();
    }
    if (back->session && SessionLine::SessionJson(back->session.get()) !=
                             SessionLine::SessionJson(parsed->session.get())) {
        __builtin_trap();
    }
    return 0;
}
