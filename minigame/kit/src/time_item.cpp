// Timer items and the slot table through which their handles find them.
#include "kit/time_item.h"

#include <utility>
#include <vector>

#include "kit/object_pool.h"

namespace Drell::MiniGameBase {
namespace {

// Slot table of every live item; a slot's generation moves on each recycle and deletion.
// Slot 0 is never used. It outlives kit resets, like the items it names.
struct SlotTable {
    struct Entry {
        TimeItem* item = nullptr;
        uint32_t generation = 1;
    };
    std::vector<Entry> entries{Entry{}};
    std::vector<uint32_t> free;
};

SlotTable& Slots() {
    static SlotTable* table = new SlotTable();  // items deleted at exit still find it
    return *table;
}

void Bump(uint32_t slot) {
    auto& e = Slots().entries[slot];
    if (++e.generation == 0) e.generation = 1;
}

}  // namespace

TimeItem::TimeItem() {
    SlotTable& t = Slots();
    if (!t.free.empty()) {
        slot_ = t.free.back();
        t.free.pop_back();
    } else {
        slot_ = static_cast<uint32_t>(t.entries.size());
        t.entries.emplace_back();
    }
    t.entries[slot_].item = this;
}

TimeItem::~TimeItem() {
    SlotTable& t = Slots();
    t.entries[slot_].item = nullptr;
    Bump(slot_);
    t.free.push_back(slot_);
}

uint32_t TimeItem::Generation() const {
    return Slots().entries[slot_].generation;
}

TimeItem* TimeItem::Acquire(Callback callback, float delayTime, int32_t repeatCount) {
    TimeItem* item = ObjectPool<>::Acquire<TimeItem>();
    item->Set(std::move(callback), delayTime, repeatCount);
    return item;
}

void TimeItem::Set(Callback callback, float delayTime, int32_t repeatCount) {
    mCallback = std::move(callback);
    mDelayTime = delayTime;
    mRepeatCount = repeatCount;
    mCallbackTick = 0;
}

void TimeItem::Recycle() {
    if (waiting_) {
        Cancel();
        return;
    }
    ObjectPool<>::Release(this);
}

void TimeItem::OnTimeTick() {
    if (mCallback) {
        ++mCallbackTick;
        // The callback may cancel or re-set this item while it runs: run it from a local.
        Callback running = std::move(mCallback);
        mCallback = nullptr;
        running();
        if (!mCallback && mIsEnable && !mIsCache) mCallback = std::move(running);
    }
    if (mRepeatCount > 0) --mRepeatCount;
}

void TimeItem::Cancel() {
    if (!mIsEnable) return;
    mCallback = nullptr;
    mIsEnable = false;
}

void TimeItem::Init() {
    mIsCache = false;
    mIsEnable = true;
    mCallbackTick = 0;
    mHeapIndex = 0;
}

void TimeItem::Reset() {
    mCallback = nullptr;
    mIsCache = true;
    Bump(slot_);
}

TimeItemHandle::TimeItemHandle(TimeItem* item) {
    if (item) {
        slot_ = item->Slot();
        generation_ = item->Generation();
    }
}

TimeItem* TimeItemHandle::Get() const {
    if (generation_ == 0) return nullptr;
    const auto& e = Slots().entries[slot_];
    return e.generation == generation_ ? e.item : nullptr;
}

void TimeItemHandle::Cancel() const {
    if (TimeItem* item = Get()) item->Cancel();
}

bool TimeItemHandle::isEnable() const {
    TimeItem* item = Get();
    return item && item->isEnable();
}

bool TimeItemHandle::IsRecycled() const {
    TimeItem* item = Get();
    return !item || item->IsRecycled();
}

float TimeItemHandle::Ticks() const {
    TimeItem* item = Get();
    return item ? item->Ticks() : 0.0f;
}

}  // namespace Drell::MiniGameBase
