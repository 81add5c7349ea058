// Test and benchmark support: the layer names the game looks up, the level scene of the
// content folder, layout files put in place, and layout records.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <animation/animator.h>
#include <engine/component.h>
#include <engine/handle.h>

#include "boltrun/screw_manager.h"

namespace CasualGame::DrellBoltrun::testing {

// Names layers 5 ("UI") and 12-16 as the game expects; registers the game's types.
void PrepareEngine();
// The content folder (templates and layouts).
std::filesystem::path ContentDir();
// A new copy of the content's level scene (camera, canvas, manager, templates).
engine::ObjectHandle InstantiateLevelScene();
// Copies the content's Level{n}.json to the layout place of level n.
void InstallLayout(int level);
ScrewManager& ManagerOf(engine::ObjectHandle scene);
// An animator on object with a controller of the given states (the first is the default).
engine::Handle<animation::Animator> AddAnimator(engine::SceneObject& object,
                                                const std::vector<std::string>& states);
// Layout records at canvas positions.
LayoutPlate PlateRecord(int id, int layer, int shape, float x, float y);
LayoutSlot SlotRecord(int id, int plate, Slot::SlotState state, float x, float y);

}  // namespace CasualGame::DrellBoltrun::testing
