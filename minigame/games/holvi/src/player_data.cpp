// JSON form of the player record.
#include "holvi/player_data.h"

#include <nlohmann/json.hpp>

namespace CasualGame::Holvi {

std::string PlayerData::ToJson() const {
    nlohmann::ordered_json j;
    j["isCompletedTutorialOne"] = isCompletedTutorialOne;
    return j.dump();
}

std::optional<PlayerData> PlayerData::FromJson(std::string_view text) {
    // The last argument turns parse exceptions off, so malformed text comes back as a discarded
    // value.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    PlayerData out;
    // A missing key keeps the field's default, a value of the wrong type rejects the whole record,
    // and unknown keys are ignored.
    if (auto it = j.find("isCompletedTutorialOne"); it != j.end()) {
        if (!it->is_boolean()) return std::nullopt;
        out.isCompletedTutorialOne = it->get<bool>();
    }
    return out;
}

}  // namespace CasualGame::Holvi
