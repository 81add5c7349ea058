// CardConfig: a battle card's own geometry in its local 2D coordinates (box, head anchor, two
// reference points) and the rule by which it fits into a target box. Created on the card's root
// object, it adds a Card there when the object has none.
#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/math.h"

namespace Skelt::Battle {

class CardConfig : public engine::Component {
public:
    enum class Alignment : int32_t {
        Auto = 0,
        UpperFit = 1,
        MiddleFit = 2,
        LowerFit = 3,
        FitLeft = 4,
        FitCenter = 5,
        FitRight = 6,
        HeadFit = 7,
        FitHead = 8,
    };

    engine::Vector2 anchor{0, 0};
    engine::Vector2 center{0, 0};
    engine::Vector2 size{5.82f, 8.9f};
    engine::Vector2 shifaPoint{0, 0};
    engine::Vector2 shoujiPoint{0, 0};
    Alignment aligment = Alignment::Auto;

    static void RegisterType();

protected:
    void OnCreated() override;
};

}  // namespace Skelt::Battle
