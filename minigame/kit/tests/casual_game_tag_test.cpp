// CasualGameTag and the configuration records: tags applied then the component gone, record
// defaults, the editor hooks, and a configuration asset read from its JSON form.
#include <animation/animation_events.h>
#include <assets/asset.h>
#include <engine/scene.h>
#include <engine/scene_object.h>
#include <engine/testing/engine_fixture.h>
#include <engine/type_registry.h>
#include <kit/base_mini_config.h>
#include <kit/casual_game_tag.h>
#include <kit/game_help.h>
#include <kit/organ_base_component.h>

#include <gtest/gtest.h>

#include <string>

namespace Drell::MiniGameBase {
namespace {

class CasualGameTagTest : public ::testing::Test {
protected:
    CasualGameTagTest() { RegisterKitTypes(); }
    // A member, so the engine is running before the constructor body registers the kit types and
    // until each test has ended.
    engine::testing::EngineFixture engine_;
};

TEST_F(CasualGameTagTest, TagsListedObjectsThenRemovesItself) {
    auto a = engine::SceneObject::Create("a");
    auto b = engine::SceneObject::Create("b");
    auto gone = engine::SceneObject::Create("gone");
    // Builds a list entry by reading a real record through its registered type, so the description
    // holds the same field form that the component's reader expects.
    auto entry = [](engine::ObjectHandle object, const char* tag) {
        CasualGameTagObject record{object, tag};
        return engine::FieldValue(
            engine::TypeRegistry::FindRecord("CasualGameTagObject")->Read(&record));
    };
    engine::ObjectDescription d;
    d.name = "Tagger";
    d.components.push_back(engine::ComponentDescription("CasualGameTag", true, 0,
                                                        {{"mObjects", engine::FieldList{
                                                                          entry(a, "Player"),
                                                                          entry(gone, "Never"),
                                                                          entry(b, "Enemy"),
                                                                      }}}));
    // Destroyed after its handle was put into the description, so the component meets a dead
    // handle in the middle of its list. That b is still tagged shows the loop skips the entry and
    // goes on.
    engine::DestroyImmediate(gone);
    auto tagger = engine::Instantiate(d);
    // Both tags are checked before any frame has run, so they must be applied during Instantiate.
    EXPECT_EQ(a->Tag(), "Player");
    EXPECT_EQ(b->Tag(), "Enemy");
    // The component's removal is checked after a frame, which gives a deferred destruction time to
    // finish.
    engine::Engine::RunFrame();
    EXPECT_TRUE(tagger);  // the object stays
    EXPECT_FALSE(tagger->GetComponent<CasualGameTag>());
    // The order is read from the registered type, so it is a property of the registration and not
    // of one component.
    EXPECT_EQ(engine::TypeRegistry::Find("CasualGameTag")->ExecutionOrder(), 80);
}

TEST_F(CasualGameTagTest, EmptyListRemovesItselfAtOnce) {
    auto o = engine::SceneObject::Create("o");
    // No record is ever added, which covers the path where there is nothing to tag and the
    // component still has to go.
    o->AddComponent<CasualGameTag>();
    engine::Engine::RunFrame();
    EXPECT_FALSE(o->GetComponent<CasualGameTag>());
}

TEST_F(CasualGameTagTest, IsNullSeesDestroyedObjectsAndAssets) {
    auto o = engine::SceneObject::Create("o");
    EXPECT_FALSE(GameHelp::IsNull(o));
    engine::DestroyImmediate(o);
    EXPECT_TRUE(GameHelp::IsNull(o));  // the handle itself still exists
    std::shared_ptr<assets::DataAsset> asset = assets::DataAssets::Create("BaseMiniConfig", "cfg");
    EXPECT_FALSE(GameHelp::IsNull(asset));
    // The shared pointer keeps the C++ object alive after this call, so IsNull has to look at the
    // destroyed state and not only at the pointer. The cast gives Destroy the base type it works
    // on.
    engine::Destroy(std::static_pointer_cast<engine::AssetObject>(asset));
    EXPECT_TRUE(GameHelp::IsNull(asset));
    // An empty pointer is the other way to be null, and it must be answered without being
    // dereferenced.
    EXPECT_TRUE(GameHelp::IsNull(std::shared_ptr<assets::DataAsset>()));
}

// The engine hands "NotifyLuaEvent" clip events to every organ component of the object, which
// passes the record on to its handler; one without a handler takes the event and does nothing.
TEST_F(CasualGameTagTest, OrganComponentsForwardNotifyLuaEvent) {
    auto o = engine::SceneObject::Create("organ");
    // Two components of one type on the same object show that the event reaches each of them and
    // not just the first found.
    auto withHandler = o->AddComponent<OrganBaseComponent>();
    auto without = o->AddComponent<OrganBaseComponent>();
    EXPECT_TRUE(without->componentSet.empty());
    std::vector<std::string> got;
    withHandler->NotifyLuaEventHandler = [&](const animation::AnimationEvent& e) {
        got.push_back(e.stringParameter);
    };
    animation::AnimationEvent e;
    e.functionName = "NotifyLuaEvent";
    e.stringParameter = "open";
    // The result counts the components that took the event, so it is 2 although only one has a
    // handler and got receives a single entry.
    EXPECT_EQ(animation::AnimationEvents::Send(*o, e), 2);
    EXPECT_EQ(got, (std::vector<std::string>{"open"}));
    // The function name decides who receives the event. With another name nobody does, and the
    // handler's list stays as it was.
    e.functionName = "Other";
    EXPECT_EQ(animation::AnimationEvents::Send(*o, e), 0);
    EXPECT_EQ(got.size(), 1u);
}

TEST(BaseMiniConfigStruct, DefaultsAndEditorHooks) {
    BaseMiniConfigStruct s;
    EXPECT_TRUE(s.UseLuaOpen);
    EXPECT_TRUE(s.MiniGameName.empty() && s.MiniGameEnterLua.empty() &&
                s.MiniGameEnterNative.empty());
    EXPECT_EQ(OrganComponentData{}.componentType, "Unknown");
    EXPECT_STREQ(OrganComponentData::tips, "运行参数");

    // The directory goes and then the last extension only, so "drell_chase_enter.lua.txt" keeps
    // its ".lua". Text with neither a slash nor a dot, the empty string included, comes back
    // unchanged.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"Assets/Games/Chase/TrammocEnter.cs", "TrammocEnter"},
                 {"Lua/drell_chase_enter.lua.txt", "drell_chase_enter.lua"},
                 {"plain", "plain"},
                 {"", ""}};
    for (const auto& c : cases) {
        // The hook takes no argument and rewrites the field in place, so the field must be set
        // before the call. Both hooks share the same cases because they shorten paths alike.
        s.MiniGameEnterLua = c.in;
        s.OnMiniGameEnterLuaChange();
        EXPECT_EQ(s.MiniGameEnterLua, c.out) << c.in;
        s.MiniGameEnterNative = c.in;
        s.OnMiniGameEnterNativeChange();
        EXPECT_EQ(s.MiniGameEnterNative, c.out) << c.in;
    }
}

TEST(BaseMiniConfig, ReadFromItsJsonForm) {
    // This test does not use the fixture class, so it starts its own engine before registering the
    // types that the JSON names.
    engine::testing::EngineFixture engine;
    RegisterKitTypes();
    // The second record leaves out UseLuaOpen and must end up with the default of true, while the
    // first sets it to false explicitly.
    std::string json =
        R"({"type":"BaseMiniConfig","fields":{"miniGameConfigs":[)"
        R"({"MiniGameName":"Chase","UseLuaOpen":false,"MiniGameEnterNative":"TrammocEnter"},)"
        R"({"MiniGameName":"Draw","MiniGameEnterLua":"drell_draw"}]}})";
    // The reader is given the string's bytes as a pointer and a length, so json has to outlive the
    // call.
    auto asset = assets::DataAssets::FromJson(
        {reinterpret_cast<const std::uint8_t*>(json.data()), json.size()}, "MiniConfig");
    // The loader returns a general asset, and the cast proves that the "type" entry chose the
    // class. config is a borrowed pointer, valid while asset is held.
    auto* config = dynamic_cast<BaseMiniConfig*>(asset.get());
    ASSERT_NE(config, nullptr);
    // This has to stop the test on a mismatch, because the lines below index both entries.
    ASSERT_EQ(config->miniGameConfigs.size(), 2u);
    EXPECT_FALSE(config->miniGameConfigs[0].UseLuaOpen);
    EXPECT_EQ(config->miniGameConfigs[0].MiniGameEnterNative, "TrammocEnter");
    EXPECT_TRUE(config->miniGameConfigs[1].UseLuaOpen);
    EXPECT_EQ(config->miniGameConfigs[1].MiniGameEnterLua, "drell_draw");
}

}  // namespace
}  // namespace Drell::MiniGameBase
