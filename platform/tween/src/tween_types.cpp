// Kinds of tweens and the library's timeline items.
#include "tween/tween_types.h"

#include "tween/sequence.h"

namespace tween {

// Tells sequences from other tweens by dynamic type, and lists a sequence's items with their start
// and end times.
TweenType TypeOf(const Tween& tween) {
    return dynamic_cast<const Sequence*>(&tween) ? TweenType::Sequence : TweenType::Tweener;
}

std::vector<Sequentiable> Sequence::Timeline() const {
    std::vector<Sequentiable> out;
    out.reserve(items_.size());
    for (const Item& item : items_) {
        Sequentiable s;
        s.position = item.at;
        s.endPosition = item.at;
        if (item.tween) {
            s.type = TypeOf(*item.tween);
            // An item at 2 whose tween has delay 0.5 and duration 1 ends at 3.5; endless tweens
            // count one loop.
            s.endPosition = float(item.at + item.tween->FullDuration());
            s.tween = item.tween;
        }
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace tween
