// Colour pair choice by level index and the emission colour.
#include "holvi/holvi_color_mgr.h"

#include <cmath>
#include <stdexcept>

#include "engine/random.h"

namespace CasualGame::Holvi {

// An index of 0 or less draws at random, one inside the table is used directly, and one past the
// end draws with the index as seed, so a high level gets the same pair each time.
HolviColorPair HolviColorMgr::GetColorPair(int index) const {
    if (colorPairs.empty()) throw std::out_of_range("HolviColorMgr: the colour table is empty");
    const int count = int(colorPairs.size());
    if (index <= 0) return colorPairs[size_t(engine::Random::Range(0, count))];
    if (index >= count) {
        // The generator is shared, so its state is put back after the seeded draw; otherwise later
        // random numbers would follow from the level index.
        const engine::RandomState saved = engine::Random::GetState();
        engine::Random::InitState(index);
        const int pick = engine::Random::Range(0, count);
        engine::Random::SetState(saved);
        return colorPairs[size_t(pick)];
    }
    return colorPairs[size_t(index)];
}

engine::Color HolviColorMgr::ColorToEmission(engine::Color color, float hueOffset) {
    float h = 0, s = 0, v = 0;
    engine::Color::RGBToHSV(color, h, s, v);
    // fmod keeps the sign: hue 0.1 with offset -0.3 gives -0.2, which the next line wraps to 0.8.
    h = std::fmod(h + hueOffset, 1.0f);
    if (h < 0) h += 1;
    engine::Color out = engine::Color::HSVToRGB(h, s / 3, v / 3, true);
    out.a = 1;
    return out;
}

}  // namespace CasualGame::Holvi
