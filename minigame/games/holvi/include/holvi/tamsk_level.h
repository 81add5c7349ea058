// TamskLevel: the base of the game's level components, with the editor's level name fields.
#pragma once

#include <cstdint>
#include <string>

#include "tamskg/tamskg.h"

namespace CasualGame::Holvi {

class TamskLevel : public TamskG::TamskMono {
public:
    // Editor fields; the game does not read them.
    std::string levelPrefix;
    int32_t levelIndex = 0;

    void OnValidate() {}
};

}  // namespace CasualGame::Holvi
