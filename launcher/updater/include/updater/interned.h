// Interned texts: IString shares one stored copy among all equal texts taken from one
// StringPool, so the many repeated bundle names of a manifest are kept once. Texts are stored
// side by side in blocks that live while any text in them is referenced.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "updater/large_allocator.h"

namespace AB {

namespace detail {

// Storage for texts; freed with its last reference (its pool's, or an IString's).
struct TextBlock {
    std::atomic<std::int64_t> refs;
    std::size_t capacity;  // bytes after the header
    std::size_t used;

    static TextBlock* Create(std::size_t capacity);
    void AddRef() { refs.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) Destroy(this);
    }
    static void Destroy(TextBlock* block) noexcept;
};

struct StoredText {
    TextBlock* block;
    std::uint32_t size;
    char data[1];  // size bytes and a NUL
};

}  // namespace detail

class IString {
public:
    IString() = default;
    // A text of its own, shared with nothing (StringPool::Intern shares).
    explicit IString(std::string_view text);
    IString(const IString& other) : text_(other.text_) {
        if (text_) text_->block->AddRef();
    }
    IString(IString&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
    IString& operator=(const IString& other) {
        if (other.text_) other.text_->block->AddRef();
        Release();
        text_ = other.text_;
        return *this;
    }
    IString& operator=(IString&& other) noexcept {
        if (this != &other) {
            Release();
            text_ = std::exchange(other.text_, nullptr);
        }
        return *this;
    }
    ~IString() { Release(); }

    std::string_view view() const {
        return text_ ? std::string_view(text_->data, text_->size) : std::string_view();
    }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    bool empty() const { return text_ == nullptr; }
    std::size_t size() const { return text_ ? text_->size : 0; }
    // True when both share one stored copy (or are both empty).
    bool SharesWith(const IString& other) const { return text_ == other.text_; }

    friend bool operator==(const IString& a, const IString& b) {
        return a.text_ == b.text_ || a.view() == b.view();
    }
    friend bool operator==(const IString& a, std::string_view b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& out, const IString& s) { return out << s.view(); }

private:
    friend class StringPool;
    // Takes over one reference that the caller holds on text's block.
    static IString Adopt(detail::StoredText* text) {
        IString out;
        out.text_ = text;
        return out;
    }
    void Release() noexcept {
        if (text_) text_->block->Release();
        text_ = nullptr;
    }

    detail::StoredText* text_ = nullptr;  // none for the empty text
};

// Hands out one IString per distinct text (compared exactly).
class StringPool {
public:
    StringPool() = default;
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;
    StringPool(StringPool&& other) noexcept;
    StringPool& operator=(StringPool&& other) noexcept;
    ~StringPool() { Clear(); }

    IString Intern(std::string_view text) {
        return text.empty() ? IString() : Intern(text, Hash(text));
    }
    // With the text's Hash, computed ahead (see Prefetch).
    IString Intern(std::string_view text, std::uint64_t hash);
    // A copy kept beside the pool's texts, shared with nothing (no lookup); the parts are
    // joined.
    IString Store(std::string_view text) { return Store({text}); }
    IString Store(std::initializer_list<std::string_view> parts);
    static std::uint64_t Hash(std::string_view text);
    // Starts loading the table place of a hash, for an Intern that follows shortly.
    void Prefetch(std::uint64_t hash) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    }
    // Once the place is loaded: starts loading the stored text a lookup would compare with.
    void PrefetchText(std::uint64_t hash) const;
    // Makes room for n more distinct texts.
    void Reserve(std::size_t n);
    std::size_t Count() const { return count_; }
    void Clear();

private:
    // Room for a text in the chain of blocks given (interned texts are kept apart from stored
    // ones, so that lookups touch only the former).
    detail::StoredText* Put(std::string_view text, detail::TextBlock*& current);
    void Grow(std::size_t slots);
    IString Share(detail::StoredText* text) {
        text->block->AddRef();
        last_ = text;
        return IString::Adopt(text);
    }
    struct Slot {
        std::uint64_t hash = 0;
        detail::StoredText* text = nullptr;
    };
    std::vector<Slot, LargeAllocator<Slot>> slots_;
    std::size_t count_ = 0;
    std::vector<detail::TextBlock*> blocks_;      // one reference each
    detail::TextBlock* current_ = nullptr;        // interned texts
    detail::TextBlock* currentStored_ = nullptr;  // texts from Store
    // The text handed out last: runs of one name (assets listed by bundle) skip the lookup.
    detail::StoredText* last_ = nullptr;
};

}  // namespace AB
