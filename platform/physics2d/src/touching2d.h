// The touching collider pairs of the 2D world, kept from the library's begin and end contact
// events, and the calls of each step worked out from them: enters and exits for the pairs whose
// touching changed, stays only for the pairs some object of which has a contact receiver that
// takes stays.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include <engine/collision_filter.h>

#include "world2d.h"

namespace engine {

class Touching2D : public b2ContactListener {
public:
    // Library events (inside a step, or when fixtures, bodies or their contacts go).
    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;

    // Right after a step: this step's enters, stays and exits as the library left them, with
    // the contacts of the pairs whose calls may need them gathered (added to `unread`).
    void Prepare(std::vector<const Pair2D*>& unread);
    // Delivers the prepared calls: enters, stays, exits, each in (lower, higher) collider id
    // order. Returns at once when the world is reset meanwhile (`alive` turns false).
    void Deliver(std::vector<const Pair2D*>& unread, const std::function<bool()>& alive);
    // Before the world changes while prepared calls are pending: the contacts of every stay
    // still to come are read now (a receiver may yet appear on their objects).
    void SaveBeforeChange(std::vector<const Pair2D*>& unread);
    bool Pending() const { return pending_; }

private:
    struct Entry {
        Pair2D pair;
        ContactKey key;
        int contacts = 0;           // library contacts of the pair touching now
        b2Contact* only = nullptr;  // the touching contact while there is exactly one
        bool shown = false;         // touching as the last prepared calls showed it
        bool changed = false;       // in changed_
        bool listening = false;     // an object the pair calls had a stay receiver of its kind
        bool in_listening = false;  // in listening_
        bool live = false;          // in index_ (else on the free list)
        uint64_t entered = 0;       // round it entered in
        uint64_t gathered = 0;      // round its contacts were gathered for
    };
    struct KeyHash {
        size_t operator()(const ContactKey& k) const {
            return std::hash<uint64_t>()(uint64_t{static_cast<uint32_t>(k.first)} << 32 |
                                         static_cast<uint32_t>(k.second));
        }
    };
    Entry* Find(b2Contact* contact, bool create);
    void Free(uint32_t index);
    // Trigger flag (and receivers) of a pair, from its live colliders.
    void RefreshTrigger(Entry& e);
    void Refresh(Entry& e);
    // The pair's touching library contacts, in the library's contact order.
    void Gather(Entry& e, std::vector<const Pair2D*>& unread);
    // Whether receivers, bodies or placements changed since Prepare: the stays then go to every
    // touching pair, not only those that had receivers.
    bool Moved();
    bool ByKey(uint32_t x, uint32_t y) const { return entries_[x].key < entries_[y].key; }

    std::vector<Entry> entries_;
    std::vector<uint32_t> free_;
    std::unordered_map<ContactKey, uint32_t, KeyHash> index_;
    std::vector<uint32_t> changed_;    // entries with events since the last Prepare
    std::vector<uint32_t> listening_;  // touching entries with receivers, in key order
    std::vector<uint32_t> enters_, exits_, rest_;
    uint64_t round_ = 0;
    uint64_t receivers_seen_ = 0, bodies_seen_ = 0, placements_seen_ = 0, flips_seen_ = 0;
    bool pending_ = false;  // prepared calls not delivered yet
    bool saved_ = false;    // SaveBeforeChange ran in this round
};

}  // namespace engine
