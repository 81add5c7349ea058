// Feeds arbitrary text to the SDK's JSON reader, the member reader and the reply readers of the
// session records; none of them may crash or throw past their own guards.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <engine/log.h>
#include <hesk/jotra.h>
#include <hesk/session_records.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::SetConsole(false);
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto value = Hesk::Jotra::Deserialize(text)) {
        const std::string written = Hesk::Jotra::Serialize(*value);
        if (!Hesk::Jotra::Deserialize(written)) __builtin_trap();  // what we write reads back
        if (value->is_object()) {
            for (const auto& [key, member] : value->items()) {
                try {
                    (void)Hesk::Jotra::SafeGetString(*value, key);
                    (void)Hesk::Jotra::ToInt64(member);
                } catch (const Hesk::SdkError&) {
                }
                try {
                    (void)Hesk::Jotra::ToBool(member);
                } catch (const Hesk::SdkError&) {
                }
            }
        }
    }
    Hesk::SDKAuthResultInfo auth;
    auth.SetAuth2Info(text);
    Hesk::SDKGateWayResultInfo gateway;
    gateway.SetGateway2Info(text);
    return 0;
}
