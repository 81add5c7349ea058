// BinaryHeap<T>: a priority queue of T* (T an IBinaryHeapElement) ordered by SortScore, smallest
// or largest on top, that tells each element its position (HeapIndex) so that an element whose
// score changed can be re-positioned. Positions run 1..Count(); slot 0 is never used. The heap
// does not own its elements. Main thread only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit_error.h"

namespace Drell::MiniGameBase {

enum class BinaryHeapSortMode { kMin = 0, kMax = 1 };
enum class BinaryHeapBuildMode { kNLog = 1, kN = 2 };

template <class T>
class BinaryHeap;

class IBinaryHeapElement {
public:
    virtual ~IBinaryHeapElement() = default;
    virtual float SortScore() const = 0;
    // The heap writes the element's position each time it places it.
    virtual void HeapIndex(int32_t index) = 0;
};

template <class T>
class BinaryHeap {
public:
    static constexpr float kGrowthFactor = 1.6f;
    static constexpr int64_t kMaxLength = int64_t{1} << 30;
    static constexpr const char* kNullError = "BinaryHeap Not Support Insert Null Object";
    static constexpr const char* kSizeError =
        "Binary Heap Size really large (2^18). requested length exceeds 1073741824 slots";

    BinaryHeap(int32_t minSize, BinaryHeapSortMode sortMode)
        : mArray(static_cast<size_t>(minSize < 1 ? 1 : minSize), nullptr), mSortMode(sortMode) {}
    // dataArray + 1 slots (10 without one), then the elements appended and ordered once.
    BinaryHeap(const std::vector<T*>* dataArray, BinaryHeapSortMode sortMode)
        : mArray(dataArray ? dataArray->size() + 1 : 10, nullptr), mSortMode(sortMode) {
        if (dataArray) Insert(dataArray, BinaryHeapBuildMode::kN);
    }

    int32_t Count() const { return mLastChildIndex; }
    // Slots of the array, position 0 included.
    int32_t ArrayLength() const { return static_cast<int32_t>(mArray.size()); }
    BinaryHeapSortMode SortMode() const { return mSortMode; }

    // A new array of 10 slots; the old capacity is not kept.
    void Clear() {
        mArray.assign(10, nullptr);
        mLastChildIndex = 0;
    }

    // Throws KitError for none (an element of none, too); nothing is changed then.
    void Insert(const std::vector<T*>* dataArray, BinaryHeapBuildMode buildMode) {
        if (!dataArray) throw KitError(kNullError);
        for (T* e : *dataArray)
            if (!e) throw KitError(kNullError);
        int64_t needed = int64_t{mLastChildIndex} + static_cast<int64_t>(dataArray->size()) + 1;
        if (static_cast<int64_t>(mArray.size()) < needed) Grow(needed);
        if (buildMode == BinaryHeapBuildMode::kNLog) {
            for (T* e : *dataArray) Insert(e);
        } else {
            // Each appended element learns its place, leaves too (the re-order moves only some).
            for (T* e : *dataArray) Place(++mLastChildIndex, e);
            ReorderAll();
        }
    }
    void Insert(T* element) {
        if (!element) throw KitError(kNullError);
        if (mLastChildIndex + 1 == static_cast<int32_t>(mArray.size())) Grow(0);
        ++mLastChildIndex;
        mArray[static_cast<size_t>(mLastChildIndex)] = element;
        SiftUp(mLastChildIndex);
    }

    // The top element, removed; nullptr when empty. Its HeapIndex stays 1.
    T* Pop() {
        if (mLastChildIndex == 0) return nullptr;
        T* top = mArray[1];
        int32_t last = mLastChildIndex--;
        mArray[1] = mArray[static_cast<size_t>(last)];
        mArray[static_cast<size_t>(last)] = nullptr;
        if (mLastChildIndex > 0) SiftDown(1);
        return top;
    }
    T* Top() const { return mLastChildIndex == 0 ? nullptr : mArray[1]; }

    void Sort(BinaryHeapSortMode sortMode) {
        if (sortMode == mSortMode) return;
        mSortMode = sortMode;
        ReorderAll();
    }
    void SortAsCurrentMode() { ReorderAll(); }

    // Restores the order after the element at index changed its score.
    void RebuildAtIndex(int32_t index) {
        if (index < 1 || index > mLastChildIndex) return;
        if (index > 1 &&
            Better(mArray[static_cast<size_t>(index)], mArray[static_cast<size_t>(index / 2)]))
            SiftUp(index);
        else
            SiftDown(index);
    }
    void RemoveAt(int32_t index) {
        if (index <= 0 || index > mLastChildIndex) return;
        if (index == mLastChildIndex) {
            mArray[static_cast<size_t>(index)] = nullptr;
            --mLastChildIndex;
            return;
        }
        T* last = mArray[static_cast<size_t>(mLastChildIndex)];
        mArray[static_cast<size_t>(mLastChildIndex)] = nullptr;
        --mLastChildIndex;
        mArray[static_cast<size_t>(index)] = last;
        last->HeapIndex(index);
        RebuildAtIndex(index);
    }
    // The element at position index (1..Count()), nullptr otherwise.
    T* GetElement(int32_t index) const {
        if (index < 1 || index > mLastChildIndex) return nullptr;
        return mArray[static_cast<size_t>(index)];
    }
    bool HasValue() const { return mLastChildIndex > 0; }

private:
    bool Better(const T* a, const T* b) const {
        return mSortMode == BinaryHeapSortMode::kMin ? a->SortScore() < b->SortScore()
                                                     : a->SortScore() > b->SortScore();
    }
    void Place(int32_t i, T* e) {
        mArray[static_cast<size_t>(i)] = e;
        e->HeapIndex(i);
    }
    void SiftUp(int32_t i) {
        T* e = mArray[static_cast<size_t>(i)];
        while (i > 1) {
            T* parent = mArray[static_cast<size_t>(i / 2)];
            if (!Better(e, parent)) break;
            Place(i, parent);
            i /= 2;
        }
        Place(i, e);
    }
    void SiftDown(int32_t i) {
        T* e = mArray[static_cast<size_t>(i)];
        if (!e) return;
        while (2 * i <= mLastChildIndex) {
            int32_t c = 2 * i;
            if (c < mLastChildIndex &&
                Better(mArray[static_cast<size_t>(c + 1)], mArray[static_cast<size_t>(c)]))
                ++c;
            T* child = mArray[static_cast<size_t>(c)];
            if (!Better(child, e)) break;
            Place(i, child);
            i = c;
        }
        Place(i, e);
    }
    void ReorderAll() {
        if (mLastChildIndex < 2) return;
        for (int32_t i = mLastChildIndex / 2; i >= 1; --i) SiftDown(i);
    }
    void Grow(int64_t requested) {
        int64_t length = requested > 0 ? CheckedLength(requested)
                                       : GrowthLength(static_cast<int64_t>(mArray.size()));
        mArray.resize(static_cast<size_t>(length), nullptr);
    }

public:
    // The length the array grows to from current slots: the larger of current + 4 and
    // 1.6 x current (nearest, halves to even). Throws KitError above 2^30 slots.
    static int64_t GrowthLength(int64_t current) {
        float scaled = static_cast<float>(current) * kGrowthFactor;
        return CheckedLength(std::max(current + 4, static_cast<int64_t>(std::nearbyint(scaled))));
    }
    static int64_t CheckedLength(int64_t length) {
        if (length > kMaxLength) throw KitError(kSizeError);
        return length;
    }

private:
    std::vector<T*> mArray;
    int32_t mLastChildIndex = 0;
    BinaryHeapSortMode mSortMode;
};

}  // namespace Drell::MiniGameBase
