// Interned texts: text blocks, and the string pool's open-addressing table.
#include "updater/interned.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "updater/name_table.h"

namespace AB {
namespace detail {
namespace {

// Texts are packed one after another into reference-counted blocks: Place writes a text at a
// block's used offset, and Put picks or creates the block. Intern finds an equal text through a
// linear-probing table before it stores a new one, while Store copies its parts in without a
// lookup. The two fill separate current blocks, and blocks_ lists each block the pool creates so
// that Clear can release them. The header is rounded up to a multiple of 16, and texts start right
// after it.
constexpr std::size_t kHeader = (sizeof(TextBlock) + 15) / 16 * 16;
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = LargeAllocator<char>::kLargePage;

// Counts the terminating zero and rounds up to 8, so that the next text in the block starts
// aligned. Were data at offset 12, a 5-character text would need 18 bytes and take 24.
std::size_t TextBytes(std::size_t size) {
    return (offsetof(StoredText, data) + size + 1 + 7) / 8 * 8;
}

}  // namespace

// The capacity counts text bytes only; the header comes on top. The reference count starts at 1
// and belongs to the caller.
TextBlock* TextBlock::Create(std::size_t capacity) {
    const std::size_t bytes = kHeader + capacity;
    void* memory = LargeAllocator<char>().allocate(bytes);
    auto* block = new (memory) TextBlock{{1}, capacity, 0};
    return block;
}

void TextBlock::Destroy(TextBlock* block) noexcept {
    // Read before the destructor runs, and equal to the size Create allocated, which deallocate
    // needs.
    const std::size_t bytes = kHeader + block->capacity;
    block->~TextBlock();
    LargeAllocator<char>().deallocate(reinterpret_cast<char*>(block), bytes);
}

}  // namespace detail

using detail::StoredText;
using detail::TextBlock;

namespace {

// The caller must have made sure that TextBytes(text.size()) bytes are free; nothing is checked
// here.
StoredText* Place(TextBlock* block, std::string_view text) {
    char* at = reinterpret_cast<char*>(block) + detail::kHeader + block->used;
    block->used += detail::TextBytes(text.size());
    auto* stored = reinterpret_cast<StoredText*>(at);
    stored->block = block;
    stored->size = static_cast<std::uint32_t>(text.size());
    // Null data reserves room only: size and terminator are set, and Store fills in the characters
    // afterwards.
    if (text.data() != nullptr) std::memcpy(stored->data, text.data(), text.size());
    stored->data[text.size()] = '\0';
    return stored;
}

}  // namespace

IString::IString(std::string_view text) {
    if (text.empty()) return;
    TextBlock* block = TextBlock::Create(detail::TextBytes(text.size()));
    text_ = Place(block, text);  // the block's first reference is this string's
}

// The length goes into the seed and the bytes follow in eights. A text of 11 bytes takes one Mix
// for bytes 0 to 7 and one for the 3-byte tail; one of 16 takes two and has no tail.
std::uint64_t StringPool::Hash(std::string_view s) {
    std::uint64_t h = 0x6A09E667F3BCC909ull ^ s.size();
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, s.data() + i, 8);
        h = detail::Mix(h, x);
    }
    if (i < s.size()) h = detail::Mix(h, detail::LoadTail(s.data() + i, s.size() - i));
    return detail::Finish(h);
}

StringPool::StringPool(StringPool&& other) noexcept {
    *this = std::move(other);
}

StringPool& StringPool::operator=(StringPool&& other) noexcept {
    if (this != &other) {
        // The pool's own blocks are released first, since overwriting blocks_ would lose the
        // pointers to them.
        Clear();
        slots_ = std::move(other.slots_);
        count_ = std::exchange(other.count_, 0);
        blocks_ = std::move(other.blocks_);
        current_ = std::exchange(other.current_, nullptr);
        currentStored_ = std::exchange(other.currentStored_, nullptr);
        last_ = std::exchange(other.last_, nullptr);
        other.slots_.clear();
        other.blocks_.clear();
    }
    return *this;
}

// The current block is passed by reference, so a block started here also serves the caller's next
// text.
StoredText* StringPool::Put(std::string_view text, TextBlock*& current) {
    const std::size_t need = detail::TextBytes(text.size());
    if (current != nullptr && current->capacity - current->used >= need)
        return Place(current, text);
    if (need > detail::kLargestBlock / 4) {  // a long text gets a block of its own
        TextBlock* own = TextBlock::Create(need);
        blocks_.push_back(own);
        return Place(own, text);
    }
    // Blocks grow from a page to a large page, so that small pools stay small.
    std::size_t capacity =
        current ? std::min(current->capacity * 2 + detail::kHeader, detail::kLargestBlock) -
                      detail::kHeader
                : detail::kFirstBlock - detail::kHeader;
    while (capacity < need) capacity = (capacity + detail::kHeader) * 2 - detail::kHeader;
    // The previous block keeps its unused end but stays in blocks_, because its texts are still in
    // use.
    current = TextBlock::Create(capacity);
    blocks_.push_back(current);
    return Place(current, text);
}

IString StringPool::Store(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (auto part : parts) size += part.size();
    if (size == 0) return IString();
    if (parts.size() == 1) return Share(Put(*parts.begin(), currentStored_));
    // Joined in place: room for the text first, then its parts.
    StoredText* text = Put({nullptr, size}, currentStored_);
    char* at = text->data;
    for (auto part : parts) {
        std::memcpy(at, part.data(), part.size());
        at += part.size();
    }
    return Share(text);
}

// The hash must come from the same function for each call, or equal texts would be stored twice.
IString StringPool::Intern(std::string_view text, std::uint64_t h) {
    if (text.empty()) return IString();
    if (last_ && last_->size == text.size() &&
        std::memcmp(last_->data, text.data(), text.size()) == 0)
        return Share(last_);
    // Keeps the table at most two thirds full, so a probe meets an empty slot and ends. With 64
    // slots and 42 texts, 43 * 3 = 129 exceeds 128 and the table doubles.
    if ((count_ + 1) * 3 > slots_.size() * 2) Grow(slots_.empty() ? 64 : slots_.size() * 2);
    // The mask works because sizes are powers of two: 64, then doubled.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.text == nullptr) {
            slot.hash = h;
            slot.text = Put(text, current_);
            ++count_;
            return Share(slot.text);
        }
        if (slot.hash == h && slot.text->size == text.size() &&
            std::memcmp(slot.text->data, text.data(), text.size()) == 0)
            return Share(slot.text);
    }
}

// Compares hashes without reading the text, which would cost the very cache miss the prefetch is
// to hide.
void StringPool::PrefetchText(std::uint64_t hash) const {
    if (slots_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.text == nullptr) return;
        if (slot.hash == hash) {
            __builtin_prefetch(slot.text);
            return;
        }
    }
}

// Makes room for n more texts. Reserve(100) on an empty pool goes from 64 to 128 to 256 slots, as
// 300 is above 256 but not above 512.
void StringPool::Reserve(std::size_t n) {
    std::size_t want = slots_.empty() ? 64 : slots_.size();
    while ((count_ + n) * 3 > want * 2) want *= 2;
    if (want > slots_.size()) Grow(want);
}

void StringPool::Clear() {
    for (TextBlock* block : blocks_) block->Release();
    blocks_.clear();
    slots_.clear();
    count_ = 0;
    current_ = nullptr;
    currentStored_ = nullptr;
    last_ = nullptr;
}

// Entries are placed again by their stored hash. The texts stay where they are, so pointers to
// them remain valid.
void StringPool::Grow(std::size_t size) {
    std::vector<Slot, LargeAllocator<Slot>> old = std::move(slots_);
    slots_.assign(size, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (!slot.text) continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].text) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

}  // namespace AB
