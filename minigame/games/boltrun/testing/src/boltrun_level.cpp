// The content scene and layouts for tests and benchmarks.
#include "boltrun/testing/boltrun_level.h"

#include <assets/description.h>
#include <assets/scene_loading.h>
#include <engine/scene.h>
#include <engine/scene_object.h>
#include <engine/type_registry.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace CasualGame::DrellBoltrun::testing {

// Prepares an engine for tests, loads the level scene and layouts from the content folder, and
// builds small layout records and animators. PrepareEngine goes first, because the manager looks
// up the layer names when it is created and the scene's component types must be registered.
// InstantiateLevelScene then gives the scene in which ManagerOf finds the manager.
void PrepareEngine() {
    engine::Layers::SetLayerName(5, "UI");
    engine::Layers::SetLayerName(12, "image_effect");
    engine::Layers::SetLayerName(13, "aircraft");
    engine::Layers::SetLayerName(14, "building");
    engine::Layers::SetLayerName(15, "domain");
    engine::Layers::SetLayerName(16, "subgrade");
    RegisterBoltrunTypes();
}

std::filesystem::path ContentDir() {
    return BOLTRUN_CONTENT_DIR;
}

engine::ObjectHandle InstantiateLevelScene() {
    std::ifstream in(ContentDir() / "boltrun_level.json", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // A file that cannot be opened also yields no bytes, so this one check covers both a missing
    // and an empty file.
    if (bytes.empty()) throw std::runtime_error("level scene missing");
    auto description = assets::ParseDescription(bytes, assets::AssetKind::Template);
    return engine::Instantiate(assets::ToEngineObject(description));
}

void InstallLayout(int level) {
    // This empty layout serves just to ask for the path, so the copy lands where the game itself
    // looks for that level.
    LayoutData layout;
    std::filesystem::path to = layout.FilePath(level);
    // copy_file does not create folders, so they have to exist beforehand.
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(ContentDir() / ("Level" + std::to_string(level) + ".json"), to,
                               std::filesystem::copy_options::overwrite_existing);
}

ScrewManager& ManagerOf(engine::ObjectHandle scene) {
    auto manager = scene->GetComponentInChildren<ScrewManager>();
    if (!manager) throw std::runtime_error("no manager in the level scene");
    return *manager;
}

engine::Handle<animation::Animator> AddAnimator(engine::SceneObject& object,
                                                const std::vector<std::string>& states) {
    auto controller = std::make_shared<animation::AnimatorController>("controller");
    animation::AnimatorLayer layer;
    for (const auto& name : states) {
        animation::AnimatorStateDef state;
        state.name = name;
        // The states get a one-second clip of the same name, so playing one has a definite length.
        state.motion = std::make_shared<animation::AnimationClip>(name, 1.0f);
        layer.states.push_back(state);
    }
    controller->layers.push_back(layer);
    auto animator = object.AddComponent<animation::Animator>();
    animator->SetRuntimeAnimatorController(controller);
    return animator;
}

LayoutPlate PlateRecord(int id, int layer, int shape, float x, float y) {
    LayoutPlate p;
    p.ID = id;
    p.Layer = layer;
    p.Shape = shape;
    p.Position = {x, y};
    return p;
}

LayoutSlot SlotRecord(int id, int plate, Slot::SlotState state, float x, float y) {
    LayoutSlot s;
    s.ID = id;
    s.PlateIndex = plate;
    // The record stores the state as a plain integer, so the enum needs an explicit cast.
    s.InitState = static_cast<int32_t>(state);
    s.Position = {x, y};
    return s;
}

}  // namespace CasualGame::DrellBoltrun::testing
