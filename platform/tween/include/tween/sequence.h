// Sequence: a timeline of tweens, waits and callbacks that plays as one tween. A tween placed in
// a sequence is driven by it alone (it leaves the running list); killing the sequence kills it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "tween/sequentiable.h"
#include "tween/tween.h"

namespace tween {

class Sequence : public Tween {
public:
    Sequence() : Tween(0) {}

    // After everything placed so far.
    Sequence& Append(const TweenPtr& tween);
    // At the start of the last appended item (runs beside it).
    Sequence& Join(const TweenPtr& tween);
    // At an absolute position (seconds).
    Sequence& Insert(float at, const TweenPtr& tween);
    Sequence& AppendInterval(float seconds);
    // Shifts everything placed so far by `seconds`.
    Sequence& PrependInterval(float seconds);
    Sequence& AppendCallback(std::function<void()> callback);
    Sequence& InsertCallback(float at, std::function<void()> callback);

    const std::vector<TweenPtr>& Children() const;
    // Every placed item in placing order, with its timeline position.
    std::vector<Sequentiable> Timeline() const;

protected:
    void Apply(float, int) override {}
    void ApplyAt(float position, int loop) override;

private:
    friend class Tween;
    struct Item {
        float at = 0;
        TweenPtr tween;                  // or
        std::function<void()> callback;  // fired when the timeline passes `at`
    };
    void Place(float at, const TweenPtr& tween);
    void KillChildren();
    // Drives the items from the last position shown in this loop to position.
    void PlayTo(float position, int loop);
    std::vector<Item> items_;
    mutable std::vector<TweenPtr> children_;
    float last_start_ = 0;
    float last_position_ = -1;
    int last_loop_ = 0;
};

using SequencePtr = std::shared_ptr<Sequence>;

}  // namespace tween
