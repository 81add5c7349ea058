// Player-state event sequences: ordered adds, the lock, and firing as a state's time passes.
#include "animation/player_events.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "animation_state.h"
#include "engine/log.h"

namespace animation {

// Keeps a state's events sorted by normalized time and fires those that a time step passes. Adding
// and clearing go through the lock check first, so a locked sequence throws before anything
// changes. The firing function relies on the sorted order: it walks the list from front to back,
// once for a plain step and once per pass for a looping one.
void PlayerEventSequence::Add(PlayerEvent event) {
    CheckUnlocked();
    // A NaN compares false with everything, so it would break the ordering that the binary search
    // below needs.
    if (!std::isfinite(event.normalizedTime))
        throw std::invalid_argument("event time is not a finite number");
    // upper_bound lands behind equal times, so events with the same time keep the order in which
    // they were added.
    auto at = std::upper_bound(events_.begin(), events_.end(), event.normalizedTime,
                               [](float t, const PlayerEvent& e) { return t < e.normalizedTime; });
    events_.insert(at, std::move(event));
}

void PlayerEventSequence::Add(float normalizedTime, std::function<void()> callback) {
    Add(PlayerEvent{normalizedTime, std::move(callback)});
}

void PlayerEventSequence::Clear() {
    CheckUnlocked();
    events_.clear();
}

void PlayerEventSequence::Lock(std::string reason) {
    if (reason.empty()) throw std::invalid_argument("a locked event sequence needs a reason");
    lock_reason_ = std::move(reason);
}

void PlayerEventSequence::CheckUnlocked() const {
    if (IsLocked())
        throw SequenceLockedError("the event sequence may not be modified: " + lock_reason_);
}

namespace detail {

void FirePlayerEvents(const PlayerEventSequence& sequence, double from, double to, bool loop,
                      const engine::ObjectHandle& keep) {
    // Written as a negation so that a NaN bound returns here too, along with a standing or
    // backward step.
    if (!(to > from) || sequence.Count() == 0) return;
    // A callback may change the sequence: the events are copied before the first call, so a
    // step that passes none copies nothing.
    const std::vector<PlayerEvent>* events = &sequence.Events();
    std::optional<std::vector<PlayerEvent>> copy;
    // Returns false when the walk has to stop. The first call repoints events at the copy, so the
    // callers' indices stay valid even if a callback clears the sequence.
    auto fire = [&](size_t i) {
        if (!keep) return false;  // a callback destroyed the object
        if (!copy) events = &copy.emplace(*events);
        const PlayerEvent& e = (*events)[i];
        if (!e.callback) return true;
        try {
            e.callback();
        } catch (const std::exception& ex) {
            engine::Log::Exception(ex);
        }
        return true;
    };
    if (!loop) {
        for (size_t i = 0; i < events->size(); ++i) {
            const double at = (*events)[i].normalizedTime;
            bool inside = at >= from && at < to;
            // The step excludes its upper bound, so a step from 0.875 to exactly 1 would miss an
            // event at 1 without this case.
            bool atEnd = at >= 1 && from < 1 && to >= 1;
            if ((inside || atEnd) && !fire(i)) return;
        }
        return;
    }
    // Each pass shifts the event times by a whole number. A step from 0.75 to 1.5 starts at base
    // 0, where 0.25 is already past, then fires it at 1.25 in base 1.
    double first = std::floor(from);
    // The cap bounds the work of a huge step; passes beyond it are dropped.
    for (int k = 0; k < kMaxLoopsPerStep; ++k) {
        double base = first + k;
        if (base >= to) break;
        for (size_t i = 0; i < events->size(); ++i) {
            double t = base + (*events)[i].normalizedTime;
            if (t >= from && t < to && !fire(i)) return;
        }
    }
}

}  // namespace detail
}  // namespace animation
