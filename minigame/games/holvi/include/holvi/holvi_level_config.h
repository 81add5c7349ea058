// HolviLevelConfig: the part ids of one level, top to bottom, as its level table lists them.
#pragma once

#include <cstdint>
#include <vector>

namespace CasualGame::Holvi {

struct HolviLevelConfig {
    std::vector<int32_t> fragmentIndex;
};

}  // namespace CasualGame::Holvi
