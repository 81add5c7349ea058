// Emoji tagging: every emoji of a UTF-16 text becomes a tag group of its code points in hex.
#include <algorithm>
#include <cstdio>

#include <text/utf.h>
#include "foundation/foundation.h"

#include "utf16.h"

namespace Hesk {

namespace {

// Two passes over the text collect items: surrogates first, then joiners and variation selectors
// with the character each selector follows. The items are sorted by position, and neighbours that
// belong together are written as one group of hex code points linked by underscores between the
// two tags. Plain text between groups is copied unchanged. The UTF-8 forms convert their input and
// go through the UTF-16 form, so the grouping rules live in one place.
constexpr std::int32_t kZeroWidthJoiner = 0x200D;
constexpr std::int32_t kVariationSelector16 = 0xFE0F;

// These modifiers lie above U+FFFF, so they arrive here as decoded pairs from pass 1.
bool IsSkinTone(std::int32_t cp) {
    return cp >= 0x1F3FB && cp <= 0x1F3FF;
}

// Items that continue the group of the item before them.
bool IsJoining(std::int32_t cp) {
    return cp == kZeroWidthJoiner || cp == kVariationSelector16 || IsSkinTone(cp);
}

// Pass 1: every surrogate code unit; a high surrogate directly followed by a low one is a pair.
void ListSurrogates(std::u16string_view text, std::vector<EmojiCodePoint>& items) {
    const auto n = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < n; ++i) {
        if (!text::IsSurrogate(text[i])) continue;
        // The bound check keeps a high surrogate at the end of the text from reading past it.
        // Unpaired surrogates become single items and are tagged with their own unit value, such
        // as D83D.
        if (text::IsHighSurrogate(text[i]) && i + 1 < n && text::IsLowSurrogate(text[i + 1])) {
            items.push_back(EmojiCodePoint::Pair(text[i], i, text[i + 1], i + 1));
            // Steps over the low half, which would otherwise be listed again as an unpaired
            // surrogate.
            ++i;
        } else {
            items.push_back(EmojiCodePoint::Single(text[i], i));
        }
    }
}

// Pass 2: variation selectors with the character they follow, and joiners.
void ListSelectorsAndJoiners(std::u16string_view text, std::vector<EmojiCodePoint>& items) {
    const auto n = static_cast<std::int32_t>(text.size());
    // The latest character a selector could attach to. The empty item has EmojiPoint -1, which the
    // test below reads as "none".
    EmojiCodePoint pending;
    for (std::int32_t i = 0; i < n; ++i) {
        EmojiCodePoint current;
        if (text::IsHighSurrogate(text[i]) && i + 1 < n && text::IsLowSurrogate(text[i + 1])) {
            current = EmojiCodePoint::Pair(text[i], i, text[i + 1], i + 1);
            ++i;
        } else {
            current = EmojiCodePoint::Single(text[i], i);
        }
        if (current.EmojiPoint == kVariationSelector16) {
            // No character is waiting when the text starts with the selector or an earlier
            // selector used the character up. The selector is then held itself, and is listed only
            // if another selector comes while it waits.
            if (pending.EmojiPoint < 1) {
                pending = current;
            } else {
                // Surrogates were listed by pass 1; list each position once.
                if (!text::IsSurrogate(static_cast<char16_t>(pending.FirstPoint))) {
                    items.push_back(pending);
                }
                items.push_back(current);
                pending = EmojiCodePoint{};
            }
        } else if (current.EmojiPoint == kZeroWidthJoiner) {
            // The waiting character survives a joiner. For "a", U+200D, U+FE0F the list therefore
            // receives the joiner before the "a", one reason the caller has to sort.
            items.push_back(current);
        } else {
            pending = current;
        }
    }
}

// Eight hex digits and the terminator are the most a 32-bit value needs, so the buffer cannot
// overflow. The digits are ASCII, so each char widens to one UTF-16 unit.
void AppendHex(std::u16string& out, std::int32_t value) {
    char buf[16];
    const int len = std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(value));
    out.append(buf, buf + len);
}

// Text between two positions (exclusive of both ends), empty when there is none.
std::u16string_view Between(std::u16string_view text, std::int32_t afterIndex,
                            std::int32_t beforeIndex) {
    // With ends 3 and 6 this yields positions 4 and 5. An afterIndex of -1 starts at the beginning
    // of the text.
    const std::int32_t from = afterIndex + 1;
    if (beforeIndex <= from) return {};
    return text.substr(static_cast<std::size_t>(from),
                       static_cast<std::size_t>(beforeIndex - from));
}

}  // namespace

// With tags "[" and "]", "hi" followed by U+1F44D and U+1F3FD gives "hi[1F44D_1F3FD]": the pairs
// sit at 2-3 and 4-5, they touch, and the second is a skin tone.
std::u16string Foundation::ReplaceEmojiInStringWithTagEx(
    std::u16string_view originString, std::vector<EmojiCodePoint>& emojiCodePointList,
    std::u16string_view startTag, std::u16string_view endTag, bool /*keepEmojiCode*/) {
    std::vector<EmojiCodePoint> items;
    ListSurrogates(originString, items);
    ListSelectorsAndJoiners(originString, items);
    if (items.empty()) {
        // Drops whatever the caller's list held before. The UTF-8 form also relies on an empty
        // list to mean that nothing was tagged.
        emojiCodePointList.clear();
        return std::u16string(originString);
    }
    // Pass 2 appends behind all of pass 1, while the grouping and the copying of text between
    // items both need ascending positions.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        return a.FirstPointIndex < b.FirstPointIndex;
    });

    // An item joins the group before it only when it touches that group's last item; text
    // between them would otherwise be dropped.
    auto joins = [&](std::size_t k) {
        if (k == 0) return false;
        const auto& prev = items[k - 1];
        const auto& item = items[k];
        if (item.FirstPointIndex != prev.EndIndex() + 1) return false;
        // A joiner binds whatever item touches it on the right; otherwise the item itself must be
        // a joining one. Two ordinary emoji side by side thus get separate groups.
        return prev.EmojiPoint == kZeroWidthJoiner || IsJoining(item.EmojiPoint);
    };

    std::u16string output;
    std::u16string group;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const auto& item = items[k];
        if (joins(k)) {
            group += u'_';
        } else {
            group += startTag;
            const std::int32_t after = k == 0 ? -1 : items[k - 1].EndIndex();
            output += Between(originString, after, item.FirstPointIndex);
        }
        AppendHex(group, item.EmojiPoint);
        // Looks one item ahead, so a group is closed exactly once, after its last member.
        if (k + 1 == items.size() || !joins(k + 1)) {
            output += group;
            output += endTag;
            group.clear();
        }
    }
    output += Between(originString, items.back().EndIndex(),
                      static_cast<std::int32_t>(originString.size()));
    // The move comes last because the tail copy above still reads the final item.
    emojiCodePointList = std::move(items);
    return output;
}

std::u16string Foundation::ReplaceEmojiInStringWithTag(std::u16string_view originString,
                                                       std::u16string_view startTag,
                                                       std::u16string_view endTag,
                                                       bool keepEmojiCode) {
    std::vector<EmojiCodePoint> dropped;
    return ReplaceEmojiInStringWithTagEx(originString, dropped, startTag, endTag, keepEmojiCode);
}

std::string Foundation::ReplaceEmojiInStringWithTagEx(
    std::string_view originString, std::vector<EmojiCodePoint>& emojiCodePointList,
    std::string_view startTag, std::string_view endTag, bool keepEmojiCode) {
    // Positions in the list refer to this converted text, not to bytes of originString.
    const std::u16string text = detail::Utf8ToUtf16(originString);
    const std::u16string tagged =
        ReplaceEmojiInStringWithTagEx(text, emojiCodePointList, detail::Utf8ToUtf16(startTag),
                                      detail::Utf8ToUtf16(endTag), keepEmojiCode);
    // Without items the caller's bytes are returned directly, with no conversion back.
    if (emojiCodePointList.empty()) return std::string(originString);
    return text::Utf16ToUtf8(tagged);
}

std::string Foundation::ReplaceEmojiInStringWithTag(std::string_view originString,
                                                    std::string_view startTag,
                                                    std::string_view endTag, bool keepEmojiCode) {
    std::vector<EmojiCodePoint> dropped;
    return ReplaceEmojiInStringWithTagEx(originString, dropped, startTag, endTag, keepEmojiCode);
}

}  // namespace Hesk
