// MonoSingleton and Singleton: creation outside and inside play, paths (inherited, with empty
// names), stray destruction, quitting, an engine restart, re-entrant creation and unit-test
// teardown.
#include <engine/scene.h>
#include <engine/scene_object.h>
#include <engine/testing/engine_fixture.h>
#include <kit/kit_state.h>
#include <kit/mono_singleton.h>
#include <kit/singleton.h>

#include <gtest/gtest.h>

#include <memory>

namespace Drell::MiniGameBase {
namespace {

// Checks how MonoSingleton and Singleton create, find, dispose and recreate their single instance.
// Instance returns the remembered object, else one found in the scenes, else builds one at the
// type's path or at a root named after the type; without a running engine or after a quit it gives
// null. The small types count their hook calls, so a second initialisation would show, and one of
// them lets a test trigger a quit by hand. What the singletons remember is static, so the fixture
// ends with ResetKitState.
struct Plain : MonoSingleton<Plain> {
    int inits = 0, disposes = 0;
    void OnSingletonInit() override { ++inits; }
    void OnDispose() override { ++disposes; }
    void SimulateQuit() { OnApplicationQuit(); }
};

// A base that carries the path for the singletons derived from it.
template <class T>
struct PlacedBase : MonoSingleton<T> {
    // A static member is inherited, so Placed and PlacedChild both find this path through their
    // own type, and both lead to the same scene object.
    static inline const MonoSingletonPathAttribute MonoSingletonPath{"Managers/Kit/Placed"};
};
struct Placed : PlacedBase<Placed> {};
struct PlacedChild : PlacedBase<PlacedChild> {};

struct Reentrant : MonoSingleton<Reentrant> {
    // Static, so it counts over all objects of the type and would show a second one; the test has
    // to set it to 0 first.
    static inline int inits = 0;
    Reentrant* seen = nullptr;
    void OnSingletonInit() override { ++inits; }

protected:
    // Asks for the instance while its creation is still under way. The object must already be
    // known by then, or this call would start a second creation.
    void OnCreated() override { seen = Instance(); }
};

struct Counter : Singleton<Counter> {
    int inits = 0;
    void OnSingletonInit() override { ++inits; }
};

class MonoSingletonTest : public ::testing::Test {
protected:
    ~MonoSingletonTest() override {
        // The engine goes first, so what its shutdown does to the singletons is over before
        // ResetKitState clears the static state.
        engine_.reset();
        ResetKitState();
    }
    std::unique_ptr<engine::testing::EngineFixture> engine_ =
        std::make_unique<engine::testing::EngineFixture>();
};

// A plain TEST, because the fixture would start an engine.
TEST(MonoSingletonOutsidePlay, NoEngineGivesNone) {
    EXPECT_EQ(Plain::Instance(), nullptr);
    ResetKitState();
}

TEST_F(MonoSingletonTest, CreatedOnceAtARootNamedAfterTheTypeAndKept) {
    Plain* p = Plain::Instance();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Plain::Instance(), p);
    EXPECT_EQ(p->inits, 1);
    EXPECT_EQ(p->Owner().Name(), "Plain");
    EXPECT_EQ(p->Owner().GetScene(), &engine::Scenes::KeepAcrossLoadsScene());
}

TEST_F(MonoSingletonTest, FoundInTheSceneBeforeBuilding) {
    auto o = engine::SceneObject::Create("Holder");
    auto existing = o->AddComponent<Plain>();
    EXPECT_EQ(Plain::Instance(), existing.Get());
    // An object found this way stays in its scene; those that Instance builds itself go to the
    // scene kept across loads.
    EXPECT_EQ(existing->Owner().GetScene(), &engine::Scenes::ActiveScene());
}

TEST_F(MonoSingletonTest, PathAttributeIsInherited) {
    Placed* p = Placed::Instance();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Owner().Name(), "Placed");
    EXPECT_EQ(p->Owner().ParentPtr()->Name(), "Kit");
    EXPECT_EQ(p->Owner().Root().Name(), "Managers");
    PlacedChild* c = PlacedChild::Instance();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(&c->Owner(), &p->Owner());  // the same path, so the same object
    EXPECT_EQ(p->Owner().GetScene(), &engine::Scenes::KeepAcrossLoadsScene());
}

TEST_F(MonoSingletonTest, EmptyNamesInAPathAreKept) {
    // With true as second argument, names not found are built; with false the path is just looked
    // up. "A//C" splits into A, an empty name and C, so a nameless object sits between the two.
    auto found = MonoSingletonCreator::FindSceneObject("A//C", true, false);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Name(), "C");
    EXPECT_EQ(found->ParentPtr()->Name(), "");
    EXPECT_EQ(found->Root().Name(), "A");
    // A path that is empty as a whole gives nothing, even with building switched on.
    EXPECT_FALSE(MonoSingletonCreator::FindSceneObject("", true, false));
    EXPECT_FALSE(MonoSingletonCreator::FindSceneObject("Missing/Path", false, false));
    EXPECT_EQ(MonoSingletonCreator::FindSceneObject("A//C", false, false), found);
}

TEST_F(MonoSingletonTest, StrayDestructionClearsTheInstance) {
    Plain* real = Plain::Instance();
    auto stray = engine::SceneObject::Create("Stray")->AddComponent<Plain>();
    engine::DestroyImmediate(engine::ComponentHandle(stray));
    // Cleared although the real one lives; the next Instance finds it in the scenes again.
    Plain* again = Plain::Instance();
    EXPECT_EQ(again, real);
    // Finding the object again does not initialise it a second time.
    EXPECT_EQ(real->inits, 1);
}

TEST_F(MonoSingletonTest, DisposeDestroysAtTheEndOfTheFrame) {
    Plain* p = Plain::Instance();
    engine::Handle<Plain> h(p);
    Plain::Dispose();
    // OnDispose runs at once while the object lives on until the frame ends, so p can still be
    // read here. After RunFrame the handle is empty.
    EXPECT_EQ(p->disposes, 1);
    EXPECT_TRUE(h);
    engine::Engine::RunFrame();
    EXPECT_FALSE(h);
    ASSERT_NE(Plain::Instance(), nullptr);
    EXPECT_EQ(Plain::Instance()->disposes, 0);  // a new instance
}

TEST_F(MonoSingletonTest, NoInstanceAfterQuitUntilTheEngineStartsAgain) {
    Plain* p = Plain::Instance();
    p->SimulateQuit();
    EXPECT_EQ(p->disposes, 1);
    EXPECT_TRUE(Plain::IsApplicationQuit());
    engine::Engine::RunFrame();
    // The engine is still running, but the quit flag keeps Instance from building a new object
    // until Restart clears it.
    EXPECT_EQ(Plain::Instance(), nullptr);
    engine_->Restart();
    EXPECT_FALSE(Plain::IsApplicationQuit());
    EXPECT_NE(Plain::Instance(), nullptr);
}

TEST_F(MonoSingletonTest, EngineShutdownQuitsAndRestartCreatesAgain) {
    Plain::Instance();
    engine_->Restart();
    Plain* fresh = Plain::Instance();
    ASSERT_NE(fresh, nullptr);
    // inits belongs to the object, so 1 means that the object made after the restart was
    // initialised once.
    EXPECT_EQ(fresh->inits, 1);
}

TEST_F(MonoSingletonTest, ReentrantCreationInitialisesOnce) {
    Reentrant::inits = 0;
    Reentrant* r = Reentrant::Instance();
    ASSERT_NE(r, nullptr);
    // The inner call got the object that was being created, not null and not a second one.
    EXPECT_EQ(r->seen, r);
    EXPECT_EQ(Reentrant::inits, 1);
    EXPECT_EQ(engine::FindComponents<Reentrant>().size(), 1u);
}

TEST_F(MonoSingletonTest, UnitTestModeTearsDownTheWholeChain) {
    MonoSingletonCreator::IsUnitTestMode(true);
    Placed* p = Placed::Instance();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Owner().GetScene(), &engine::Scenes::ActiveScene());  // not kept across loads
    // In unit-test mode this removes Placed and its parents Kit and Managers at once, so the
    // lookups below need no frame in between.
    Placed::Dispose();
    EXPECT_FALSE(engine::SceneObject::Find("Managers"));
    EXPECT_FALSE(engine::SceneObject::Find("Kit"));
    EXPECT_EQ(engine::FindComponents<Placed>().size(), 0u);
}

TEST_F(MonoSingletonTest, PlainSingleton) {
    Counter* c = Counter::Instance();
    EXPECT_EQ(Counter::Instance(), c);
    EXPECT_EQ(c->inits, 1);
    Counter::Dispose();
    Counter* d = Counter::Instance();
    EXPECT_EQ(d->inits, 1);
    Counter::Dispose();
    // With no instance left, a second Dispose has to pass quietly.
    Counter::Dispose();
}

}  // namespace
}  // namespace Drell::MiniGameBase
