// Timer: the kit's timer service, a component singleton that runs delayed and repeating
// callbacks on game time (stalled by pause and time scale 0) and on unscaled real time. Each
// clock's pending items wait in a min-heap by due time; UpdateMgr (every frame) fires the items
// due strictly before the frame's reading. Posting returns a handle bound to that use of the item.
// Items posted here belong to the timer until it recycles them. Main thread only.
#pragma once

#include <engine/wall_clock.h>

#include <cstdint>

#include "kit/binary_heap.h"
#include "kit/mono_singleton.h"
#include "kit/time_item.h"

namespace Drell::MiniGameBase {

class Timer : public MonoSingleton<Timer> {
public:
    static constexpr int32_t kHeapSlots = 128;

    Timer();
    ~Timer() override;

    float currentScaleTime() const { return m_CurrentScaleTime; }
    float currentUnScaleTime() const { return m_CurrentUnScaleTime; }

    TimeItemHandle Post2Scale(TimeItem::Callback callback, float delay, int32_t repeat = 1);
    // Due at the last game-time reading plus the item's delay. Throws KitError for none or an
    // item already waiting.
    void Post2Scale(TimeItem* item);
    TimeItemHandle Post2Really(TimeItem::Callback callback, float delay, int32_t repeat = 1);
    void Post2Really(TimeItem* item);
    // Once, at a calendar time: whole seconds from now (a second or more in the past: a warning
    // and the next update).
    TimeItemHandle Post2Really(TimeItem::Callback callback, engine::WallClock::TimePoint toTime);

    // Drops every pending item; both heaps restart with 10 slots.
    void ResetMgr();
    // Reads both clocks.
    void StartMgr();
    void UpdateMgr();
    void Dump() {}

    const BinaryHeap<TimeItem>& ScaleTimeHeap() const { return m_ScaleTimeHeap; }
    const BinaryHeap<TimeItem>& UnScaleTimeHeap() const { return m_UnScaleTimeHeap; }

protected:
    void OnSingletonInit() override;
    void Update() override { UpdateMgr(); }

private:
    void Insert(BinaryHeap<TimeItem>& heap, float reading, TimeItem* item);
    void Fire(BinaryHeap<TimeItem>& heap, float reading);
    static void DropAll(BinaryHeap<TimeItem>& heap, bool shrink);

    BinaryHeap<TimeItem> m_UnScaleTimeHeap{kHeapSlots, BinaryHeapSortMode::kMin};
    BinaryHeap<TimeItem> m_ScaleTimeHeap{kHeapSlots, BinaryHeapSortMode::kMin};
    float m_CurrentUnScaleTime = -1;
    float m_CurrentScaleTime = -1;
};

}  // namespace Drell::MiniGameBase
