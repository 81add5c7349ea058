// Slot table behind generation-checked handles, and the EngineObject base.
#include <vector>

#include "engine/handle.h"

namespace engine {
namespace {

using detail::SlotEntry;

struct SlotTable {
    std::vector<SlotEntry> entries{SlotEntry{}};  // slot 0 stays unused
    std::vector<uint32_t> free_slots;
    int next_instance_id = 1;
};

SlotTable& Table() {
    static SlotTable* table = new SlotTable();  // outlives static destructors that hold handles
    return *table;
}

}  // namespace

EngineObject::EngineObject() {
    SlotTable& t = Table();
    instance_id_ = t.next_instance_id++;
    if (!t.free_slots.empty()) {
        slot_ = t.free_slots.back();
        t.free_slots.pop_back();
    } else {
        slot_ = static_cast<uint32_t>(t.entries.size());
        t.entries.push_back({});
        detail::slot_table_view = {t.entries.data(), static_cast<uint32_t>(t.entries.size())};
    }
    SlotEntry& e = t.entries[slot_];
    e.object = this;
    generation_ = e.generation;
}

void EngineObject::ReleaseSlot() noexcept {
    if (slot_ == 0) return;
    SlotTable& t = Table();
    SlotEntry& e = t.entries[slot_];
    e.object = nullptr;
    if (++e.generation == 0) e.generation = 1;  // 0 marks an empty handle
    t.free_slots.push_back(slot_);
    slot_ = 0;
}

EngineObject::~EngineObject() {
    ReleaseSlot();
}

}  // namespace engine
