// BaseObjectPool<T>: a stack of free items with a replaceable factory; SimpleObjectPool<T> makes
// new items with T's default constructor. A pool owns its free items (it deletes the ones it
// drops and those left at its end) and hands out plain pointers, which the holder gives back with
// Release. Capacity follows a growable list: 4 slots at first, doubled when full. Main thread only.
#pragma once

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "kit/poolable.h"
#include "kit/type_name.h"

namespace Drell::MiniGameBase {

template <class T>
class BaseObjectPool {
public:
    BaseObjectPool() = default;
    BaseObjectPool(const BaseObjectPool&) = delete;
    BaseObjectPool& operator=(const BaseObjectPool&) = delete;
    virtual ~BaseObjectPool() { Clear(); }

    // Number of free items.
    virtual int Count() const { return static_cast<int>(Items.size()); }
    // Larger: raises the capacity to value when smaller, then makes items up to value.
    // Smaller: deletes the free items from position value to the end.
    virtual void Count(int value) {
        if (value < 0) value = 0;
        if (value > Count()) {
            if (capacity_ < value) Reserve(value);
            while (Count() < value) Push(Allocate());
        } else {
            DropFrom(value);
        }
    }
    virtual void SetMinCount(int count) {
        if (Count() < count) Count(count);
    }
    virtual int Capacity() const { return capacity_; }
    // Deletes the free items beyond value, then sets the capacity to value.
    virtual void Capacity(int value) {
        if (value < 0) value = 0;
        if (Count() > value) DropFrom(value);
        capacity_ = value;
        Items.shrink_to_fit();
        Items.reserve(static_cast<size_t>(value));
    }
    // The last free item, or a new one when none is free.
    virtual T* Acquire() {
        if (Items.empty()) return Allocate();
        T* item = Items.back();
        Items.pop_back();
        if constexpr (std::is_base_of_v<IPoolable, T>) item->in_pool_ = false;
        return item;
    }
    virtual T* Allocate() = 0;
    // Appends the item to the free list; duplicates and none are not checked.
    virtual void Release(T* item) {
        if constexpr (std::is_base_of_v<IPoolable, T>)
            if (item) item->in_pool_ = true;
        Push(item);
    }
    // "TimeItem (Count = 3, Capacity = 4)".
    virtual std::string GetDetails() const {
        return ShortTypeName(typeid(T)) + " (Count = " + std::to_string(Count()) +
               ", Capacity = " + std::to_string(Capacity()) + ")";
    }

    // Deletes every free item and forgets the capacity (the pool's first-use state).
    void Clear() {
        DropFrom(0);
        capacity_ = 0;
        Items.shrink_to_fit();
    }

protected:
    std::vector<T*> Items;

private:
    void Reserve(int capacity) {
        capacity_ = capacity;
        Items.reserve(static_cast<size_t>(capacity));
    }
    void Push(T* item) {
        if (Count() == capacity_) Reserve(capacity_ == 0 ? 4 : capacity_ * 2);
        Items.push_back(item);
    }
    // An item released twice sits in the list twice: it is deleted once, and only when no copy
    // of it stays in the list.
    void DropFrom(int position) {
        if (position >= Count()) return;
        std::vector<T*> dropped(Items.begin() + position, Items.end());
        Items.resize(static_cast<size_t>(position));
        std::sort(dropped.begin(), dropped.end());
        dropped.erase(std::unique(dropped.begin(), dropped.end()), dropped.end());
        for (T* item : dropped)
            if (item && std::find(Items.begin(), Items.end(), item) == Items.end()) delete item;
    }

    int capacity_ = 0;
};

template <class T>
class SimpleObjectPool final : public BaseObjectPool<T> {
public:
    T* Allocate() override { return new T(); }
};

}  // namespace Drell::MiniGameBase
