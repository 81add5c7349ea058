// Test and benchmark support: the layer names the game looks up, the level scene of the
// content folder, layout files put in place, and a stand-in for an animation
// controller that records what the game plays.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <engine/component.h>
#include <engine/handle.h>

#include "boltrun/presentation.h"
#include "boltrun/screw_manager.h"

namespace CasualGame::DrellBoltrun::testing {

// Names layers 5 ("UI") and 12-16 as the game expects; registers the game's types and the
// stand-ins below.
void PrepareEngine();
// The content folder (templates and layouts).
std::filesystem::path ContentDir();
// A new copy of the content's level scene (camera, canvas, manager, templates).
engine::ObjectHandle InstantiateLevelScene();
// Copies the content's Level{n}.json to the layout place of level n.
void InstallLayout(int level);
ScrewManager& ManagerOf(engine::ObjectHandle scene);
// Layout records at canvas positions.
LayoutPlate PlateRecord(int id, int layer, int shape, float x, float y);
LayoutSlot SlotRecord(int id, int plate, Slot::SlotState state, float x, float y);

class RecordingAnimator : public engine::Component, public StatePlayer {
public:
    std::vector<std::string> played;
    void Play(const std::string& state) override { played.push_back(state); }
};

}  // namespace CasualGame::DrellBoltrun::testing
