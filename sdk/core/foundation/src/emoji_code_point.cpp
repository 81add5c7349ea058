// Construction of emoji items, with the UTF-16 surrogate decoding of pairs.
#include "foundation/emoji_code_point.h"

namespace Hesk {

EmojiCodePoint EmojiCodePoint::Single(char16_t unit, std::int32_t index) {
    EmojiCodePoint item;
    item.FirstPoint = unit;
    item.FirstPointIndex = index;
    item.EmojiPoint = unit;
    item.Length = 1;
    return item;
}

EmojiCodePoint EmojiCodePoint::Pair(char16_t high, std::int32_t highIndex, char16_t low,
                                    std::int32_t lowIndex) {
    EmojiCodePoint item;
    item.FirstPoint = high;
    item.FirstPointIndex = highIndex;
    item.LastPoint = low;
    item.LastPointIndex = lowIndex;
    // (high - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000
    item.EmojiPoint = high * 1024 + low - 56613888;
    item.Length = 2;
    return item;
}

}  // namespace Hesk
