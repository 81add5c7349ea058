// A dictionary that keeps its entries in insertion order; replacing a value keeps its position.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Morv {

// Keeps the pairs in a vector in insertion order, with a hash map from each key to its vector
// position, so a lookup hashes once and iteration walks the vector. Set, Add, Remove and Clear
// change both together, since a position that lags behind would make Find return another key's
// value.
template <typename K, typename V>
class OrderedDict {
public:
    using Entry = std::pair<K, V>;
    using iterator = typename std::vector<Entry>::iterator;
    using const_iterator = typename std::vector<Entry>::const_iterator;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // Callers may change an entry's value through this iterator but not its key: the index would
    // still list the old one.
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    // Adds or replaces; a replaced entry keeps its place.
    void Set(const K& key, V value) {
        auto found = index_.find(key);
        if (found != index_.end()) {
            entries_[found->second].second = std::move(value);
            return;
        }
        // The size before the append is the new entry's position, so this must precede
        // emplace_back.
        index_.emplace(key, entries_.size());
        entries_.emplace_back(key, std::move(value));
    }
    // Adds; returns false (and changes nothing) when the key is already there.
    bool Add(const K& key, V value) {
        if (index_.count(key) != 0) return false;
        index_.emplace(key, entries_.size());
        entries_.emplace_back(key, std::move(value));
        return true;
    }
    bool Contains(const K& key) const { return index_.count(key) != 0; }
    // The pointer lasts only until an entry is added or removed, as the vector may move its
    // elements.
    const V* Find(const K& key) const {
        auto found = index_.find(key);
        return found == index_.end() ? nullptr : &entries_[found->second].second;
    }
    V* Find(const K& key) {
        auto found = index_.find(key);
        return found == index_.end() ? nullptr : &entries_[found->second].second;
    }
    const V& At(const K& key) const {
        const V* value = Find(key);
        if (value == nullptr) throw std::out_of_range("key not found");
        return *value;
    }
    // The entry at a position of the insertion order.
    const Entry& EntryAt(std::size_t position) const { return entries_.at(position); }
    bool Remove(const K& key) {
        auto found = index_.find(key);
        if (found == index_.end()) return false;
        std::size_t position = found->second;
        index_.erase(found);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
        // Later entries have moved down one: removing b from a, b, c puts c at 1, so its index
        // changes from 2 to 1.
        for (std::size_t i = position; i < entries_.size(); ++i) index_[entries_[i].first] = i;
        return true;
    }
    void Clear() {
        entries_.clear();
        index_.clear();
    }

    // Order counts: a, b differs from b, a.
    bool operator==(const OrderedDict& other) const { return entries_ == other.entries_; }

private:
    std::vector<Entry> entries_;
    std::unordered_map<K, std::size_t> index_;
};

}  // namespace Morv
