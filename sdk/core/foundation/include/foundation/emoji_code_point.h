// One emoji item found in a UTF-16 text: its code units, their positions and the code point.
#pragma once

#include <cstdint>

namespace Hesk {

struct EmojiCodePoint {
    std::int32_t FirstPoint = -1;       // first UTF-16 code unit
    std::int32_t FirstPointIndex = -1;  // its position in the text
    std::int32_t LastPoint = -1;        // second unit of a surrogate pair, or -1
    std::int32_t LastPointIndex = -1;   // its position, or -1
    std::int32_t EmojiPoint = -1;       // decoded code point
    std::int32_t Length = -1;           // 1 or 2 code units

    // An item of one code unit.
    static EmojiCodePoint Single(char16_t unit, std::int32_t index);
    // An item of a surrogate pair.
    static EmojiCodePoint Pair(char16_t high, std::int32_t highIndex, char16_t low,
                               std::int32_t lowIndex);

    // True for the empty item (all fields -1).
    bool IsEmpty() const { return FirstPointIndex < 0 && EmojiPoint < 0; }
    // Position of the item's last code unit.
    std::int32_t EndIndex() const { return LastPointIndex >= 0 ? LastPointIndex : FirstPointIndex; }

    bool operator==(const EmojiCodePoint&) const = default;
};

}  // namespace Hesk
