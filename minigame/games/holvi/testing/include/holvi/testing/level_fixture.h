// Level fixtures for tests and benchmarks: part, background and level templates built in code
// (flat floor with a hole at the ground's origin, a walled pen, one ball), and a root with the
// configuration, colour and level managers wired to them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/scene_object.h"
#include "holvi/config_mgr.h"
#include "holvi/holvi_color_mgr.h"
#include "holvi/holvi_level_mgr.h"
#include "holvi/holvi_tamsk_level.h"
#include "holvi/holvi_tamsk_level_part.h"
#include "tamskg/tamskg.h"

namespace CasualGame::Holvi::testing {

// Part space: the ball starts at ballAt; the ground (and the hole in it) sits at holeAt. The
// floor "HolviGround/Plane" is a box of floorSize with its top at y = 0, centred between the two.
struct PartSpec {
    engine::Vector3 ballAt{0, 0.25f, -2};
    engine::Vector3 holeAt{0, 0, 2};
    float floorSize = 8;
    float wallHeight = 1;
};

// Inactive template objects, with every engine type of the level registered first.
engine::Handle<HolviTamskLevelPart> MakePartTemplate(const std::string& name, PartSpec spec = {});
engine::Handle<HolviTamskLevelPart> MakeBackgroundTemplate();
engine::Handle<HolviTamskLevel> MakeLevelTemplate();

// A running root with its bus, ConfigMgr (one level table per entry, read into levelConfigs),
// HolviColorMgr (pairs of distinct ground colours) and HolviLevelMgr (part templates by id, level
// and background).
struct LevelWorld {
    TamskG::TamskGame* game = nullptr;
    ConfigMgr* config = nullptr;
    HolviColorMgr* colors = nullptr;
    HolviLevelMgr* levels = nullptr;
};
LevelWorld MakeLevelWorld(const std::vector<std::vector<int32_t>>& levelConfigs,
                          const std::map<int32_t, PartSpec>& parts, int colorPairs = 4);

}  // namespace CasualGame::Holvi::testing
