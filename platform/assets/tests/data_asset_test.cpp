// Data assets, record fields and asset-reference fields: through bundle JSON, scene JSON,
// cloning and the after-load hook; and bad JSON refused with its reason.
#include <gtest/gtest.h>

#include <engine/errors.h>
#include <engine/scene.h>
#include <engine/testing/engine_fixture.h>

#include "assets/asset.h"
#include "assets/bundle.h"
#include "assets/bundle_writer.h"
#include "assets/scene_loading.h"

namespace {

using assets::AssetKind;
using assets::Bundle;
using Bytes = std::vector<std::uint8_t>;

Bytes B(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Registered as a record, so it is stored inside its owner and not as an object of its own. The
// defaults matter: a JSON entry that leaves out a field keeps the value given here. The handle is
// there to check that object references are found inside records as well.
struct Wave {
    int count = 1;
    float delay = 0.5f;
    engine::ObjectHandle spawn;
};

// Covers the field kinds that data JSON can fill: numbers, a list of records, a reference to
// another asset, and engine value types.
class LevelData : public assets::DataAsset {
public:
    float speed = 1;
    std::vector<Wave> waves;
    std::shared_ptr<assets::Texture> icon;
    engine::Gradient colors;
    engine::AnimationCurve ramp;
    engine::Rect area;
    engine::Color32 tint;
    int loads = 0;  // not a field: counted by the hook
    void OnAfterLoad() override { ++loads; }
};

// The component counterpart of LevelData. The two counters are not registered as fields, so a
// clone does not inherit them, and each object counts only its own hook calls.
class Spawner : public engine::Component, public engine::SerializationHooks {
public:
    Wave first;
    std::vector<Wave> waves;
    std::shared_ptr<LevelData> level;
    engine::Bounds box;
    int loads = 0;
    int stores = 0;
    void OnAfterLoad() override { ++loads; }
    void OnBeforeStore() override { ++stores; }
};

// A 1x1 PNG.
const Bytes kPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D,
                    0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                    0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
                    0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0,
                    0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00,
                    0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Leaves out some values on purpose: the first wave has no delay and the tint has no alpha, so the
// defaults of both are tested.
constexpr const char* kLevel = R"({"type":"LevelData","fields":{
  "speed": 2.5,
  "waves": [{"count": 3}, {"count": 4, "delay": 1.5}],
  "icon": {"asset": "Assets/ui/icon.png"},
  "colors": {"mode": "blend", "colors": [{"color": [1, 0, 0], "time": 0}, {"color": [0, 0, 1], "time": 1}]},
  "ramp": {"keys": [[0, 0, 0, 2], [1, 2, 2, 0]], "postWrap": "loop"},
  "area": [1, 2, 3, 4],
  "tint": [10, 20, 30]
}})";

// The spawn reference names the object that owns the component, and it sits inside a record. It
// can only be right if resolving goes down into records, and each copy must end up pointing at
// itself.
constexpr const char* kScene = R"({"objects":[
  {"id":"home","name":"Spawner","components":[{"type":"Test.Spawner","fields":{
     "first": {"count": 9, "spawn": {"ref": "home"}},
     "waves": [{"delay": 2}],
     "level": {"asset": "Assets/data/level1.data"},
     "box": {"center": [0, 1, 0], "size": [2, 2, 2]}}}]}
]})";

class DataAssetTest : public ::testing::Test {
protected:
    // The engine_ member is built before this body runs, so registration happens with the engine
    // up. It is repeated for each test, under the same names.
    DataAssetTest() {
        engine::TypeRegistry::RegisterRecord<Wave>("Test.Wave")
            .Field("count", &Wave::count)
            .Field("delay", &Wave::delay)
            .Field("spawn", &Wave::spawn);
        assets::DataAssets::Register<LevelData>("LevelData")
            .Field("speed", &LevelData::speed)
            .Field("waves", &LevelData::waves)
            .Field("icon", &LevelData::icon)
            .Field("colors", &LevelData::colors)
            .Field("ramp", &LevelData::ramp)
            .Field("area", &LevelData::area)
            .Field("tint", &LevelData::tint);
        engine::TypeRegistry::Register<Spawner>("Test.Spawner")
            .Field("first", &Spawner::first)
            .Field("waves", &Spawner::waves)
            .Field("level", &Spawner::level)
            .Field("box", &Spawner::box);
    }
    // The destructor body runs before the members are destroyed, so the bundles go while engine_
    // is still alive.
    ~DataAssetTest() override { Bundle::UnloadAll(false); }

    // The assets refer to each other by their names in the bundle, so the names here must match
    // those in kLevel and kScene. The level JSON is a parameter; the icon and the template are
    // fixed.
    std::shared_ptr<Bundle> Pack(const std::string& level_json) {
        assets::BundleWriter w;
        w.Add("Assets/ui/icon.png", AssetKind::Texture, kPng);
        w.Add("Assets/data/level1.data", AssetKind::Data, B(level_json));
        w.Add("Assets/spawner.template", AssetKind::Template, B(kScene));
        return Bundle::LoadFromMemory(w.Finish(), "data.ab");
    }
    engine::testing::EngineFixture engine_;
};

TEST_F(DataAssetTest, BundleJsonFillsRecordsAssetReferencesAndValueKinds) {
    auto bundle = Pack(kLevel);
    auto level = bundle->LoadAsset<LevelData>("Assets/data/level1.data");
    ASSERT_TRUE(level);
    EXPECT_EQ(level->TypeName(), "LevelData");
    EXPECT_FLOAT_EQ(level->speed, 2.5f);
    ASSERT_EQ(level->waves.size(), 2u);
    EXPECT_EQ(level->waves[0].count, 3);
    EXPECT_FLOAT_EQ(level->waves[0].delay, 0.5f) << "missing record fields keep their defaults";
    EXPECT_FLOAT_EQ(level->waves[1].delay, 1.5f);
    ASSERT_TRUE(level->icon);
    EXPECT_EQ(level->icon, bundle->LoadAsset<assets::Texture>("Assets/ui/icon.png"))
        << "the reference is the bundle's own asset";
    // Halfway between red at time 0 and blue at time 1, red has fallen to one half.
    EXPECT_NEAR(level->colors.Evaluate(0.5f).r, 0.5f, 1e-6f);
    EXPECT_NEAR(level->ramp.Evaluate(1.5f), 1.0f, 1e-5f) << "loops after the last key";
    EXPECT_EQ(level->area, engine::Rect(1, 2, 3, 4));
    // Three components are enough, and alpha then becomes 255.
    EXPECT_EQ(level->tint, engine::Color32(10, 20, 30, 255));
    EXPECT_EQ(level->loads, 1) << "after-load hook";
    // Reads the member by its registered name, with the float coming back as a double.
    EXPECT_EQ(level->GetField("speed"), engine::FieldValue(2.5));

    auto copy = engine::Instantiate(level);
    EXPECT_EQ(copy->Name(), "Assets/data/level1.data(Clone)");
    EXPECT_EQ(copy->waves.size(), 2u);
    // The copy shares the icon instead of duplicating the texture.
    EXPECT_EQ(copy->icon, level->icon);
    // The counter is not a field, so the copy starts at 0 and its own hook call brings it to 1.
    EXPECT_EQ(copy->loads, 1) << "the copy's hook ran once";
    EXPECT_NE(copy->Self(), level->Self());

    // Taken before Destroy, to show that handles notice the end of the asset. The shared pointer
    // level still keeps the C++ object in memory, so the Instantiate call below gets a non-null
    // pointer and must refuse it because of its destroyed state.
    engine::AssetHandle handle = level->Self();
    engine::Destroy(std::static_pointer_cast<engine::AssetObject>(level));
    EXPECT_TRUE(handle.IsNone());
    EXPECT_THROW(engine::Instantiate(level), engine::StateError);
}

TEST_F(DataAssetTest, SceneJsonAndClonesCarryRecordsAndAssetReferences) {
    auto bundle = Pack(kLevel);
    auto tmpl = bundle->LoadAsset<assets::ObjectTemplate>("Assets/spawner.template");
    engine::ObjectHandle obj = tmpl->Instantiate();
    auto spawner = obj->GetComponent<Spawner>();
    ASSERT_TRUE(spawner);
    EXPECT_EQ(spawner->first.count, 9);
    EXPECT_EQ(spawner->first.spawn, obj) << "a reference inside a record resolves";
    ASSERT_EQ(spawner->waves.size(), 1u);
    EXPECT_FLOAT_EQ(spawner->waves[0].delay, 2);
    ASSERT_TRUE(spawner->level);
    EXPECT_FLOAT_EQ(spawner->level->speed, 2.5f);
    // Centre plus half the size: (0,1,0) + (1,1,1) = (1,2,1).
    EXPECT_EQ(spawner->box.Max(), engine::Vector3(1, 2, 1));
    EXPECT_EQ(spawner->loads, 1);

    // Cloning stores the source and loads the copy, so the store hook is counted on the original
    // and the load hook on the clone. The original's own creation from the template counted no
    // store.
    engine::ObjectHandle clone = engine::Instantiate(obj);
    auto copy = clone->GetComponent<Spawner>();
    EXPECT_EQ(copy->first.spawn, clone) << "references into the clone are remapped";
    EXPECT_EQ(copy->level, spawner->level) << "asset references are shared";
    EXPECT_EQ(spawner->stores, 1);
    EXPECT_EQ(copy->loads, 1);
}

TEST_F(DataAssetTest, BadDataJsonIsRefusedWithItsReason) {
    struct Case {
        const char* json;
        const char* reason;
    } cases[] = {
        {R"({"fields":{}})", "needs a \"type\""},
        {R"({"type":"Nope"})", "unknown data asset type"},
        {R"({"type":"LevelData","fields":{"nope":1}})", "no field nope"},
        {R"({"type":"LevelData","fields":{"icon":{"asset":"missing.png"}}})", "no loaded bundle"},
        {R"({"type":"LevelData","fields":{"icon":{"asset":"Assets/data/level1.data"}}})", "not a"},
        {R"({"type":"LevelData","fields":{"waves":[{"count":"x"}]}})", "count"},
        {R"({"type":"LevelData","fields":{"tint":[300,0,0]}})", "0 to 255"},
        {R"({"type":"LevelData","extra":1})", "unknown key"},
    };
    // The returned pointer is dropped, yet the bundle still counts as loaded. The case that names
    // level1.data relies on this: the asset is found and then refused for its type, while
    // missing.png is in no bundle at all.
    Pack(kLevel);
    for (const auto& c : cases) {
        try {
            // Calls the parser directly, so the JSON does not have to pass through a bundle first.
            assets::DataAssets::FromJson(B(c.json), "bad");
            ADD_FAILURE() << c.json << " was accepted";
        } catch (const std::exception& e) {
            // The catch takes any standard exception, so what is checked is the reason text and
            // not the exception type.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
                << c.json << ": " << e.what();
        }
    }
}

}  // namespace
