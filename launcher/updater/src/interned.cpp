// The string pool: an open-addressing table of shared texts.
#include "updater/interned.h"

#include <cstring>

namespace AB {
namespace {

std::uint64_t ExactHash(std::string_view s) {
    std::uint64_t h = 0x6A09E667F3BCC909ull ^ s.size();
    std::size_t i = 0;
    auto mix = [&h](std::uint64_t x) {
        h ^= x;
        h *= 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    };
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, s.data() + i, 8);
        mix(x);
    }
    if (i < s.size()) {
        std::uint64_t x = 0;
        std::memcpy(&x, s.data() + i, s.size() - i);
        mix(x);
    }
    return h;
}

}  // namespace

IString StringPool::Intern(std::string_view text) {
    if (text.empty()) return IString();
    if ((count_ + 1) * 3 > slots_.size() * 2) Grow();
    const std::uint64_t h = ExactHash(text);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (!slot.text) {
            slot.hash = h;
            slot.text = std::make_shared<const std::string>(text);
            ++count_;
            return IString(slot.text);
        }
        if (slot.hash == h && *slot.text == text) return IString(slot.text);
    }
}

void StringPool::Clear() {
    slots_.clear();
    count_ = 0;
}

void StringPool::Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (Slot& slot : old) {
        if (!slot.text) continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].text) i = (i + 1) & mask;
        slots_[i] = std::move(slot);
    }
}

}  // namespace AB
