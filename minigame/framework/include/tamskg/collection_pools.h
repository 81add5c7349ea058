// The framework's collection pools: one process-wide pool per collection kind and element type
// (and per framework copy), each behind its own lock, so New and Free may be called from any
// thread. New hands out an empty collection (a freed one when there is one, last freed first);
// Free empties it and takes it back, and refuses one the pool has not handed out with an
// ArgumentException (the pool and the collection unchanged). A pool owns every collection it made
// and only grows. A handed-out collection is its caller's alone until Free.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <stack>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tamskg/argument_exception.h"
#include "tamskg/copies.h"

namespace CasualGame::TamskGShared {

// The framework's poolable item: New when GenericPool hands it out, Free when it is given back.
template <class Copy>
class IPoolableT {
public:
    virtual ~IPoolableT() = default;
    virtual void New() = 0;
    virtual void Free() = 0;
};

namespace detail {

// Free stack and busy set of one kind; `lock` guards both.
template <class C>
struct PoolStore {
    std::mutex lock;
    std::vector<std::unique_ptr<C>> free;
    std::unordered_map<const C*, std::unique_ptr<C>> busy;

    // Under lock: a free collection (made by make() when none) moved to busy.
    template <class Make>
    C* Take(Make&& make) {
        if (free.empty()) free.push_back(make());
        std::unique_ptr<C> c = std::move(free.back());
        free.pop_back();
        C* raw = c.get();
        busy.emplace(raw, std::move(c));
        return raw;
    }
    // Under lock: whether c is handed out.
    bool IsBusy(const C* c) const { return c && busy.count(c) != 0; }
    // Under lock: c (busy) back onto the free stack.
    void Put(const C* c) {
        auto it = busy.find(c);
        free.push_back(std::move(it->second));
        busy.erase(it);
    }
};

// One pool kind over collection type C: New/Free with emptying by clear().
template <class Copy, class C, const char* Message, const char* ParamName>
class ClearingPool {
public:
    static C* New() {
        auto& s = Store();
        std::lock_guard<std::mutex> guard(s.lock);
        return s.Take([] { return std::make_unique<C>(); });
    }
    static void Free(C* collection) {
        auto& s = Store();
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.IsBusy(collection)) throw ArgumentException(Message, ParamName);
        Clear(*collection);
        s.Put(collection);
    }
    // Numbers of free and handed-out collections.
    static size_t FreeCount() {
        auto& s = Store();
        std::lock_guard<std::mutex> guard(s.lock);
        return s.free.size();
    }
    static size_t BusyCount() {
        auto& s = Store();
        std::lock_guard<std::mutex> guard(s.lock);
        return s.busy.size();
    }

protected:
    static PoolStore<C>& Store() {
        static PoolStore<C> store;
        return store;
    }
    static void Clear(C& c) {
        if constexpr (requires { c.clear(); })
            c.clear();
        else
            c = C();  // queue and stack adaptors have no clear()
    }
};

inline constexpr char kDictionaryMessage[] = "The dictionary to free is not in use by the pool.";
inline constexpr char kDictionaryParam[] = "dictionary";
inline constexpr char kHashSetMessage[] = "The polyh set to free is not in use by the pool.";
inline constexpr char kHashSetParam[] = "HashSet";
inline constexpr char kListMessage[] = "The list to free is not in use by the pool.";
inline constexpr char kListParam[] = "list";
inline constexpr char kQueueMessage[] = "The queue to free is not in use by the pool.";
inline constexpr char kQueueParam[] = "queue";
inline constexpr char kStackMessage[] = "The stack to free is not in use by the pool.";
inline constexpr char kStackParam[] = "stack";
inline constexpr char kArrayMessage[] = "The array to free is not in use by the pool.";
inline constexpr char kArrayParam[] = "array";
inline constexpr char kItemMessage[] = "The item to free is not in use by the pool.";
inline constexpr char kItemParam[] = "item";

}  // namespace detail

template <class Copy, class TKey, class TValue>
class DictionaryPoolT
    : public detail::ClearingPool<Copy, std::unordered_map<TKey, TValue>,
                                  detail::kDictionaryMessage, detail::kDictionaryParam> {
    using Base = detail::ClearingPool<Copy, std::unordered_map<TKey, TValue>,
                                      detail::kDictionaryMessage, detail::kDictionaryParam>;

public:
    using Dictionary = std::unordered_map<TKey, TValue>;
    // An empty dictionary, or one holding a copy of source's pairs.
    static Dictionary* New(const Dictionary* source = nullptr) {
        auto& s = Base::Store();
        std::lock_guard<std::mutex> guard(s.lock);
        Dictionary* d = s.Take([] { return std::make_unique<Dictionary>(); });
        if (source)
            for (const auto& [k, v] : *source) (*d)[k] = v;
        return d;
    }
};

template <class Copy, class T>
using HashSetPoolT = detail::ClearingPool<Copy, std::unordered_set<T>, detail::kHashSetMessage,
                                          detail::kHashSetParam>;
template <class Copy, class T>
using TamskListPoolT =
    detail::ClearingPool<Copy, std::vector<T>, detail::kListMessage, detail::kListParam>;
template <class Copy, class T>
using QueuePoolT =
    detail::ClearingPool<Copy, std::queue<T>, detail::kQueueMessage, detail::kQueueParam>;
template <class Copy, class T>
using StackPoolT =
    detail::ClearingPool<Copy, std::stack<T>, detail::kStackMessage, detail::kStackParam>;

// Arrays of a fixed length (std::vector never resized by the pool), held apart by length.
template <class Copy, class T>
class ArrayPoolT {
public:
    using Array = std::vector<T>;
    static Array* New(int32_t length) {
        if (length < 0) throw ArgumentException("The array length must not be negative.", "length");
        auto& s = Store();
        std::lock_guard<std::mutex> guard(s.lock);
        auto& stack = s.free[length];
        if (stack.empty()) stack.push_back(std::make_unique<Array>(static_cast<size_t>(length)));
        std::unique_ptr<Array> a = std::move(stack.back());
        stack.pop_back();
        Array* raw = a.get();
        s.busy.emplace(raw, std::move(a));
        return raw;
    }
    // Every element back to T's default value.
    static void Free(Array* array) {
        auto& s = Store();
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = array ? s.busy.find(array) : s.busy.end();
        if (it == s.busy.end()) throw ArgumentException(detail::kArrayMessage, detail::kArrayParam);
        for (auto& e : *array) e = T();
        s.free[static_cast<int32_t>(array->size())].push_back(std::move(it->second));
        s.busy.erase(it);
    }

private:
    struct State {
        std::mutex lock;
        std::unordered_map<int32_t, std::vector<std::unique_ptr<Array>>> free;
        std::unordered_map<const Array*, std::unique_ptr<Array>> busy;
    };
    static State& Store() {
        static State state;
        return state;
    }
};

// Items of T (an IPoolableT of the copy) made by the caller's constructor; New / Free run the
// item's hooks under the pool's lock.
template <class Copy, class T>
class GenericPoolT {
public:
    static T* New(const std::function<T*()>& constructor) {
        auto& s = Store();
        std::lock_guard<std::mutex> guard(s.lock);
        T* item = s.Take([&] {
            T* made = constructor ? constructor() : nullptr;
            if (!made) throw ArgumentException("The constructor made no item.", "constructor");
            return std::unique_ptr<T>(made);
        });
        item->New();
        return item;
    }
    static void Free(T* item) {
        auto& s = Store();
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.IsBusy(item)) throw ArgumentException(detail::kItemMessage, detail::kItemParam);
        s.Put(item);
        item->Free();
    }

private:
    static detail::PoolStore<T>& Store() {
        static detail::PoolStore<T> store;
        return store;
    }
};

}  // namespace CasualGame::TamskGShared
