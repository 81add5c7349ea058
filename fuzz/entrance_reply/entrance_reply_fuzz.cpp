// Feeds arbitrary bytes to the entrance reply reader and to the masking of replies for the log.
// A reply that is an object must stay one when masked (masking rewrites values, never shape).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "launcher/entrance_reply.h"
#include "launcher/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<Morv::EntranceInfo> info;
    try {
        info = Morv::FlattenEntranceReply(text);
    } catch (const Morv::OverflowError&) {
        return 0;
    }
    std::string masked = Morv::MaskReplyForLog(text);
    if (!info) return 0;
    std::optional<Morv::EntranceInfo> maskedInfo;
    try {
        maskedInfo = Morv::FlattenEntranceReply(masked);
    } catch (const Morv::OverflowError&) {
        return 0;
    }
    if (!maskedInfo) std::abort();
    return 0;
}
