// EnumDictionary: a hash map from an enumeration key; keys compare and hash by their 32-bit
// integer value, so two enumerators with one value are one key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace Drell::MiniGameBase {

template <class TKey>
struct EnumComparer {
    bool Equals(TKey first, TKey second) const {
        return static_cast<int32_t>(first) == static_cast<int32_t>(second);
    }
    int32_t GetHashCode(TKey instance) const { return static_cast<int32_t>(instance); }

    bool operator()(TKey first, TKey second) const { return Equals(first, second); }
    size_t operator()(TKey instance) const {
        return static_cast<size_t>(static_cast<uint32_t>(GetHashCode(instance)));
    }
};

template <class TKey, class TValue>
class EnumDictionary
    : public std::unordered_map<TKey, TValue, EnumComparer<TKey>, EnumComparer<TKey>> {
public:
    using std::unordered_map<TKey, TValue, EnumComparer<TKey>, EnumComparer<TKey>>::unordered_map;
    // The map exists (a held EnumDictionary always does).
    explicit operator bool() const { return true; }
};

}  // namespace Drell::MiniGameBase
