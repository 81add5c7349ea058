// Contact bookkeeping of the physics worlds: the collider pairs touching after a step, kept in
// (lower, higher) collider id order, and the enter/stay/exit walk against the previous step (the
// 3D world's); and delivery of one pair's calls to the objects of both sides (both worlds). Main
// thread only.
//
// Traits describe one world:
//   using Pair = ...;              // a, b (collider handles, lower id first), bool trigger
//   static void Reset(Pair&);      // empties a reused pair, keeping its buffers
//   static void Merge(Pair& into, Pair& from);  // a later gathered part of the same pair
//   using Collider, TriggerReceiver, CollisionReceiver, Record;
//   static Record MakeRecord(const Pair&, bool for_a, bool with_contacts, const BodyHandle*);
//     (the receiving side's body handle when known, null otherwise)
//   static constexpr kTriggerCalls[3], kCollisionCalls[3];  // receiver members by phase
//   static constexpr uint32_t kTriggerCallBits[3], kCollisionCallBits[3];  // their ContactCallBits
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/collision_filter.h"
#include "engine/receivers.h"

namespace engine {

enum class ContactPhase { Enter = 0, Stay = 1, Exit = 2 };

template <class Traits>
class ContactPairs {
public:
    using Pair = typename Traits::Pair;

    // Gathering after a step. Touch gives the pair of a key; `fresh` says it was not touched yet
    // in this gathering (the caller fills in its sides). Parts touched again later, not right
    // after, are merged in touch order by EndGather.
    void BeginGather() {
        used_ = 0;
        order_.clear();
    }
    Pair& Touch(ContactKey key, bool* fresh) {
        if (used_ > 0 && now_[used_ - 1].key == key) {
            *fresh = false;
            return now_[used_ - 1].pair;
        }
        if (used_ == now_.size()) now_.emplace_back();
        Slot& s = now_[used_++];
        Traits::Reset(s.pair);
        s.key = key;
        *fresh = true;
        return s.pair;
    }
    void EndGather() {
        // The slots stay where they were gathered; only small index records are sorted.
        order_.resize(used_);
        for (size_t i = 0; i < used_; ++i) order_[i] = {now_[i].key, static_cast<uint32_t>(i)};
        auto by_key = [](const Entry& x, const Entry& y) { return x.key < y.key; };
        if (!std::is_sorted(order_.begin(), order_.end(), by_key))
            std::stable_sort(order_.begin(), order_.end(), by_key);
        size_t out = 0;
        for (size_t i = 0; i < order_.size(); ++i) {
            if (out > 0 && order_[out - 1].key == order_[i].key)
                Traits::Merge(now_[order_[out - 1].index].pair, now_[order_[i].index].pair);
            else
                order_[out++] = order_[i];
        }
        order_.resize(out);
    }

    // f(pair) for each pair of this gathering (after EndGather), in key order.
    template <class F>
    void ForEachPair(F&& f) {
        for (const Entry& e : order_) f(now_[e.index].pair);
    }

    // Calls deliver(pair, phase) for the enters, then the stays, then the exits of this gathering
    // against the previous one, each in key order; this gathering then becomes the previous one.
    template <class F>
    void Deliver(F&& deliver) {
        // Delivery runs user code: work on lists of our own, so a reset meanwhile is safe.
        std::vector<Slot> now = std::move(now_), before = std::move(before_);
        std::vector<Entry> now_order = std::move(order_), before_order = std::move(before_order_);
        now_.clear();
        before_.clear();
        order_.clear();
        before_order_.clear();
        used_ = 0;
        delivering_ = true;
        Walk(now_order, before_order, [&](const Entry& e, bool in_other) {
            if (!in_other) deliver(now[e.index].pair, ContactPhase::Enter);
        });
        Walk(now_order, before_order, [&](const Entry& e, bool in_other) {
            if (in_other) deliver(now[e.index].pair, ContactPhase::Stay);
        });
        Walk(before_order, now_order, [&](const Entry& e, bool in_other) {
            if (!in_other) deliver(before[e.index].pair, ContactPhase::Exit);
        });
        if (!delivering_) return;  // reset during delivery
        delivering_ = false;
        before_ = std::move(now);
        before_order_ = std::move(now_order);
        now_ = std::move(before);  // kept for its buffers
        order_ = std::move(before_order);
        order_.clear();
    }

    // The pairs touching after the last delivered step.
    size_t TouchingCount() const { return before_order_.size(); }
    bool WasTouching(ContactKey key) const {
        auto it = std::lower_bound(before_order_.begin(), before_order_.end(), key,
                                   [](const Entry& e, const ContactKey& k) { return e.key < k; });
        return it != before_order_.end() && it->key == key;
    }
    void Clear() { *this = ContactPairs(); }

private:
    struct Slot {
        ContactKey key;
        Pair pair;
    };
    // A distinct key and the slot holding its pair, in key order.
    struct Entry {
        ContactKey key;
        uint32_t index = 0;
    };
    // f(entry, whether its key is in `other`) for each entry of `list`, in order.
    template <class F>
    static void Walk(const std::vector<Entry>& list, const std::vector<Entry>& other, F&& f) {
        size_t j = 0;
        for (const Entry& e : list) {
            while (j < other.size() && other[j].key < e.key) ++j;
            f(e, j < other.size() && other[j].key == e.key);
        }
    }

    std::vector<Slot> now_, before_;
    std::vector<Entry> order_, before_order_;
    size_t used_ = 0;
    bool delivering_ = false;
};

// The calls of one pair in one phase: to each side's collider object and, when the collider sits
// below its body, to the body's object too, to the receivers whose types override the call. A
// destroyed side gets nothing; trigger calls need the other collider alive; collision records
// are made only for objects that receive them.
template <class Traits>
void DeliverContact(const typename Traits::Pair& pair, ContactPhase phase) {
    using TriggerR = typename Traits::TriggerReceiver;
    using CollisionR = typename Traits::CollisionReceiver;
    const int index = static_cast<int>(phase);
    for (int side = 0; side < 2; ++side) {
        const bool for_a = side == 0;
        auto* self = (for_a ? pair.a : pair.b).Get();
        if (!self) continue;
        ObjectHandle targets[2] = {self->OwnerHandle(), {}};
        const auto body = self->AttachedRigidbody();
        if (body && &body->Owner() != &self->Owner()) targets[1] = body->OwnerHandle();
        for (int t = 0; t < 2; ++t) {
            SceneObject* o = targets[t].Get();
            if (!o) continue;
            // One walk of the object's components; the record is made just before the first
            // receiver's call, so an object without receivers costs no record.
            if (pair.trigger) {
                auto other = for_a ? pair.b : pair.a;
                if (!other) continue;
                DeliverTo<TriggerR>(
                    *o,
                    [&](TriggerR& r) {
                        if (auto* live = other.Get()) (r.*Traits::kTriggerCalls[index])(*live);
                    },
                    Traits::kTriggerCallBits[index]);
            } else {
                // The record of the first target takes the body looked up above: no call has run
                // since. The body's object comes after the collider's calls, which may have
                // changed it, so its record looks it up again.
                auto make = [&] {
                    return Traits::MakeRecord(pair, for_a, phase != ContactPhase::Exit,
                                              t == 0 ? &body : nullptr);
                };
                std::optional<decltype(make())> record;
                DeliverTo<CollisionR>(
                    *o,
                    [&](CollisionR& r) {
                        if (!record) record.emplace(make());
                        (r.*Traits::kCollisionCalls[index])(*record);
                    },
                    Traits::kCollisionCallBits[index]);
            }
        }
    }
}

}  // namespace engine
