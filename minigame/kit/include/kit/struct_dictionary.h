// StructDictionary: a hash map from a value-type key, compared with the key's equality operator
// and hashed as the key converted to a 32-bit signed integer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace Drell::MiniGameBase {

template <class TKey>
struct StructComparer {
    bool Equals(const TKey& first, const TKey& second) const { return first == second; }
    int32_t GetHashCode(const TKey& instance) const { return static_cast<int32_t>(instance); }

    bool operator()(const TKey& first, const TKey& second) const { return Equals(first, second); }
    size_t operator()(const TKey& instance) const {
        return static_cast<size_t>(static_cast<uint32_t>(GetHashCode(instance)));
    }
};

template <class TKey, class TValue>
class StructDictionary
    : public std::unordered_map<TKey, TValue, StructComparer<TKey>, StructComparer<TKey>> {
public:
    using std::unordered_map<TKey, TValue, StructComparer<TKey>,
                             StructComparer<TKey>>::unordered_map;
};

}  // namespace Drell::MiniGameBase
