// The timer service: posting onto the two heaps and firing what is due each frame.
#include "kit/timer.h"

#include <engine/log.h>
#include <engine/time.h>

#include <chrono>

namespace Drell::MiniGameBase {
namespace {
// Fires callbacks after a delay, using one heap of TimeItems for game time and one for unscaled
// time. Posting adds the delay to the last stored clock reading; UpdateMgr refreshes both readings
// and then fires what is due, unscaled items first. StartMgr or OnSingletonInit has to run before
// the first post, so that delays count from a real reading. An item waits in at most one heap,
// which waiting_ records, and a finished item goes back to the pool through Recycle.
constexpr int64_t kTicksPerSecond = 10000000;
}

Timer::Timer() = default;

Timer::~Timer() {
    DropAll(m_UnScaleTimeHeap, false);
    DropAll(m_ScaleTimeHeap, false);
}

// Deletes the waiting items instead of pooling them. Their destructor moves the slot's generation
// on, so handles still held by callers resolve to null.
void Timer::DropAll(BinaryHeap<TimeItem>& heap, bool shrink) {
    while (TimeItem* item = heap.Pop()) delete item;
    if (shrink) heap.Clear();
}

// Both checks come before any change, so a throw leaves item and heap untouched. With a reading of
// 10 and a delay of 2.5 the item is due at 12.5; the score is set before the insertion because the
// heap orders by it.
void Timer::Insert(BinaryHeap<TimeItem>& heap, float reading, TimeItem* item) {
    if (!item) throw KitError(BinaryHeap<TimeItem>::kNullError);
    if (item->waiting_) throw KitError("TimeItem is already waiting in a timer");
    item->SortScore(reading + item->DelayTime());
    heap.Insert(item);
    item->waiting_ = true;
}

TimeItemHandle Timer::Post2Scale(TimeItem::Callback callback, float delay, int32_t repeat) {
    TimeItem* item = TimeItem::Acquire(std::move(callback), delay, repeat);
    Post2Scale(item);
    return TimeItemHandle(item);
}

void Timer::Post2Scale(TimeItem* item) {
    Insert(m_ScaleTimeHeap, m_CurrentScaleTime, item);
}

TimeItemHandle Timer::Post2Really(TimeItem::Callback callback, float delay, int32_t repeat) {
    TimeItem* item = TimeItem::Acquire(std::move(callback), delay, repeat);
    Post2Really(item);
    return TimeItemHandle(item);
}

void Timer::Post2Really(TimeItem* item) {
    Insert(m_UnScaleTimeHeap, m_CurrentUnScaleTime, item);
}

TimeItemHandle Timer::Post2Really(TimeItem::Callback callback,
                                  engine::WallClock::TimePoint toTime) {
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, kTicksPerSecond>>;
    int64_t difference =
        std::chrono::duration_cast<Ticks>(toTime - engine::WallClock::Now()).count();
    float delay = 0;
    // A time a second or more in the past is warned about and still posted, with no delay.
    // Otherwise the integer division drops the fraction: 2.9 s ahead is 29000000 ticks and gives
    // 2, and half a second ago gives 0.
    if (difference <= -kTicksPerSecond)
        engine::Log::Warning("Timer Set Pass Time...");
    else
        delay = static_cast<float>(difference / kTicksPerSecond);
    return Post2Really(std::move(callback), delay, 1);
}

void Timer::ResetMgr() {
    DropAll(m_UnScaleTimeHeap, true);
    DropAll(m_ScaleTimeHeap, true);
}

void Timer::StartMgr() {
    m_CurrentUnScaleTime = static_cast<float>(engine::Time::UnscaledTime());
    m_CurrentScaleTime = static_cast<float>(engine::Time::GameTime());
}

void Timer::OnSingletonInit() {
    // Emptied, keeping the 128 slots each heap starts with.
    DropAll(m_UnScaleTimeHeap, false);
    DropAll(m_ScaleTimeHeap, false);
    StartMgr();
}

void Timer::UpdateMgr() {
    // Refreshes both readings before anything fires, so items posted by a callback count from this
    // frame's time.
    StartMgr();
    Fire(m_UnScaleTimeHeap, m_CurrentUnScaleTime);
    Fire(m_ScaleTimeHeap, m_CurrentScaleTime);
}

void Timer::Fire(BinaryHeap<TimeItem>& heap, float reading) {
    while (TimeItem* item = heap.Top()) {
        // Cancelling leaves an item in the heap, so it is discarded here, once it reaches the top.
        if (!item->isEnable()) {
            heap.Pop();
            item->waiting_ = false;
            item->Recycle();
            continue;
        }
        // Strictly less, so an item due at 12.5 does not fire at a reading of 12.5. This also ends
        // the loop for a repeating item with no delay: re-posted at the current reading, it waits
        // for a later one.
        if (!(item->SortScore() < reading)) break;
        heap.Pop();
        // Cleared before the callback runs, so the callback can post the item again; Insert
        // rejects a waiting item, and Recycle would only cancel it.
        item->waiting_ = false;
        try {
            item->OnTimeTick();
        } catch (...) {
            // Off the heap and not re-posted: back to the pool rather than lost.
            if (!item->waiting_ && !item->IsRecycled()) item->Recycle();
            // Leaves the loop, so other due items stay in their heaps until a later UpdateMgr.
            throw;
        }
        // The callback may have posted the item again, or given it back itself.
        if (item->waiting_ || item->IsRecycled()) continue;
        // OnTimeTick has already lowered a positive repeat count. The next due time counts from
        // this reading, not from the old due time: an item with delay 2.5 due at 12.5 but fired at
        // 12.6 is next due at 15.1.
        if (item->isEnable() && item->NeedRepeat())
            Insert(heap, reading, item);
        else
            item->Recycle();
    }
}

}  // namespace Drell::MiniGameBase
