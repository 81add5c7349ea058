// NameTable: a table keyed by text compared ordinally ignoring ASCII case, which enumerates its
// entries in insertion order. Replacing a value keeps the entry's place and its first key. Keys
// are kept in the table's own storage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "updater/large_allocator.h"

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

// Spreads every input bit over the whole word (the table indexes by the low bits).
inline std::uint64_t Finish(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

// Equal for texts that are equal ignoring ASCII case: every byte is hashed with its 0x20 bit
// set, which turns 'A'..'Z' into 'a'..'z' (and merges some other pairs, which the key
// comparison then tells apart).
inline std::uint64_t FoldedHash(std::string_view s) {
    constexpr std::uint64_t kCaseBits = 0x2020202020202020ull;
    std::uint64_t h = 0x243F6A8885A308D3ull ^ s.size();
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, s.data() + i, 8);
        h = Mix(h, x | kCaseBits);
    }
    if (i < s.size()) h = Mix(h, LoadTail(s.data() + i, s.size() - i) | kCaseBits);
    return Finish(h);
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
        std::string_view key;  // stored by the table; a removed entry has no key data
        V value;
    };

    template <class N, class E>
    class Iter {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = E*;
        using reference = E&;
        Iter(N* at, N* end) : at_(at), end_(end) { Skip(); }
        E& operator*() const { return *at_; }
        E* operator->() const { return at_; }
        Iter& operator++() {
            ++at_;
            Skip();
            return *this;
        }
        bool operator==(const Iter& o) const { return at_ == o.at_; }

    private:
        void Skip() {
            while (at_ != end_ && !Alive(*at_)) ++at_;
        }
        N* at_;
        N* end_;
    };
    using iterator = Iter<Entry, Entry>;
    using const_iterator = Iter<const Entry, const Entry>;

    NameTable() = default;
    NameTable(NameTable&& other) noexcept { *this = std::move(other); }
    NameTable& operator=(NameTable&& other) noexcept {
        if (this != &other) {
            nodes_ = std::move(other.nodes_);
            slots_ = std::move(other.slots_);
            chunks_ = std::move(other.chunks_);
            appended_ = std::move(other.appended_);
            removed_ = std::exchange(other.removed_, 0);
            indexed_ = std::exchange(other.indexed_, 0);
            chunk_at_ = std::exchange(other.chunk_at_, nullptr);
            chunk_left_ = std::exchange(other.chunk_left_, 0);
            next_chunk_ = std::exchange(other.next_chunk_, kFirstChunk);
            other.Clear();
        }
        return *this;
    }
    NameTable(const NameTable& other) { CopyFrom(other); }
    NameTable& operator=(const NameTable& other) {
        if (this != &other) {
            Clear();
            CopyFrom(other);
        }
        return *this;
    }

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
        chunks_.clear();
        appended_.clear();
        chunk_left_ = 0;
        next_chunk_ = kFirstChunk;
        removed_ = 0;
        indexed_ = 0;
    }
    void Reserve(std::size_t n) {
        nodes_.reserve(n);
        if (SlotsFor(n) > slots_.size()) Rehash(SlotsFor(n));
    }

    // The key's hash as the table computes it, for the Hashed calls and Prefetch.
    static std::uint64_t Hash(std::string_view key) { return detail::FoldedHash(key); }
    // Starts loading the table place of a hash, for a lookup that follows shortly.
    void Prefetch(std::uint64_t hash) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    }

    // Adds the entry; false (nothing changed) when the key is present.
    bool TryAdd(std::string_view key, V value) {
        return TryAddHashed(key, std::move(value), Hash(key));
    }
    bool TryAddHashed(std::string_view key, V value, std::uint64_t h) {
        if (Lookup(key, h) != kNone) return false;
        Insert(key, std::move(value), h);
        return true;
    }
    // Adds, or replaces the value of the entry with that key.
    V& Set(std::string_view key, V value) { return SetHashed(key, std::move(value), Hash(key)); }
    V& SetHashed(std::string_view key, V value, std::uint64_t h) {
        const std::uint32_t at = Lookup(key, h);
        if (at != kNone) return nodes_[at].value = std::move(value);
        return Insert(key, std::move(value), h);
    }
    V* Find(std::string_view key) {
        const std::uint32_t at = Lookup(key, Hash(key));
        return at == kNone ? nullptr : &nodes_[at].value;
    }
    const V* Find(std::string_view key) const {
        const std::uint32_t at = Lookup(key, Hash(key));
        return at == kNone ? nullptr : &nodes_[at].value;
    }
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }

    // Bulk filling: Append adds an entry without looking its key up; IndexAppended then indexes
    // every entry appended since, much faster than one lookup each for large tables. No other
    // call may come in between. For a key that repeats an earlier one: with keepLater the
    // earlier entry takes the later value and the later entry goes (as Set does); otherwise the
    // position of the first repeating entry is returned (see KeyAt, DropFrom).
    void Append(std::string_view key, V value, std::uint64_t h) {
        nodes_.push_back(Entry{StoreKey(key), std::move(value)});
        appended_.push_back(h);
    }
    std::optional<std::size_t> IndexAppended(bool keepLater);
    // The key of the entry at a position of insertion (counting removed entries).
    std::string_view KeyAt(std::size_t position) const { return nodes_[position].key; }
    // Drops the entries from a position of insertion on.
    void DropFrom(std::size_t position) {
        for (std::size_t k = position; k < nodes_.size(); ++k)
            if (!Alive(nodes_[k])) --removed_;
        nodes_.resize(position);
        appended_.clear();
        indexed_ = nodes_.size();
        Rehash(slots_.size());
    }

    bool Remove(std::string_view key) {
        const std::uint64_t h = Hash(key);
        if (slots_.empty()) return false;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot s = slots_[i];
            if (s.at == kEmpty) return false;
            if (s.at == kGrave || s.tag != Tag(h)) continue;
            Entry& n = nodes_[s.at - 1];
            if (detail::EqualsIgnoreCase(n.key, key)) {
                slots_[i].at = kGrave;
                n.key = {};
                n.value = V{};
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
    // Key storage grows from a page to a large page, so that small tables stay small.
    static constexpr std::size_t kFirstChunk = 4096;
    static constexpr std::size_t kLargestChunk = LargeAllocator<char>::kLargePage;
    struct ChunkFree {
        std::size_t size;
        void operator()(char* p) const noexcept { LargeAllocator<char>().deallocate(p, size); }
    };
    using Chunk = std::unique_ptr<char, ChunkFree>;
    static Chunk NewChunk(std::size_t size) {
        return Chunk(LargeAllocator<char>().allocate(size), ChunkFree{size});
    }
    // Where empty keys point, so that only removed entries have no key data.
    static inline const char kEmptyKey[1] = {'\0'};
    static bool Alive(const Entry& e) { return e.key.data() != nullptr; }

    // Entry index + 1 (or kEmpty, kGrave) and the hash's upper half, so that most probes are
    // settled without touching the entries.
    struct Slot {
        std::uint32_t at;
        std::uint32_t tag;
    };
    static std::uint32_t Tag(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }

    static std::size_t SlotsFor(std::size_t n) {
        std::size_t s = 16;
        while (s < n + n / 2 + 1) s <<= 1;  // load at most 2/3
        return s;
    }

    void CopyFrom(const NameTable& other) {
        Reserve(other.Count());
        for (const auto& entry : other) Insert(entry.key, entry.value, Hash(entry.key));
    }

    std::string_view StoreKey(std::string_view key) {
        if (key.empty()) return {kEmptyKey, 0};
        if (key.size() > chunk_left_) {
            if (key.size() > kLargestChunk / 4) {  // a long key gets a chunk of its own
                chunks_.push_back(NewChunk(key.size()));
                std::memcpy(chunks_.back().get(), key.data(), key.size());
                return {chunks_.back().get(), key.size()};
            }
            std::size_t size = next_chunk_;
            while (size < key.size()) size *= 2;
            next_chunk_ = std::min(size * 2, kLargestChunk);
            chunks_.push_back(NewChunk(size));
            chunk_at_ = chunks_.back().get();
            chunk_left_ = size;
        }
        char* at = chunk_at_;
        std::memcpy(at, key.data(), key.size());
        chunk_at_ += key.size();
        chunk_left_ -= key.size();
        return {at, key.size()};
    }

    std::uint32_t Lookup(std::string_view key, std::uint64_t h) const {
        if (slots_.empty()) return kNone;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot s = slots_[i];
            if (s.at == kEmpty) return kNone;
            if (s.at == kGrave || s.tag != Tag(h)) continue;
            if (detail::EqualsIgnoreCase(nodes_[s.at - 1].key, key)) return s.at - 1;
        }
    }

    struct Placing {
        std::uint64_t hash;
        std::uint32_t at;  // node position
    };
    // Places the nodes listed; the position of the first repeat when !keepLater.
    std::optional<std::size_t> Place(const Placing* begin, const Placing* end, bool keepLater);

    V& Insert(std::string_view key, V value, std::uint64_t h) {
        if (SlotsFor(nodes_.size() + 1) > slots_.size()) Rehash(SlotsFor(nodes_.size() + 1) * 2);
        nodes_.push_back(Entry{StoreKey(key), std::move(value)});
        indexed_ = nodes_.size();
        Place(static_cast<std::uint32_t>(nodes_.size()), h);
        return nodes_.back().value;
    }

    void Place(std::uint32_t slot_value, std::uint64_t h) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = h & mask;
        while (slots_[i].at != kEmpty && slots_[i].at != kGrave) i = (i + 1) & mask;
        slots_[i] = Slot{slot_value, Tag(h)};
    }

    // Indexes the indexed part again in a table of count slots (hashes are computed afresh).
    void Rehash(std::size_t count) {
        slots_.assign(count, Slot{kEmpty, 0});
        for (std::size_t i = 0; i < indexed_; ++i)
            if (Alive(nodes_[i])) Place(static_cast<std::uint32_t>(i + 1), Hash(nodes_[i].key));
    }

    void Compact() {
        std::vector<Entry, LargeAllocator<Entry>> kept;
        kept.reserve(Count());
        for (Entry& n : nodes_)
            if (Alive(n)) kept.push_back(std::move(n));
        nodes_ = std::move(kept);
        removed_ = 0;
        indexed_ = nodes_.size();
        Rehash(SlotsFor(nodes_.size()));
    }

    std::vector<Entry, LargeAllocator<Entry>> nodes_;
    std::vector<Slot, LargeAllocator<Slot>> slots_;
    // Hashes of the entries appended and not yet indexed.
    std::vector<std::uint64_t, LargeAllocator<std::uint64_t>> appended_;
    std::size_t removed_ = 0;
    std::size_t indexed_ = 0;  // nodes before this one are in slots_
    // Key storage; keys of removed entries stay until Clear.
    std::vector<Chunk> chunks_;
    char* chunk_at_ = nullptr;
    std::size_t chunk_left_ = 0;
    std::size_t next_chunk_ = kFirstChunk;
};

template <class V>
std::optional<std::size_t> NameTable<V>::Place(const Placing* begin, const Placing* end,
                                               bool keepLater) {
    const std::size_t mask = slots_.size() - 1;
    std::optional<std::size_t> repeat;
    for (const Placing* p = begin; p != end; ++p) {
        const std::uint64_t h = p->hash;
        std::size_t i = h & mask;
        for (;; i = (i + 1) & mask) {
            const Slot s = slots_[i];
            if (s.at == kEmpty || s.at == kGrave) break;
            if (s.tag != Tag(h)) continue;
            if (detail::EqualsIgnoreCase(nodes_[s.at - 1].key, nodes_[p->at].key)) break;
        }
        if (slots_[i].at == kEmpty || slots_[i].at == kGrave) {
            slots_[i] = Slot{p->at + 1, Tag(h)};
            continue;
        }
        if (!keepLater) {
            if (!repeat || p->at < *repeat) repeat = p->at;
            continue;
        }
        Entry& later = nodes_[p->at];
        nodes_[slots_[i].at - 1].value = std::move(later.value);
        later.key = {};
        later.value = V{};
        ++removed_;
    }
    return repeat;
}

template <class V>
std::optional<std::size_t> NameTable<V>::IndexAppended(bool keepLater) {
    const std::size_t from = indexed_;
    const std::size_t to = nodes_.size();
    if (from == to) return std::nullopt;
    if (SlotsFor(to) > slots_.size()) Rehash(SlotsFor(to));
    constexpr std::size_t kRegion = 4096;  // slots one partition covers
    const std::size_t mask = slots_.size() - 1;
    std::vector<Placing, LargeAllocator<Placing>> placing(to - from);
    if (to - from < 2 * kRegion || slots_.size() < 4 * kRegion) {
        for (std::size_t k = from; k < to; ++k)
            placing[k - from] = Placing{appended_[k - from], static_cast<std::uint32_t>(k)};
    } else {
        // Entries sorted by the region of their home slot, so that each region's slots stay
        // in cache while its entries are placed.
        const std::size_t regions = slots_.size() / kRegion;
        std::vector<std::uint32_t> start(regions + 1, 0);
        for (std::uint64_t h : appended_) ++start[((h & mask) / kRegion) + 1];
        for (std::size_t r = 0; r < regions; ++r) start[r + 1] += start[r];
        for (std::size_t k = from; k < to; ++k) {
            const std::uint64_t h = appended_[k - from];
            placing[start[(h & mask) / kRegion]++] = Placing{h, static_cast<std::uint32_t>(k)};
        }
    }
    const std::optional<std::size_t> repeat =
        Place(placing.data(), placing.data() + placing.size(), keepLater);
    appended_.clear();
    indexed_ = to;
    return repeat;
}

}  // namespace AB
