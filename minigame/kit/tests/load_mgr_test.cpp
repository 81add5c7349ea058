// LoadMgr and LuaContainer: conversions of loaded assets, container forwarding, component lookups.
#include <gtest/gtest.h>

#include "assets/asset.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "kit/load_mgr.h"
#include "kit/lua_container.h"

namespace {

using namespace Drell::MiniGameBase;

// Checks how LoadMgr converts what a loader delivers, and how a LuaContainer on a scene object
// passes engine callbacks to a bound ILuaSceneObject. The fixture installs a loader that looks
// paths up in its own map and answers at once, with null for an unknown path, so results can be
// compared right after each call. That lambda captures this, so the destructor resets LoadMgr
// while the map still exists. The later tests use SceneObjectComs to find or add components on an
// object or at a child path.
class LoadMgrTest : public ::testing::Test {
protected:
    LoadMgrTest() {
        LoadMgr::Instance().Create([this](const std::string& path, Drell::GameLoadDone done) {
            auto it = assets.find(path);
            done(it == assets.end() ? nullptr : it->second);
        });
        assets["text"] = std::make_shared<assets::TextAsset>(
            "text", std::vector<std::uint8_t>{0xe4, 0xb8, 0xad, 'a'});
    }
    ~LoadMgrTest() override { LoadMgr::Reset(); }
    engine::testing::EngineFixture engine_;
    std::map<std::string, std::shared_ptr<engine::AssetObject>> assets;
};

TEST_F(LoadMgrTest, LoadedObjectsAreConvertedForTheCaller) {
    std::string text = "unset";
    LoadMgr::Instance().LoadText("text", [&](std::string t) { text = std::move(t); });
    // The expected literal is in two parts because a hex escape takes as many hex digits as follow
    // it: written together, the letter a would become part of \xad.
    EXPECT_EQ(text,
              "\xe4\xb8\xad"
              "a");
    bool called = false;
    LoadMgr::Instance().LoadTexture2D("text", [&](std::shared_ptr<assets::Texture> t) {
        called = true;
        EXPECT_EQ(t, nullptr);  // not a texture
    });
    EXPECT_TRUE(called);
    // Starts as a live object, so an empty handle afterwards proves that the callback ran; a
    // default handle would pass even without a call.
    engine::ObjectHandle copy = engine::SceneObject::Create("sentinel");
    LoadMgr::Instance().LoadPrefab("missing", [&](engine::ObjectHandle o) { copy = o; });
    EXPECT_TRUE(copy.IsNone());
    std::shared_ptr<engine::AssetObject> raw;
    LoadMgr::Instance().LoadAsset("text", [&](std::shared_ptr<engine::AssetObject> a) { raw = a; });
    EXPECT_EQ(raw, assets["text"]);
}

// Records the order of the forwarded calls. FixedUpdate records nothing, so the expected list does
// not depend on how many fixed steps a frame holds.
struct Recorder : ILuaSceneObject {
    std::vector<std::string> calls;
    void OnEnable() override { calls.push_back("OnEnable"); }
    void OnDisable() override { calls.push_back("OnDisable"); }
    void Update() override { calls.push_back("Update"); }
    void FixedUpdate() override {}
    void LateUpdate() override { calls.push_back("LateUpdate"); }
    void OnDestroy() override {
        calls.push_back("OnDestroy");
        // Thrown after the call is recorded. The test expects no Exception entry in the log, so
        // the container has to swallow this and still unbind.
        throw std::runtime_error("dropped");
    }
};

TEST_F(LoadMgrTest, LuaContainerForwardsToTheBoundObjectAndUnbindsOnDestroy) {
    LuaContainer::RegisterType();
    auto go = engine::SceneObject::Create("go");
    auto c = SceneObjectComs::AddOrGetLuaContainer(go);
    EXPECT_EQ(SceneObjectComs::AddOrGetLuaContainer(go), c);
    EXPECT_EQ(SceneObjectComs::GetLuaContainer(go), c);
    auto rec = std::make_shared<Recorder>();
    c->BindLuaSceneObject(rec);  // already enabled: no OnEnable now
    engine::Engine::RunFrame();
    engine::LogCapture log;
    engine::DestroyImmediate(go);
    EXPECT_EQ(rec->calls,
              (std::vector<std::string>{"Update", "LateUpdate", "OnDisable", "OnDestroy"}));
    EXPECT_EQ(log.Count(engine::LogLevel::Exception), 0u);
    // The local rec is the one owner left, so the container gave up its reference although
    // OnDestroy threw.
    EXPECT_EQ(rec.use_count(), 1);  // unbound
}

TEST_F(LoadMgrTest, RegisterComAtAPath) {
    LuaContainer::RegisterType();
    auto root = engine::SceneObject::Create("root");
    auto child = engine::SceneObject::Create("child");
    child->SetParent(root);
    engine::LogCapture log;
    const std::string type = "Drell.MiniGameBase.LuaContainer";
    // The child exists but has no such component: the result is empty and nothing is logged. A
    // path that leads nowhere, as below, logs an error as well.
    EXPECT_TRUE(SceneObjectComs::RegisterCom(root, type, "child").IsNone());
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_TRUE(SceneObjectComs::RegisterCom(root, type, "nope").IsNone());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Type Not Find" + type + "  path:nope"));
    auto added = SceneObjectComs::AddCom(root, type, "child");
    EXPECT_EQ(SceneObjectComs::RegisterCom(root, type, "child"), added);
    EXPECT_TRUE(SceneObjectComs::AddCom(root, type, "nope").IsNone());
    // Without a path the lookup is on root itself, so the container on its child does not count.
    EXPECT_TRUE(SceneObjectComs::RegisterCom(root, type).IsNone());
}

}  // namespace
