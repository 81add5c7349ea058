// Scenes from bundles: additive loads by name with components created by registered type name,
// fields set by name and references resolved; unloading the bundle keeps the scene's objects.
#include <gtest/gtest.h>

#include <engine/engine.h>
#include <engine/errors.h>
#include <engine/scene.h>
#include <engine/testing/engine_fixture.h>

#include "assets/bundle.h"
#include "assets/bundle_writer.h"
#include "assets/scene_loading.h"
#include "run_frames.h"
#include "test_components.h"

namespace {

using assets::AssetKind;
using assets::Bundle;
using assets::testing::Body;
using assets::testing::Spinner;
using Bytes = std::vector<std::uint8_t>;

// Loads scenes out of in-memory bundles through the asynchronous scene loader and checks the
// objects that appear in the engine. Pack stores scene JSON under one fixed asset name; Load
// starts LoadTask as an engine task and runs frames until it ends, handing back the scene or the
// error text. The tests cover a full load beside an open scene, a scene that outlives its bundle,
// and descriptions that parse but do not match the registered component types, which have to leave
// the engine's scenes as they were.
Bytes B(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// The root's component refers to "goal", which is described only later among the children, so
// references can be resolved only once all objects exist.
constexpr const char* kLevel = R"({"objects":[
  {"id":"root","name":"Level","tag":"Respawn","position":[1,2,3],
   "components":[{"type":"Test.Spinner","fields":{
      "speed":2.5,"count":7,"flag":true,"label":"hello","offset":[1,0,-1],"tint":[1,0.5,0],
      "target":{"ref":"goal"},"body":{"ref":"goal","component":"Test.Body"},
      "targets":[{"ref":"goal"},{"ref":"root"},null],"numbers":[1,2,3]}}],
   "children":[
     {"id":"goal","name":"Goal","active":false,"components":[{"type":"Test.Body","fields":{"mass":4}}]}
   ]},
  {"name":"Second"}
]})";

class SceneLoading : public ::testing::Test {
protected:
    void SetUp() override { assets::testing::RegisterTestComponents(); }
    // TearDown runs before the fixture's members are destroyed, so the engine still exists while
    // the bundles unload.
    void TearDown() override { Bundle::UnloadAll(false); }

    std::shared_ptr<Bundle> Pack(const std::string& scene_json) {
        assets::BundleWriter w;
        w.Add("Assets/wexa/Scenes/Level_1.scene", AssetKind::Scene, B(scene_json));
        return Bundle::LoadFromMemory(w.Finish(), "scenes.ab");
    }

    // Loads the named scene; returns the loaded scene, or none with the error in *error.
    engine::SceneHandle Load(const std::string& name, std::string* error = nullptr) {
        // The coroutine writes through a pointer to this local, so Load has to keep running frames
        // until the task has ended before it returns.
        engine::SceneHandle result;
        auto task = LoadTask(name, &result, error);
        auto handle = engine::StartTask(std::move(task));
        EXPECT_TRUE(assets::testing::RunFramesUntil([&] { return !handle.IsRunning(); }));
        return result;
    }
    // The name is taken by value because a coroutine keeps its parameters in its own frame, so the
    // text outlives the caller's string. A failed load becomes text in *error, and *out keeps its
    // empty handle.
    static engine::Task<void> LoadTask(std::string name, engine::SceneHandle* out,
                                       std::string* error) {
        try {
            // Held in a variable: g++ 12 destroys temporaries of a co_await twice on a throw.
            auto load = assets::LoadSceneAsync(name, engine::LoadMode::Additive);
            *out = co_await std::move(load);
        } catch (const std::exception& e) {
            if (error) *error = e.what();
        }
    }

    engine::testing::EngineFixture engine_;
};

TEST_F(SceneLoading, AdditiveLoadCreatesComponentsByTypeNameWithFieldsAndReferences) {
    engine::Scene& first = engine::Scenes::ActiveScene();
    auto keep = engine::SceneObject::Create("Already There");
    // The returned pointer is dropped, yet the load below still has to find the scene: a bundle
    // stays loaded without a caller holding it.
    Pack(kLevel);

    engine::SceneHandle scene = Load("Level_1");
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->Name(), "Level_1");
    EXPECT_EQ(engine::Scenes::SceneCount(), 2u);
    EXPECT_TRUE(keep);  // additive: the open scene and its objects stay
    // An additive load does not make the new scene the active one.
    EXPECT_EQ(&engine::Scenes::ActiveScene(), &first);

    auto roots = scene->RootObjects();
    ASSERT_EQ(roots.size(), 2u);
    engine::ObjectHandle level = roots[0];
    EXPECT_EQ(level->Name(), "Level");
    EXPECT_EQ(level->Tag(), "Respawn");
    EXPECT_FLOAT_EQ(level->GetTransform().LocalPosition().z, 3);
    engine::ObjectHandle goal = level->FindChild("Goal");
    ASSERT_TRUE(goal);
    // FindChild has to return the child even though it is inactive.
    EXPECT_FALSE(goal->ActiveSelf());

    auto spinner = level->GetComponent<Spinner>();
    ASSERT_TRUE(spinner);
    EXPECT_FLOAT_EQ(spinner->speed, 2.5f);
    EXPECT_EQ(spinner->count, 7);
    EXPECT_TRUE(spinner->flag);
    EXPECT_EQ(spinner->label, "hello");
    EXPECT_EQ(spinner->offset, (engine::Vector3{1, 0, -1}));
    // The JSON gives three numbers for the colour; the missing alpha becomes 1.
    EXPECT_EQ(spinner->tint, (engine::Color{1, 0.5f, 0, 1}));
    EXPECT_EQ(spinner->target, goal);
    ASSERT_TRUE(spinner->body);
    EXPECT_EQ(spinner->body->OwnerHandle(), goal);
    EXPECT_DOUBLE_EQ(spinner->body->mass, 4);
    ASSERT_EQ(spinner->targets.size(), 3u);
    EXPECT_EQ(spinner->targets[0], goal);
    EXPECT_EQ(spinner->targets[1], level);
    // A null in the list keeps its place as an empty handle, which is why the size is 3 and not 2.
    EXPECT_TRUE(spinner->targets[2].IsNone());
    EXPECT_EQ(spinner->numbers, (std::vector<int>{1, 2, 3}));

    // Start has to run once per component; with two more frames, a repeated call would show in the
    // count.
    engine::Engine::RunFrames(2);
    EXPECT_EQ(spinner->starts, 1);
}

TEST_F(SceneLoading, UnloadingTheBundleKeepsTheLoadedScene) {
    auto bundle = Pack(kLevel);
    engine::SceneHandle scene = Load("Assets/wexa/Scenes/Level_1.scene");  // by asset name too
    ASSERT_TRUE(scene);
    bundle->Unload(false);
    // Lets a few frames pass after the unload, so that objects destroyed late would be noticed.
    engine::Engine::RunFrames(3);
    ASSERT_TRUE(scene);
    auto level = scene->RootObjects().at(0);
    EXPECT_TRUE(level->GetComponent<Spinner>());
    EXPECT_EQ(level->GetComponent<Spinner>()->starts, 1);
    // The scene can no longer be loaded from the unloaded bundle.
    std::string error;
    EXPECT_FALSE(Load("Level_1", &error));
    EXPECT_NE(error.find("no loaded bundle holds the scene Level_1"), std::string::npos) << error;
}

TEST_F(SceneLoading, DescriptionsThatDoNotFitTheRegisteredTypesCreateNothing) {
    const struct {
        const char* name;
        std::string json;
        const char* message_part;
    } cases[] = {
        {"unknown type", R"({"objects":[{"components":[{"type":"Test.Missing"}]}]})",
         "unknown component type Test.Missing"},
        {"unknown field",
         R"({"objects":[{"components":[{"type":"Test.Body","fields":{"weight":1}}]}]})",
         "no field weight"},
        {"text for a number",
         R"({"objects":[{"components":[{"type":"Test.Body","fields":{"mass":"heavy"}}]}]})",
         "Test.Body.mass: expected a number"},
        {"fraction for an integer",
         R"({"objects":[{"components":[{"type":"Test.Spinner","fields":{"count":1.5}}]}]})",
         "expected an integer"},
        {"short vector",
         R"({"objects":[{"components":[{"type":"Test.Spinner","fields":{"offset":[1,2]}}]}]})",
         "array of 3 numbers"},
        {"list element of another kind",
         R"({"objects":[{"components":[{"type":"Test.Spinner","fields":{"numbers":[1,"2"]}}]}]})",
         "numbers[1]: expected an integer"},
        {"referenced object without the component",
         R"({"objects":[{"id":"a","components":[{"type":"Test.Spinner",
             "fields":{"body":{"ref":"a","component":"Test.Body"}}}]}]})",
         "has no Test.Body component"},
        {"component type that does not fit the field",
         R"({"objects":[{"id":"a","components":[{"type":"Test.Spinner",
             "fields":{"body":{"ref":"a","component":"Test.Spinner"}}}]}]})",
         "is no Test.Body"},
        {"component named for an object field",
         R"({"objects":[{"id":"a","components":[{"type":"Test.Spinner",
             "fields":{"target":{"ref":"a","component":"Test.Spinner"}}}]}]})",
         "takes no \"component\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bundle = Pack(c.json);
        // Counted before the load, so a half-built scene or stray root objects left by the failure
        // would show up in the comparison below.
        const std::size_t scenes = engine::Scenes::SceneCount();
        const std::size_t roots = engine::Scenes::ActiveScene().RootCount();
        std::string error;
        EXPECT_FALSE(Load("Level_1", &error));
        // If the load succeeded after all, error would still be empty and this check would fail
        // along with the one above.
        EXPECT_NE(error.find(c.message_part), std::string::npos) << error;
        EXPECT_EQ(engine::Scenes::SceneCount(), scenes);
        EXPECT_EQ(engine::Scenes::ActiveScene().RootCount(), roots);
        // Every case packs its scene under the same name, so this bundle must go before the next
        // one is searched for Level_1.
        bundle->Unload(false);
    }
}

}  // namespace
