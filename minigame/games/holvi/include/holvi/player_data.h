// PlayerData: the saved player record, kept as a one-member JSON object in the preferences store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace CasualGame::Holvi {

struct PlayerData {
    // The first tutorial has been completed.
    bool isCompletedTutorialOne = false;

    // {"isCompletedTutorialOne":false}
    std::string ToJson() const;
    // A JSON object whose member, when present, is true or false; a missing member keeps its
    // default. Anything else (bad JSON, another shape, another kind of value) gives none.
    static std::optional<PlayerData> FromJson(std::string_view text);
};

}  // namespace CasualGame::Holvi
