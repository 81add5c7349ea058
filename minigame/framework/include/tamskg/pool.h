// The collection pools and their conversions under each framework copy's TamskG::Pool namespace,
// with UDictionary and IPoolable in TamskG. Each copy has pools of its own.
#pragma once

#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "tamskg/collection_pools.h"
#include "tamskg/copies.h"
#include "tamskg/udictionary.h"

// Stamps the pool names of one copy into the namespace it is expanded in.
#define TAMSKG_COPY_POOLS(Copy)                                                             \
    using IPoolable = ::CasualGame::TamskGShared::IPoolableT<Copy>;                         \
    template <class TKey, class TValue>                                                     \
    using UDictionary = ::CasualGame::TamskGShared::UDictionary<TKey, TValue>;              \
    namespace Pool {                                                                        \
    using ::CasualGame::TamskGShared::ArgumentException;                                    \
    template <class TKey, class TValue>                                                     \
    using DictionaryPool = ::CasualGame::TamskGShared::DictionaryPoolT<Copy, TKey, TValue>; \
    template <class T>                                                                      \
    using HashSetPool = ::CasualGame::TamskGShared::HashSetPoolT<Copy, T>;                  \
    template <class T>                                                                      \
    using TamskListPool = ::CasualGame::TamskGShared::TamskListPoolT<Copy, T>;              \
    template <class T>                                                                      \
    using QueuePool = ::CasualGame::TamskGShared::QueuePoolT<Copy, T>;                      \
    template <class T>                                                                      \
    using StackPool = ::CasualGame::TamskGShared::StackPoolT<Copy, T>;                      \
    template <class T>                                                                      \
    using ArrayPool = ::CasualGame::TamskGShared::ArrayPoolT<Copy, T>;                      \
    template <class T>                                                                      \
    using GenericPool = ::CasualGame::TamskGShared::GenericPoolT<Copy, T>;                  \
    using XListPool = ::CasualGame::TamskGShared::XListPoolT<Copy>;                         \
    using XHashSetPool = ::CasualGame::TamskGShared::XHashSetPoolT<Copy>;                   \
    using XQueuePool = ::CasualGame::TamskGShared::XQueuePoolT<Copy>;                       \
    using XStackPool = ::CasualGame::TamskGShared::XStackPoolT<Copy>;                       \
    using XArrayPool = ::CasualGame::TamskGShared::XArrayPoolT<Copy>;                       \
    using XDictionaryPool = ::CasualGame::TamskGShared::XDictionaryPoolT<Copy>;             \
    }

namespace CasualGame::TamskGShared {

// Pooled collections filled from any sequence, walked once (the array form counts it first).
// An error while walking leaves the collection handed out.
template <class Copy>
struct XListPoolT {
    // T cannot be deduced from the arguments, so callers name it, as in ToListPooled<int>(source),
    // while Range is deduced. The elements are copied in source order and only have to convert to
    // T.
    template <class T, class Range>
    static std::vector<T>* ToListPooled(const Range& source) {
        auto* list = TamskListPoolT<Copy, T>::New();
        for (const auto& e : source) list->push_back(e);
        return list;
    }
    // A pooled array is a std::vector<T>* too, so the compiler accepts it here. The caller must
    // remember which pool the vector came from and use that pool's Free.
    template <class T>
    static void Free(std::vector<T>* list) {
        TamskListPoolT<Copy, T>::Free(list);
    }
};

template <class Copy>
struct XHashSetPoolT {
    template <class T, class Range>
    static std::unordered_set<T>* ToHashSetPooled(const Range& source) {
        auto* set = HashSetPoolT<Copy, T>::New();
        // Equal elements collapse and the first one stays: a source of 3, 3, 5 gives a set of two.
        // The source order is lost.
        for (const auto& e : source) set->insert(e);
        return set;
    }
    template <class T>
    static void Free(std::unordered_set<T>* HashSet) {
        HashSetPoolT<Copy, T>::Free(HashSet);
    }
};

template <class Copy>
struct XQueuePoolT {
    template <class T, class Range>
    static std::queue<T>* ToQueuePooled(const Range& source) {
        auto* queue = QueuePoolT<Copy, T>::New();
        // The first source element ends up at the front, so popping gives back the source order.
        for (const auto& e : source) queue->push(e);
        return queue;
    }
    template <class T>
    static void Free(std::queue<T>* queue) {
        QueuePoolT<Copy, T>::Free(queue);
    }
};

template <class Copy>
struct XStackPoolT {
    template <class T, class Range>
    static std::stack<T>* ToStackPooled(const Range& source) {
        auto* stack = StackPoolT<Copy, T>::New();
        // The last source element ends up on top, so popping reverses the order: 1, 2, 3 comes out
        // as 3, 2, 1.
        for (const auto& e : source) stack->push(e);
        return stack;
    }
    template <class T>
    static void Free(std::stack<T>* stack) {
        StackPoolT<Copy, T>::Free(stack);
    }
};

template <class Copy>
struct XArrayPoolT {
    // The source is walked twice and must give the same elements both times. A one-shot input
    // sequence would be used up by the count and leave nothing to copy.
    template <class T, class Range>
    static std::vector<T>* ToArrayPooled(const Range& source) {
        int32_t count = 0;
        for (auto it = std::begin(source); it != std::end(source); ++it) ++count;
        // The array pool needs the length up front, unlike the other pools here, which grow while
        // being filled. An empty source asks for length 0.
        auto* array = ArrayPoolT<Copy, T>::New(count);
        size_t i = 0;
        // The index is not checked against the array, so the walk must not yield more elements
        // than were counted. For three elements count is 3 and slots 0 to 2 are written.
        for (const auto& e : source) (*array)[i++] = e;
        return array;
    }
    template <class T>
    static void Free(std::vector<T>* array) {
        ArrayPoolT<Copy, T>::Free(array);
    }
};

// There is no conversion from a sequence here, only the return path, which deduces the key and
// value types from the pointer.
template <class Copy>
struct XDictionaryPoolT {
    template <class TKey, class TValue>
    static void Free(std::unordered_map<TKey, TValue>* dictionary) {
        DictionaryPoolT<Copy, TKey, TValue>::Free(dictionary);
    }
};

}  // namespace CasualGame::TamskGShared

namespace CasualGame::lib_Vorlane::TamskG {
// The expansion has to follow the templates above, because the aliases name them. The pointer
// types do not carry the copy, so a collection taken through this namespace must also be freed
// through it; the compiler would accept the other one.
TAMSKG_COPY_POOLS(::CasualGame::TamskGShared::LibVorlaneCopy)
}  // namespace CasualGame::lib_Vorlane::TamskG

namespace CasualGame::Holvi::TamskG {
// UDictionary and ArgumentException do not depend on the Copy argument, so they are the same types
// in both namespaces, while the pool aliases are instantiated separately for this copy.
TAMSKG_COPY_POOLS(::CasualGame::TamskGShared::HolviCopy)
}  // namespace CasualGame::Holvi::TamskG

#undef TAMSKG_COPY_POOLS
