// LayoutData: a level's arrangement of plates, holes and keys plus its guide steps, as written
// to and read from the level's layout file (JSON). Reading checks the whole text before anything
// is taken: a bad file never leaves a half-read layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <engine/math.h>

namespace CasualGame::DrellBoltrun {

class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LayoutGuide {
    bool IsForce = false;
    int32_t SlotID = 0;
    std::string Text;
};

struct LayoutPlate {
    int32_t ID = 0;
    int32_t Layer = 0;
    int32_t Shape = 0;
    float Velocity = 0;
    engine::Quaternion Rotation = engine::Quaternion::Identity();
    engine::Vector2 Position{};
    engine::Vector2 Scale{1, 1};
};

struct LayoutSlot {
    int32_t ID = 0;
    int32_t PlateIndex = -1;  // ID of the plate the hole sits on, -1 for the board
    int32_t InitState = 0;
    engine::Vector2 Position{};
};

struct LayoutKey {
    int32_t ID = 0;
    engine::Vector2 Position{};
};

class LayoutData {
public:
    static constexpr int32_t Version = 3;
    // Records a file may hold across its four lists.
    static constexpr size_t kMaxRecords = 10000;

    std::string LastSaveFile = "CasualGame/DrellBoltrun/Data/Level{0}.json";
    int32_t version = 1;
    int32_t layoutTime = 100;
    std::vector<LayoutGuide> layoutGuides;
    std::vector<LayoutPlate> layoutPlates;
    std::vector<LayoutSlot> layoutSlots;
    std::vector<LayoutKey> layoutKeys;

    // Empties the three piece lists (guides stay); version 1, time 100.
    void Clear();
    // version 3, layoutTime = time, then writes the file of level through a temporary file
    // renamed over the old one. False (error logged, old file kept) when writing fails.
    bool Save(int32_t level, int32_t time);
    // Reads the file of level. False with the error logged (and nothing changed) when it is
    // missing or bad; otherwise takes its lists, version and time.
    bool Load(int32_t level);
    // Takes a read layout's lists, version and time (LastSaveFile stays) and logs the counts.
    void Adopt(LayoutData read);

    // The file of level under the data folder.
    std::filesystem::path FilePath(int32_t level) const;
    std::string ToJson() const;
    // Parses a layout text; raises LayoutError naming the problem (bad JSON, a field of the
    // wrong type or range, too many records).
    static LayoutData Parse(std::string_view text);
    // Reads and parses the file of level; raises LayoutError ("File does not exist: " + path for
    // a missing file, otherwise the problem and the path).
    LayoutData ReadFile(int32_t level) const;
};

}  // namespace CasualGame::DrellBoltrun
