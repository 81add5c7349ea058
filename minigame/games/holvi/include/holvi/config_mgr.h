// ConfigMgr: the game's tuning values (ball, holes, part spacing, highest level shown).
#pragma once

#include <cstdint>

#include "tamskg/tamskg.h"

namespace CasualGame::Holvi {

class ConfigMgr : public TamskG::TamskMonoSingleton<ConfigMgr> {
public:
    static ConfigMgr* Instance() { return _Instance(); }

    float ballDrag1 = 0.5f;
    float ballDrag2 = 1;
    float ballFireForce = 200;
    float balMaxFire = 0.2f;
    float ballBounceForce = 10;
    int32_t heartSize = 3;
    float ballGravity = 35;
    float holeAreaGravity = 65;
    float holeEdgeGravity = 400;
    float holeEdgeAcc = 100;
    float levelPartHeight = 10;
    int32_t maxLevel = 48;
};

}  // namespace CasualGame::Holvi
