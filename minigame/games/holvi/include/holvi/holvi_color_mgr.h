// HolviColorMgr: the table of level colour pairs, picked by level index, and the emission colour
// derived from a colour.
#pragma once

#include <vector>

#include "engine/math.h"
#include "tamskg/tamskg.h"

namespace CasualGame::Holvi {

struct HolviColorPair {
    engine::Color groundColor;
    engine::Color wallHitColor;
    engine::Color ballColor;
    engine::Color lightColor;
};

class HolviColorMgr : public TamskG::TamskMonoSingleton<HolviColorMgr> {
public:
    static HolviColorMgr* Instance() { return _Instance(); }

    std::vector<HolviColorPair> colorPairs;

    // 0 or below: a random pair; beyond the table: a pair fixed per index, drawn without
    // disturbing the shared random state; else the pair at the index. Throws std::out_of_range
    // when the table is empty.
    HolviColorPair GetColorPair(int index) const;
    // Hue shifted by hueOffset (wrapped into 0..1), saturation and value divided by 3, opaque.
    static engine::Color ColorToEmission(engine::Color color, float hueOffset);
    void GenerateRandomColorPair() {}
    void AddRndPairToPairs() {}
};

}  // namespace CasualGame::Holvi
