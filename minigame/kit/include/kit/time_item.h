// TimeItem: one pending timer callback (delay, repeat count, due time on its clock), pooled and
// placed in a BinaryHeap; TimeItemHandle: what posting returns, bound to one use of an item, so a
// handle kept after its item was recycled acts on nothing (it never touches the timer that
// reuses the item). Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "kit/binary_heap.h"
#include "kit/poolable.h"

namespace Drell::MiniGameBase {

class Timer;

class TimeItem final : public IBinaryHeapElement, public IPoolable {
public:
    using Callback = std::function<void()>;

    TimeItem();
    ~TimeItem() override;
    TimeItem(const TimeItem&) = delete;
    TimeItem& operator=(const TimeItem&) = delete;

    // An item from the pool with the three values set.
    static TimeItem* Acquire(Callback callback, float delayTime, int32_t repeatCount);
    void Set(Callback callback, float delayTime, int32_t repeatCount);
    // Back to the pool; an item waiting in a timer is cancelled instead (the timer gives it back
    // when it reaches the top).
    void Recycle();
    // Runs the callback (counting the run), then counts a positive repeat count down.
    void OnTimeTick();
    // Drops the callback and disables the item.
    void Cancel();

    bool NeedRepeat() const { return mRepeatCount != 0; }
    float DelayTime() const { return mDelayTime; }
    const Callback& callback() const { return mCallback; }
    bool isEnable() const { return mIsEnable; }
    bool IsRecycled() const { return mIsCache; }
    void IsRecycled(bool value) { mIsCache = value; }
    int32_t RepeatCount() const { return mRepeatCount; }
    float SortScore() const override { return mSortScore; }
    void SortScore(float value) { mSortScore = value; }
    int32_t HeapIndex() const { return mHeapIndex; }
    void HeapIndex(int32_t index) override { mHeapIndex = index; }
    float Ticks() const { return static_cast<float>(mCallbackTick); }
    // Waiting in a timer's heap.
    bool IsWaiting() const { return waiting_; }

    template <class T>
    void RebuildHeap(BinaryHeap<T>& heap) {
        heap.RebuildAtIndex(mHeapIndex);
    }

    void Init() override;
    void Reset() override;

    // Identity of this use of the item: a slot that outlives it and a generation that changes
    // when the item is given back or deleted.
    uint32_t Slot() const { return slot_; }
    uint32_t Generation() const;

private:
    friend class Timer;

    float mDelayTime = 0;
    bool mIsEnable = true;
    int32_t mRepeatCount = 1;
    float mSortScore = 0;
    Callback mCallback;
    int32_t mCallbackTick = 0;
    int32_t mHeapIndex = 0;
    bool mIsCache = false;
    bool waiting_ = false;
    uint32_t slot_ = 0;
};

class TimeItemHandle {
public:
    TimeItemHandle() = default;
    explicit TimeItemHandle(TimeItem* item);

    // The item while this use of it lasts; nullptr once it was recycled.
    TimeItem* Get() const;
    explicit operator bool() const { return Get() != nullptr; }

    void Cancel() const;
    bool isEnable() const;
    bool IsRecycled() const;
    float Ticks() const;

private:
    uint32_t slot_ = 0;
    uint32_t generation_ = 0;  // 0: empty
};

}  // namespace Drell::MiniGameBase
