// Sequence timeline: placing items and driving them from the sequence's own position.
#include "tween/sequence.h"

#include <algorithm>

#include <stdexcept>

#include "engine/errors.h"
#include "tween_state.h"

namespace tween {

// Builds a timeline of child tweens and callbacks and plays it from one position, the sequence's
// own. Place takes in each child: it gives the tween a parent, stops it from playing by itself and
// stretches the duration to cover it. When the sequence is stepped, ApplyAt settles a change of
// loop, then PlayTo walks the items in the order they were added, moving children to their local
// time and firing callbacks that were passed. last_loop_ and last_position_ remember between steps
// what was shown last.
void Sequence::Place(float at, const TweenPtr& tween) {
    // The checks come before the first change, so a throw leaves the sequence and the tween as
    // they were.
    if (!tween) throw std::invalid_argument("a sequence item is none");
    if (tween.get() == this || tween->parent_)
        throw engine::StateError("the tween is already in a sequence");
    if (tween->started_) throw engine::StateError("the tween has already started");
    if (at < 0) at = 0;
    tween->parent_ = this;
    tween->playing_ = false;  // the running list skips it from now on
    detail::State().has_killed = true;
    items_.push_back({at, tween, {}});
    last_start_ = at;
    float end = float(at + tween->FullDuration());
    if (end > Duration()) SetDuration(end);
}

Sequence& Sequence::Append(const TweenPtr& tween) {
    Place(Duration(), tween);
    return *this;
}
// Starts with the tween placed last, not at the end. If that one started at 2, a joined tween with
// a full duration of 3 also starts at 2 and the sequence lasts at least 5.
Sequence& Sequence::Join(const TweenPtr& tween) {
    Place(last_start_, tween);
    return *this;
}
Sequence& Sequence::Insert(float at, const TweenPtr& tween) {
    Place(at, tween);
    return *this;
}
// Leaves last_start_ alone, so a Join after the interval still lines up with the last placed
// tween.
Sequence& Sequence::AppendInterval(float seconds) {
    if (seconds > 0) SetDuration(Duration() + seconds);
    return *this;
}
Sequence& Sequence::PrependInterval(float seconds) {
    if (seconds <= 0) return *this;
    for (auto& item : items_) item.at += seconds;
    last_start_ += seconds;
    SetDuration(Duration() + seconds);
    return *this;
}
Sequence& Sequence::AppendCallback(std::function<void()> callback) {
    return InsertCallback(Duration(), std::move(callback));
}
Sequence& Sequence::InsertCallback(float at, std::function<void()> callback) {
    items_.push_back({at < 0 ? 0 : at, nullptr, std::move(callback)});
    if (at > Duration()) SetDuration(at);
    return *this;
}

const std::vector<TweenPtr>& Sequence::Children() const {
    // The returned list is a member rebuilt on each call, so a reference from an earlier call sees
    // the new contents.
    children_.clear();
    for (const auto& item : items_)
        if (item.tween) children_.push_back(item.tween);
    return children_;
}

void Sequence::ApplyAt(float position, int loop) {
    if (loop != last_loop_) {
        if (loop > last_loop_) {
            // A step across loop ends first plays out the loops it left (the rest of the one
            // shown last, then a bounded number of whole ones), so that their callbacks fire
            // and their items reach their ends.
            PlayTo(Duration(), last_loop_);
            // Going from loop 2 to loop 5 finishes 2, then plays 3 and 4 whole if the bound
            // allows; the oldest loops beyond it are skipped.
            for (int l = std::max(last_loop_ + 1, loop - detail::kMaxLoopsPerStep);
                 l < loop && IsActive(); ++l) {
                last_loop_ = l;
                last_position_ = -1;
                PlayTo(Duration(), l);
            }
        }
        // A new loop: the timeline starts over; callbacks fire again.
        last_loop_ = loop;
        // -1 lies before every item, so a callback placed at 0 counts as passed again.
        last_position_ = -1;
    }
    if (IsActive()) PlayTo(position, loop);
}

void Sequence::PlayTo(float position, int loop) {
    float previous = last_position_;
    last_position_ = position;
    bool backwards = Loop() == LoopType::Yoyo && (loop % 2) == 1;
    float at_time = backwards ? Duration() - position : position;
    // A callback or a child's step may kill the sequence, so this is tested again before each
    // item.
    for (size_t i = 0; i < items_.size() && IsActive(); ++i) {
        Item& item = items_[i];
        if (!item.tween) {
            bool crossed =
                backwards ? (Duration() - item.at >= previous && Duration() - item.at < position)
                          : (item.at > previous && item.at <= position);
            if (item.at == 0 && previous < 0) crossed = true;
            if (crossed) Call(item.callback);
            continue;
        }
        Tween& child = *item.tween;
        if (!child.active_) continue;
        double local = at_time - item.at;
        if (local < 0) {
            // A child whose turn has not come stays unstarted; one that has started is put back to
            // its beginning.
            if (!child.started_) continue;
            local = 0;
        }
        double full = child.FullDuration();
        // A step past a child's end lands exactly on it: for a child at 2 lasting 1, time 3.5
        // gives 1.5, cut to 1.
        if (local > full) local = full;
        if (child.complete_ && local < full) child.complete_ = false;  // a later loop replays it
        if (child.complete_) continue;
        child.GotoTime(local, true);
    }
}

void Sequence::KillChildren() {
    for (auto& item : items_)
        if (item.tween) {
            item.tween->parent_ = nullptr;
            item.tween->MarkKilled();
        }
}

}  // namespace tween
