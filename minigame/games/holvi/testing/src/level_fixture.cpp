// Level templates and the managers of a level test world.
#include "holvi/testing/level_fixture.h"

#include "engine/transform.h"
#include "holvi/holvi_level_ball.h"
#include "holvi/holvi_level_parts.h"
#include "holvi/holvi_level_types.h"
#include "physics3d/collider.h"
#include "physics3d/physics.h"
#include "physics3d/rigidbody.h"
#include "render/renderer.h"

namespace CasualGame::Holvi::testing {

namespace {

using engine::ObjectHandle;
using engine::Vector3;
namespace MonoFunc = TamskG::MonoFunc;

// Builds inactive level templates in code and a running root whose managers use them.
// MakeLevelWorld sets up the game instance first, then adds the managers and fills the level
// manager with what the Make functions return. Those functions register the types themselves, so
// each can also be called alone.
void Register() {
    engine::RegisterPhysics3DTypes();
    RegisterHolviLevelTypes();
}

// The position is set after parenting, so it is read in the parent's space.
ObjectHandle Child(ObjectHandle parent, const std::string& name, Vector3 local = {}) {
    auto o = engine::SceneObject::Create(name);
    o->SetParent(parent, false);
    o->GetTransform().SetLocalPosition(local);
    return o;
}

engine::Handle<engine::BoxCollider> Box(ObjectHandle o, Vector3 size, bool trigger = false) {
    auto box = o->AddComponent<engine::BoxCollider>();
    box->size = size;
    box->isTrigger = trigger;
    return box;
}

}  // namespace

engine::Handle<HolviTamskLevelPart> MakePartTemplate(const std::string& name, PartSpec spec) {
    Register();
    auto root = engine::SceneObject::Create(name);
    // Switched off before any component is added, so the template is inactive the whole time it is
    // being built.
    root->SetActive(false);
    auto part = root->AddComponent<HolviTamskLevelPart>();

    auto ball = Child(root, "Ball", spec.ballAt);
    ball->SetTag("Player");
    ball->AddComponent<engine::Rigidbody>();
    auto sphere = Child(ball, "Sphere");
    sphere->SetTag("Player");
    // The radius equals the default ballAt height of 0.25, so the ball starts just touching a
    // floor at y = 0.
    sphere->AddComponent<engine::SphereCollider>()->radius = 0.25f;
    ball->AddComponent<HolviLevel_Ball>();

    auto ground = Child(root, "HolviGround", spec.holeAt);
    ground->AddComponent<render::MeshRenderer>();
    // Midpoint of ball and hole; the defaults (0, 0.25, -2) and (0, 0, 2) give (0, 0.125, 0).
    const Vector3 centre = (spec.ballAt + spec.holeAt) * 0.5f;
    // The plane hangs under the ground object, which sits at holeAt, so holeAt is subtracted: by
    // default local z is 0 - 2 = -2, which is 0 in part space. A box 1 thick centred at -0.5 has
    // its top at the ground's height.
    auto plane =
        Child(ground, "Plane", {centre.x - spec.holeAt.x, -0.5f, centre.z - spec.holeAt.z});
    plane->SetLayer(12);
    Box(plane, {spec.floorSize, 1, spec.floorSize});
    Child(ground, "HoleEdge");
    Child(ground, "Hole2")->AddComponent<render::MeshRenderer>();
    Child(ground, "PlaneBg")->AddComponent<render::MeshRenderer>();

    // Raised by half the wall height so that the walls stand on y = 0.
    auto walls = Child(root, "Walls", {centre.x, spec.wallHeight / 2, centre.z});
    const float half = spec.floorSize / 2;
    // Two walls close the z sides and two the x sides. With floorSize 8 they are centred at 4 and
    // -4, on the floor's edges.
    for (auto [at, size] :
         {std::pair{Vector3{0, 0, half}, Vector3{spec.floorSize, spec.wallHeight, 0.2f}},
          std::pair{Vector3{0, 0, -half}, Vector3{spec.floorSize, spec.wallHeight, 0.2f}},
          std::pair{Vector3{half, 0, 0}, Vector3{0.2f, spec.wallHeight, spec.floorSize}},
          std::pair{Vector3{-half, 0, 0}, Vector3{0.2f, spec.wallHeight, spec.floorSize}}}) {
        auto wall = Child(walls, "Wall", at);
        wall->SetLayer(13);
        Box(wall, size);
    }

    auto hole = Child(root, "Hole", spec.holeAt);
    auto holeComponent = hole->AddComponent<HolviLevel_Hole>();
    auto area = Child(hole, "Area");
    Box(area, {1.6f, 1, 1.6f}, true);
    // The hole component is given the trigger callbacks of its two child volumes; it does not
    // carry a collider itself.
    holeComponent->holeAreaOnTriggerEnter =
        area->AddComponent<MonoFunc::TamskFunc_OnTriggerEnter>();
    // Relative to the hole this volume spans y -1.4 to -1.0, so its top is level with the
    // underside of the floor box and a ball resting on the floor does not touch it.
    auto fall = Child(hole, "Fall", {0, -1.2f, 0});
    Box(fall, {1.2f, 0.4f, 1.2f}, true);
    holeComponent->holeFallOnTriggerEnter =
        fall->AddComponent<MonoFunc::TamskFunc_OnTriggerEnter>();
    return part;
}

engine::Handle<HolviTamskLevelPart> MakeBackgroundTemplate() {
    Register();
    auto root = engine::SceneObject::Create("BgPart");
    root->SetActive(false);
    auto part = root->AddComponent<HolviTamskLevelPart>();
    Child(root, "Slab")->AddComponent<render::MeshRenderer>();
    return part;
}

engine::Handle<HolviTamskLevel> MakeLevelTemplate() {
    Register();
    auto root = engine::SceneObject::Create("HolviLevel");
    root->SetActive(false);
    return root->AddComponent<HolviTamskLevel>();
}

LevelWorld MakeLevelWorld(const std::vector<std::vector<int32_t>>& levelConfigs,
                          const std::map<int32_t, PartSpec>& parts, int colorPairs) {
    Register();
    LevelWorld world;
    auto rootObject = engine::SceneObject::Create("Root");
    world.game = rootObject->AddComponent<TamskG::TamskGame>().Get();
    // The static AddMgr calls below are not given a root, so the instance has to be set before
    // them.
    world.game->SetAsInstance();
    TamskG::TamskGame::AddMgr<TamskG::DelegateMgr>();

    world.config = TamskG::TamskGame::AddMgr<ConfigMgr>();
    for (size_t i = 0; i < levelConfigs.size(); ++i) {
        // A table is a title line, a header line and one row per part id: {3, 5} at index 0
        // becomes "level 0", "id,comment", "3,part", "5,part".
        std::string text = "level " + std::to_string(i) + "\nid,comment\n";
        for (int32_t id : levelConfigs[i]) text += std::to_string(id) + ",part\n";
        world.config->levelCfgTextArr.push_back(std::make_shared<assets::TextAsset>(
            "level" + std::to_string(i), std::vector<std::uint8_t>(text.begin(), text.end())));
    }
    // Parsing waits until all the tables have been added.
    world.config->ParseLevelTables();

    world.colors = TamskG::TamskGame::AddMgr<HolviColorMgr>();
    for (int i = 0; i < colorPairs; ++i) {
        // Evenly spaced and strictly between 0 and 1: four pairs get 0.2, 0.4, 0.6 and 0.8, so no
        // two pairs share a colour set.
        const float k = float(i + 1) / float(colorPairs + 1);
        world.colors->colorPairs.push_back(
            {{k, 0.5f, 1 - k, 1}, {1, k, 0, 1}, {0, k, 1, 1}, {1, 1, k, 1}});
    }

    world.levels = TamskG::TamskGame::AddMgr<HolviLevelMgr>();
    for (const auto& [id, spec] : parts)
        world.levels->levelParts[id] = MakePartTemplate("Part" + std::to_string(id), spec);
    world.levels->curLevelPrefab = MakeLevelTemplate();
    world.levels->bgPartPrefab = MakeBackgroundTemplate();
    return world;
}

}  // namespace CasualGame::Holvi::testing
