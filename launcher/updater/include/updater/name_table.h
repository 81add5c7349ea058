// NameTable: a table keyed by text compared ordinally ignoring ASCII case, which enumerates its
// entries in insertion order. Replacing a value keeps the entry's place and its first key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace AB {

namespace detail {

// Eight bytes with 'A'..'Z' turned to 'a'..'z'; other bytes unchanged.
inline std::uint64_t FoldWord(std::uint64_t x) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    constexpr std::uint64_t high = 0x8080808080808080ull;
    const std::uint64_t low7 = x & ~high;
    const std::uint64_t above_z = low7 + (0x7F - 'Z') * ones;
    const std::uint64_t from_a = low7 + (0x80 - 'A') * ones;
    const std::uint64_t upper = (from_a ^ above_z) & ~x & high;
    return x | (upper >> 2);
}

inline std::uint64_t LoadTail(const char* p, std::size_t n) {
    std::uint64_t x = 0;
    std::memcpy(&x, p, n);
    return x;
}

inline std::uint64_t Mix(std::uint64_t h, std::uint64_t x) {
    h ^= x;
    h *= 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

inline std::uint64_t FoldedHash(std::string_view s) {
    std::uint64_t h = 0x243F6A8885A308D3ull ^ s.size();
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, s.data() + i, 8);
        h = Mix(h, FoldWord(x));
    }
    if (i < s.size()) h = Mix(h, FoldWord(LoadTail(s.data() + i, s.size() - i)));
    return h;
}

inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    std::size_t i = 0;
    for (; i + 8 <= a.size(); i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y && FoldWord(x) != FoldWord(y)) return false;
    }
    if (i == a.size()) return true;
    const std::uint64_t x = LoadTail(a.data() + i, a.size() - i);
    const std::uint64_t y = LoadTail(b.data() + i, b.size() - i);
    return x == y || FoldWord(x) == FoldWord(y);
}

}  // namespace detail

template <class V>
class NameTable {
public:
    struct Entry {
        std::string key;
        V value;
    };

private:
    struct Node {
        Entry entry;
        std::uint64_t hash;
        bool alive;
    };

public:
    template <class N, class E>
    class Iter {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = E*;
        using reference = E&;
        Iter(N* at, N* end) : at_(at), end_(end) { Skip(); }
        E& operator*() const { return at_->entry; }
        E* operator->() const { return &at_->entry; }
        Iter& operator++() {
            ++at_;
            Skip();
            return *this;
        }
        bool operator==(const Iter& o) const { return at_ == o.at_; }

    private:
        void Skip() {
            while (at_ != end_ && !at_->alive) ++at_;
        }
        N* at_;
        N* end_;
    };
    using iterator = Iter<Node, Entry>;
    using const_iterator = Iter<const Node, const Entry>;

    iterator begin() { return {nodes_.data(), nodes_.data() + nodes_.size()}; }
    iterator end() { return {nodes_.data() + nodes_.size(), nodes_.data() + nodes_.size()}; }
    const_iterator begin() const { return {nodes_.data(), nodes_.data() + nodes_.size()}; }
    const_iterator end() const {
        return {nodes_.data() + nodes_.size(), nodes_.data() + nodes_.size()};
    }

    std::size_t Count() const { return nodes_.size() - removed_; }
    bool Empty() const { return Count() == 0; }

    void Clear() {
        nodes_.clear();
        slots_.clear();
        removed_ = 0;
    }
    void Reserve(std::size_t n) {
        nodes_.reserve(n);
        if (SlotsFor(n) > slots_.size()) Rehash(SlotsFor(n));
    }

    // Adds the entry; false (nothing changed) when the key is present.
    bool TryAdd(std::string_view key, V value) {
        const std::uint64_t h = detail::FoldedHash(key);
        if (Lookup(key, h) != kNone) return false;
        Insert(std::string(key), std::move(value), h);
        return true;
    }
    // Adds, or replaces the value of the entry with that key.
    V& Set(std::string_view key, V value) {
        const std::uint64_t h = detail::FoldedHash(key);
        const std::uint32_t at = Lookup(key, h);
        if (at != kNone) return nodes_[at].entry.value = std::move(value);
        return Insert(std::string(key), std::move(value), h);
    }
    V* Find(std::string_view key) {
        const std::uint32_t at = Lookup(key, detail::FoldedHash(key));
        return at == kNone ? nullptr : &nodes_[at].entry.value;
    }
    const V* Find(std::string_view key) const {
        const std::uint32_t at = Lookup(key, detail::FoldedHash(key));
        return at == kNone ? nullptr : &nodes_[at].entry.value;
    }
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }

    bool Remove(std::string_view key) {
        const std::uint64_t h = detail::FoldedHash(key);
        if (slots_.empty()) return false;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const std::uint32_t s = slots_[i];
            if (s == kEmpty) return false;
            if (s == kGrave) continue;
            Node& n = nodes_[s - 1];
            if (n.hash == h && detail::EqualsIgnoreCase(n.entry.key, key)) {
                slots_[i] = kGrave;
                n.alive = false;
                n.entry = Entry{};
                ++removed_;
                if (removed_ > 32 && removed_ * 2 > nodes_.size()) Compact();
                return true;
            }
        }
    }

private:
    static constexpr std::uint32_t kEmpty = 0;
    static constexpr std::uint32_t kGrave = 0xFFFFFFFFu;
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    static std::size_t SlotsFor(std::size_t n) {
        std::size_t s = 16;
        while (s < n + n / 2 + 1) s <<= 1;  // load at most 2/3
        return s;
    }

    std::uint32_t Lookup(std::string_view key, std::uint64_t h) const {
        if (slots_.empty()) return kNone;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const std::uint32_t s = slots_[i];
            if (s == kEmpty) return kNone;
            if (s == kGrave) continue;
            const Node& n = nodes_[s - 1];
            if (n.hash == h && detail::EqualsIgnoreCase(n.entry.key, key)) return s - 1;
        }
    }

    V& Insert(std::string key, V value, std::uint64_t h) {
        if (SlotsFor(nodes_.size() + 1) > slots_.size()) Rehash(SlotsFor(nodes_.size() + 1) * 2);
        nodes_.push_back(Node{Entry{std::move(key), std::move(value)}, h, true});
        Place(static_cast<std::uint32_t>(nodes_.size()), h);
        return nodes_.back().entry.value;
    }

    void Place(std::uint32_t slot_value, std::uint64_t h) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = h & mask;
        while (slots_[i] != kEmpty && slots_[i] != kGrave) i = (i + 1) & mask;
        slots_[i] = slot_value;
    }

    void Rehash(std::size_t count) {
        slots_.assign(count, kEmpty);
        for (std::size_t i = 0; i < nodes_.size(); ++i)
            if (nodes_[i].alive) Place(static_cast<std::uint32_t>(i + 1), nodes_[i].hash);
    }

    void Compact() {
        std::vector<Node> kept;
        kept.reserve(Count());
        for (Node& n : nodes_)
            if (n.alive) kept.push_back(std::move(n));
        nodes_ = std::move(kept);
        removed_ = 0;
        Rehash(SlotsFor(nodes_.size()));
    }

    std::vector<Node> nodes_;
    std::vector<std::uint32_t> slots_;  // entry index + 1, kEmpty, or kGrave
    std::size_t removed_ = 0;
};

}  // namespace AB
