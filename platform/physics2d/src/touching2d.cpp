// Touching pairs of the 2D world from the library's contact events, and each step's calls.
#include "touching2d.h"

#include <algorithm>
#include <utility>

#include <engine/receivers.h>
#include <engine/scene_object.h>

namespace engine {
namespace {

// Whether the object has a receiver of the kind whose type takes stays.
bool HasStayReceiver(const SceneObject& o, bool trigger) {
    return o.AnyComponent([trigger](Component& c) {
        return trigger ? (c.Type().contact_calls & kCallTriggerStay2D) &&
                             detail::Implements<TriggerReceiver2D>(c)
                       : (c.Type().contact_calls & kCallCollisionStay2D) &&
                             detail::Implements<CollisionReceiver2D>(c);
    });
}

// Whether an object the collider's calls go to (its own, its body's) has a receiver of the
// pair's kind that takes stays, whatever its active and created flags: a superset of what the
// delivery of stays will find.
bool CallsReach(const Collider2D* c, bool trigger) {
    if (!c) return false;
    if (HasStayReceiver(c->Owner(), trigger)) return true;
    auto body = c->AttachedRigidbody();
    return body && &body->Owner() != &c->Owner() && HasStayReceiver(body->Owner(), trigger);
}

uint64_t ReceiversMade() {
    return detail::contact_receivers_2d_made.load(std::memory_order_relaxed);
}

b2Body* LibraryBodyOf(const Collider2D& c) {
    const auto& fixtures = Physics2DAccess::Fixtures(c);
    return fixtures.empty() ? nullptr : static_cast<b2Fixture*>(fixtures[0])->GetBody();
}

}  // namespace

Touching2D::Entry* Touching2D::Find(b2Contact* contact, bool create) {
    Collider2D* a = ColliderOf(contact->GetFixtureA());
    Collider2D* b = ColliderOf(contact->GetFixtureB());
    if (!a || !b) return nullptr;
    const ContactKey key = MakeContactKey(a->InstanceId(), b->InstanceId());
    if (auto it = index_.find(key); it != index_.end()) return &entries_[it->second];
    if (!create) return nullptr;
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<uint32_t>(entries_.size());
        entries_.emplace_back();
    }
    Entry& e = entries_[index];
    const bool flip = a->InstanceId() > b->InstanceId();
    e.pair.a = Handle<Collider2D>(flip ? b : a);
    e.pair.b = Handle<Collider2D>(flip ? a : b);
    e.pair.trigger = a->isTrigger || b->isTrigger;
    e.key = key;
    e.live = true;
    index_.emplace(key, index);
    return &e;
}

void Touching2D::Free(uint32_t index) {
    Entry& e = entries_[index];
    index_.erase(e.key);
    Contacts2D::Reset(e.pair);
    e.contacts = 0;
    e.only = nullptr;
    e.shown = e.changed = e.listening = e.in_listening = e.live = false;
    e.entered = e.gathered = 0;
    free_.push_back(index);
}

void Touching2D::BeginContact(b2Contact* contact) {
    if (Entry* e = Find(contact, true)) {
        e->only = ++e->contacts == 1 ? contact : nullptr;
        if (!std::exchange(e->changed, true))
            changed_.push_back(static_cast<uint32_t>(e - entries_.data()));
    }
}

void Touching2D::EndContact(b2Contact* contact) {
    if (Entry* e = Find(contact, false); e && e->contacts > 0) {
        --e->contacts;
        // With one left, which one it is is found by the next gathering.
        if (e->only == contact || e->contacts != 1) e->only = nullptr;
        if (!std::exchange(e->changed, true))
            changed_.push_back(static_cast<uint32_t>(e - entries_.data()));
    }
}

void Touching2D::RefreshTrigger(Entry& e) {
    Collider2D* a = e.pair.a.Get();
    Collider2D* b = e.pair.b.Get();
    if (a && b) e.pair.trigger = a->isTrigger || b->isTrigger;
}

void Touching2D::Refresh(Entry& e) {
    RefreshTrigger(e);
    e.listening =
        CallsReach(e.pair.a.Get(), e.pair.trigger) || CallsReach(e.pair.b.Get(), e.pair.trigger);
}

void Touching2D::Gather(Entry& e, std::vector<const Pair2D*>& unread) {
    RefreshTrigger(e);
    e.gathered = round_;
    Pair2D& p = e.pair;
    p.parts.clear();
    p.points.clear();
    p.impulses.clear();
    p.normal = {0, 0};
    if (p.trigger) return;
    Collider2D* a = p.a.Get();
    Collider2D* b = p.b.Get();
    if (e.only && a) {
        p.parts.push_back({e.only, ColliderOf(e.only->GetFixtureA()) != a});
        unread.push_back(&p);
        return;
    }
    b2Body* body_a = a ? LibraryBodyOf(*a) : nullptr;
    b2Body* body_b = b ? LibraryBodyOf(*b) : nullptr;
    if (!body_a || !body_b) return;
    // A body's contact list keeps the library's contact order; the shorter of the two is walked
    // (found by stepping both until one ends).
    b2ContactEdge* ea = body_a->GetContactList();
    b2ContactEdge* eb = body_b->GetContactList();
    while (ea && eb) ea = ea->next, eb = eb->next;
    for (b2ContactEdge* edge = (ea ? body_b : body_a)->GetContactList(); edge; edge = edge->next) {
        b2Contact* c = edge->contact;
        if (!c->IsTouching() || !c->IsEnabled()) continue;
        Collider2D* x = ColliderOf(c->GetFixtureA());
        Collider2D* y = ColliderOf(c->GetFixtureB());
        if (x == a && y == b)
            p.parts.push_back({c, false});
        else if (x == b && y == a)
            p.parts.push_back({c, true});
    }
    if (p.parts.size() == 1 && e.contacts == 1) e.only = p.parts[0].contact;
    if (!p.parts.empty()) unread.push_back(&p);
}

bool Touching2D::Moved() {
    return ReceiversMade() != receivers_seen_ || World2D().bodies_version != bodies_seen_ ||
           Physics2DAccess::Placements() != placements_seen_;
}

void Touching2D::Prepare(std::vector<const Pair2D*>& unread) {
    auto by_key = [this](uint32_t x, uint32_t y) { return ByKey(x, y); };
    ++round_;
    pending_ = true;
    saved_ = false;
    enters_.clear();
    exits_.clear();
    // A receiver made somewhere, or a trigger flag set by code: every pair is looked at again.
    const uint64_t receivers = ReceiversMade(), flips = World2D().trigger_flips;
    const bool relook = receivers != receivers_seen_ || flips != flips_seen_;
    receivers_seen_ = receivers;
    flips_seen_ = flips;
    bool listening_changed = relook;
    std::vector<uint32_t> added;
    for (uint32_t i : changed_) {
        Entry& e = entries_[i];
        e.changed = false;
        const bool was = e.shown, is = e.contacts > 0;
        e.shown = is;
        if (!is && !was) {
            Free(i);  // began and ended between two steps' calls
            continue;
        }
        if (is && !was) {
            enters_.push_back(i);
            e.entered = round_;
        } else if (was && !is) {
            exits_.push_back(i);
        }
        if (is) Refresh(e);
        if (e.shown && e.listening && !e.in_listening) added.push_back(i);
        if (e.in_listening && !(e.shown && e.listening)) listening_changed = true;
    }
    changed_.clear();
    if (relook) {
        listening_.clear();
        for (uint32_t i = 0; i < entries_.size(); ++i) {
            Entry& e = entries_[i];
            if (!e.live) continue;
            if (e.shown && e.entered != round_) Refresh(e);
            e.in_listening = e.shown && e.listening;
            if (e.in_listening) listening_.push_back(i);
        }
        std::sort(listening_.begin(), listening_.end(), by_key);
    } else if (listening_changed || !added.empty()) {
        std::erase_if(listening_, [this](uint32_t i) {
            Entry& e = entries_[i];
            e.in_listening = e.shown && e.listening;
            return !e.in_listening;
        });
        std::sort(added.begin(), added.end(), by_key);
        for (uint32_t i : added) entries_[i].in_listening = true;
        const size_t middle = listening_.size();
        listening_.insert(listening_.end(), added.begin(), added.end());
        std::inplace_merge(listening_.begin(), listening_.begin() + middle, listening_.end(),
                           by_key);
    }
    std::sort(enters_.begin(), enters_.end(), by_key);
    std::sort(exits_.begin(), exits_.end(), by_key);
    for (uint32_t i : enters_) Gather(entries_[i], unread);
    for (uint32_t i : listening_) {
        Entry& e = entries_[i];
        if (e.entered == round_) continue;
        Gather(e, unread);
    }
    bodies_seen_ = World2D().bodies_version;
    placements_seen_ = Physics2DAccess::Placements();
}

void Touching2D::SaveBeforeChange(std::vector<const Pair2D*>& unread) {
    if (!pending_ || saved_) return;
    saved_ = true;
    // Every stay of the round not gathered yet, while its library contacts are still there.
    for (Entry& e : entries_)
        if (e.live && e.shown && e.entered != round_ && e.gathered != round_) {
            Gather(e, unread);
        }
}

void Touching2D::Deliver(std::vector<const Pair2D*>& unread, const std::function<bool()>& alive) {
    // Entries are not added or dropped while calls run (the library begins contacts only inside
    // a step, and a step cannot run from a call), so indices stay valid.
    auto call = [&](uint32_t i, ContactPhase phase) {
        DeliverContact<Contacts2D>(entries_[i].pair, phase);
        return alive();
    };
    for (uint32_t i : enters_)
        if (!call(i, ContactPhase::Enter)) return;
    // Stays: the pairs with receivers, unless receivers, bodies or placements changed since the
    // round was prepared; from then on every touching pair after the last one delivered.
    size_t next = 0;
    bool all = Moved();
    for (; !all && next < listening_.size(); ++next) {
        const uint32_t i = listening_[next];
        if (entries_[i].entered == round_) continue;
        if (!call(i, ContactPhase::Stay)) return;
        all = Moved();
    }
    if (all) {
        rest_.clear();
        const bool after = next > 0;
        const ContactKey last = after ? entries_[listening_[next - 1]].key : ContactKey{};
        for (uint32_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            if (e.live && e.shown && e.entered != round_ && (!after || last < e.key))
                rest_.push_back(i);
        }
        std::sort(rest_.begin(), rest_.end(),
                  [this](uint32_t x, uint32_t y) { return ByKey(x, y); });
        std::vector<uint32_t> rest = std::move(rest_);
        for (uint32_t i : rest) {
            Entry& e = entries_[i];
            if (e.gathered != round_) {
                // Not saved before a change, so the world is as the step left it.
                Gather(e, unread);
            }
            if (!call(i, ContactPhase::Stay)) return;
        }
        rest_ = std::move(rest);
    }
    for (uint32_t i : exits_)
        if (!call(i, ContactPhase::Exit)) return;
    pending_ = false;
    for (uint32_t i : exits_)
        if (!entries_[i].shown && entries_[i].contacts == 0 && !entries_[i].changed) Free(i);
    exits_.clear();
}

}  // namespace engine
