// Reading an entrance reply: the JSON object flattened into one text dictionary, members of
// nested objects under "outer_inner" keys; and the reply's text for the log with secrets masked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "launcher/ordered_dict.h"

namespace Morv {

using EntranceInfo = OrderedDict<std::string, std::string>;

struct EntranceReplyLimits {
    static constexpr std::size_t kMaxCharacters = 100000;  // 16-bit units
    // Bytes of a reply body taken at most: room for kMaxCharacters units in UTF-8 and a little
    // more, so a longer reply is still read and refused by its length.
    static constexpr std::int64_t kMaxBodyBytes = 3 * kMaxCharacters + 4096;
    static constexpr std::size_t kMaxValues = 100000;  // member names do not count
};

// The flattened reply, or none when the text is not one JSON object. Null members are left
// out; members of a nested object are stored as outer + "_" + inner; strings as they are,
// integers in decimal, fractions in their shortest form, booleans "True"/"False"; arrays and
// objects nested deeper as their compact JSON. A repeated name keeps its last value; a key
// produced twice by flattening keeps the value met last. OverflowError past the limits.
std::optional<EntranceInfo> FlattenEntranceReply(std::string_view json);

// The reply as it may be logged: JSON with the values of members whose names contain "token",
// "key", "secret" or "password" (any case) replaced by "***"; other text as it is.
std::string MaskReplyForLog(std::string_view reply);

}  // namespace Morv
