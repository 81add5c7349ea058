// The root registry and its initialisation gate, over both framework copies: registration and
// lookup, the gate, the class-wide manager accessor, reopening a game in one process, and the
// points where the copies differ.
#include <render/camera.h>

#include "framework_fixture.h"

namespace tamskg_test {
namespace {

using namespace CasualGame::TamskGShared;

template <class Copy>
class TamskGame : public FrameworkTest<Copy> {};
TYPED_TEST_SUITE(TamskGame, Copies);

TYPED_TEST(TamskGame, RegistersManagersByShortNameAndKeepsTheFirst) {
    using Game = typename TestFixture::Game;
    Game* root = this->OpenRoot();
    engine::LogCapture log;

    auto* made = Game::template AddMgr<PlainMgr<TypeParam>>();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Owner().Name(), "1:PlainMgr");
    EXPECT_EQ(made->Owner().ParentPtr(), &root->Owner());
    EXPECT_EQ(made->awakes, 1);
    EXPECT_EQ(Game::template AddMgr<PlainMgr<TypeParam>>(), made);
    EXPECT_EQ(Game::template GetMgr<PlainMgr<TypeParam>>(), made);
    EXPECT_EQ(Game::GetMgrByName("PlainMgr"), made);
    EXPECT_EQ(root->mgrNameList, std::vector<std::string>{"PlainMgr"});

    // Registering another manager under the taken key keeps the first one, with a warning.
    engine::ObjectHandle other = engine::SceneObject::Create("Other");
    auto* second = other->template AddComponent<PlainMgr<TypeParam>>().Get();
    EXPECT_EQ(Game::AddMgr(second), made);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "mgr exist : Tests."));
    EXPECT_EQ(other->Name(), "Other");

    // Removing: an unregistered class answers false; a registered one loses its object at the
    // end of the frame.
    EXPECT_FALSE(Game::template RemoveMgr<LoadingMgr<TypeParam>>());
    engine::ObjectHandle made_object = made->OwnerHandle();
    EXPECT_TRUE(Game::template RemoveMgr<PlainMgr<TypeParam>>());
    EXPECT_TRUE(root->mgrNameList.empty());
    engine::Engine::RunFrame();
    EXPECT_TRUE(made_object.IsNone());
}

TYPED_TEST(TamskGame, DebugLogsAndExistingManagers) {
    using Game = typename TestFixture::Game;
    Game* root = this->OpenRoot();
    root->debugMgr = true;
    engine::LogCapture log;
    engine::ObjectHandle object = engine::SceneObject::Create("Keeps its name");
    auto* mgr = object->template AddComponent<PlainMgr<TypeParam>>().Get();
    Game::AddMgr(engine::TypeRegistry::Of<PlainMgr<TypeParam>>(), mgr);
    Game::AddMgr(engine::TypeRegistry::Of<PlainMgr<TypeParam>>(), mgr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "add mgr : Tests."));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "mgr exist : Tests."));
    EXPECT_EQ(object->Name(), "Keeps its name");
    EXPECT_EQ(root->mgrNameList.size(), 1u);
}

TYPED_TEST(TamskGame, ManagerOfAnotherClassUnderTheKeyIsATypeError) {
    using Game = typename TestFixture::Game;
    this->OpenRoot();
    auto* a = Game::template AddMgr<TwinA<TypeParam>>();
    ASSERT_NE(a, nullptr);
    try {
        Game::template GetMgr<TwinB<TypeParam>>();
        FAIL() << "no type error";
    } catch (const TamskTypeError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("Twin"), std::string::npos) << what;
        EXPECT_NE(what.find(".A.Twin"), std::string::npos) << what;
        EXPECT_NE(what.find(".B.Twin"), std::string::npos) << what;
    }
}

TYPED_TEST(TamskGame, LookupWithoutRootAndOfDestroyedManagers) {
    using Game = typename TestFixture::Game;
    EXPECT_EQ(Game::template GetMgr<PlainMgr<TypeParam>>(), nullptr);
    EXPECT_EQ(Game::GetMgrByName("PlainMgr"), nullptr);
    this->OpenRoot();
    auto* mgr = Game::template AddMgr<PlainMgr<TypeParam>>();
    engine::DestroyImmediate(mgr->OwnerHandle());
    // Destroyed managers stay registered and read as none.
    EXPECT_EQ(Game::template GetMgr<PlainMgr<TypeParam>>(), nullptr);
    EXPECT_TRUE(Game::template RemoveMgr<PlainMgr<TypeParam>>());
}

TYPED_TEST(TamskGame, GateOpensOnceWhenEveryParticipantIsReady) {
    using Game = typename TestFixture::Game;
    this->OpenRoot();
    EXPECT_TRUE(Game::IsAllAysncInited());  // an empty table

    // Ready before registration: enters the table as ready.
    engine::ObjectHandle early = engine::SceneObject::Create("early");
    auto* ready = early->template AddComponent<LoadingMgr<TypeParam>>().Get();
    ready->SetAysncInitBool(true);
    Game::AddMgr(ready);
    EXPECT_TRUE(Game::IsAllAysncInited());

    // Removed and registered again later as pending: the table waits for it.
    Game::template RemoveMgr<LoadingMgr<TypeParam>>();
    engine::ObjectHandle late = engine::SceneObject::Create("late");
    auto* pending = late->template AddComponent<LoadingMgr<TypeParam>>().Get();
    Game::AddMgr(pending);
    EXPECT_FALSE(Game::IsAllAysncInited());
    // The plain setter only stores the flag.
    pending->isAsyncInited(true);
    EXPECT_FALSE(Game::IsAllAysncInited());

    std::vector<std::string> order;
    Game::RegisterOnAsyncInited([&] {
        order.push_back("first");
        // Registered while the gate opens: runs at once.
        Game::RegisterOnAsyncInited([&] { order.push_back("nested"); });
    });
    Game::RegisterOnAsyncInited([&] { order.push_back("second"); });
    pending->SetAysncInitBool(true);
    EXPECT_TRUE(Game::IsAllAysncInited());
    EXPECT_FALSE(Game::IsInited());
    Game::SetInited();
    Game::SetInited();
    EXPECT_TRUE(Game::IsInited());
    EXPECT_EQ(order, (std::vector<std::string>{"first", "nested", "second"}));
    Game::RegisterOnAsyncInited([&] { order.push_back("after"); });
    EXPECT_EQ(order.back(), "after");
    EXPECT_EQ(order.size(), 4u);
}

TYPED_TEST(TamskGame, ManagerCallbacksWaitForItsReadyFlag) {
    using Game = typename TestFixture::Game;
    this->OpenRoot();
    int plain_runs = 0, loading_runs = 0, async_runs = 0;
    auto* plain = Game::template AddMgr<PlainMgr<TypeParam>>();
    plain->RegisterOnAsyncInited([&] { ++plain_runs; });  // outside the gate: at once
    EXPECT_EQ(plain_runs, 1);

    auto* loading = Game::template AddMgr<LoadingMgr<TypeParam>>();
    loading->RegisterOnAsyncInited([&] { ++loading_runs; });
    EXPECT_EQ(loading_runs, 0);
    loading->SetAysncInitBool(true);
    loading->SetAysncInitBool(true);
    EXPECT_EQ(loading_runs, 1);

    engine::ObjectHandle object = engine::SceneObject::Create("async");
    auto* async = object->template AddComponent<TamskMonoAsyncT<TypeParam>>().Get();
    async->RegisterOnAsyncInited([&] { ++async_runs; });
    EXPECT_EQ(async_runs, 0);
    async->SetAysncInitBool(true);
    async->RegisterOnAsyncInited([&] { ++async_runs; });
    EXPECT_EQ(async_runs, 2);
}

TYPED_TEST(TamskGame, ClassAccessorFindsCreatesAndStopsAfterDestruction) {
    using Mgr = PlainMgr<TypeParam>;
    this->OpenRoot();
    // None in the scenes: made on an object kept across loads.
    Mgr* made = Mgr::_Instance();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(
        made->Owner().Name(),
        "(singleton) Tests." + std::string(TestFixture::kLuaHost ? "Lua" : "Alone") + ".PlainMgr");
    EXPECT_EQ(made->Owner().GetScene(), &engine::Scenes::KeepAcrossLoadsScene());
    EXPECT_EQ(Mgr::_Instance(), made);

    engine::DestroyImmediate(made->OwnerHandle());
    EXPECT_EQ(Mgr::_Instance(), nullptr);  // the class counts as quitting
    EXPECT_EQ(Mgr::_Instance(), nullptr);

    // A new manager of the class (a game opened again) makes the accessor work again; the
    // Lua-host copy looks for it under the root.
    engine::ObjectHandle again = engine::SceneObject::Create("again");
    if (TestFixture::kLuaHost) again->SetParent(TestFixture::Game::Instance()->OwnerHandle());
    Mgr* fresh = again->template AddComponent<Mgr>().Get();
    EXPECT_EQ(Mgr::_Instance(), fresh);
}

TYPED_TEST(TamskGame, GameOpenedAgainWaitsForItsOwnEntry) {
    using Game = typename TestFixture::Game;
    // A first game runs and ends.
    Game* first = this->OpenRoot("First");
    Game::template AddMgr<typename TestFixture::Bus>();
    Game::SetInited();
    ASSERT_TRUE(Game::IsInited());
    engine::DestroyImmediate(first->OwnerHandle());
    EXPECT_FALSE(Game::IsInited());

    // A second one ends before its gate opened: what it queued is dropped.
    this->OpenRoot("Second");
    int stale = 0;
    Game::RegisterOnAsyncInited([&] { ++stale; });
    engine::DestroyImmediate(Game::Instance()->OwnerHandle());

    Game* third = this->OpenRoot("Third");
    third->_applicationIsQuitting = false;
    EXPECT_FALSE(Game::ApplicationIsQuitting());
    int ran = 0;
    Game::RegisterOnAsyncInited([&] { ++ran; });
    EXPECT_EQ(ran, 0);  // waits for this game's own gate
    auto* bus = Game::template AddMgr<typename TestFixture::Bus>();
    EXPECT_EQ(bus->Owner().Name(), "1:DelegateMgr");
    Game::SetInited();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(stale, 0);
}

// Each row: what one copy does and the other does not.
TYPED_TEST(TamskGame, CopyDifferences) {
    using Game = typename TestFixture::Game;
    constexpr bool lua = TestFixture::kLuaHost;
    engine::LogCapture log;
    Game* root = this->OpenRoot();

    // SetInited logs only in the Lua-host copy.
    Game::SetInited();
    EXPECT_EQ(log.Contains(engine::LogLevel::Info, "mgr inited"), lua);

    // Unregistered managers: Lua-host copy looks under the root only, the stand-alone copy in
    // every loaded scene (inactive objects included).
    engine::ObjectHandle outside = engine::SceneObject::Create("outside");
    outside->template AddComponent<PlainMgr<TypeParam>>();
    outside->SetActive(false);
    EXPECT_EQ(Game::template GetMgr<PlainMgr<TypeParam>>() != nullptr, !lua);
    engine::ObjectHandle inside = engine::SceneObject::Create("inside");
    inside->SetParent(root->OwnerHandle());
    auto* under_root = inside->template AddComponent<LoadingMgr<TypeParam>>().Get();
    EXPECT_EQ(Game::template GetMgr<LoadingMgr<TypeParam>>(), under_root);

    // Per-frame hooks run only in the stand-alone copy.
    if constexpr (!lua) {
        int updates = 0;
        root->onUpdate = [&] { ++updates; };
        engine::Engine::RunFrames(2);
        EXPECT_EQ(updates, 2);
        root->running = true;
        EXPECT_TRUE(Game::Running());
    }

    // Quitting: only the Lua-host root closes its gate.
    log.Clear();
    engine::Application::Quit();
    engine::Engine::Shutdown();
    EXPECT_EQ(log.Contains(engine::LogLevel::Info, "Tamsk Game OnApplicationQuit"), lua);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "Tamsk Game Destroyed"));
}

TYPED_TEST(TamskGame, DestroyedRootStates) {
    using Game = typename TestFixture::Game;
    Game* root = this->OpenRoot();
    root->levelIndex = 3;
    Game::SetInited();
    engine::DestroyImmediate(root->OwnerHandle());
    EXPECT_FALSE(Game::IsInited());
    EXPECT_EQ(Game::Instance(), nullptr);
    EXPECT_FALSE(Game::ApplicationIsQuitting());  // no root any more
}

TYPED_TEST(TamskGame, MainCameraIsTakenOnceAndPlayModeListIsEditable) {
    using Game = typename TestFixture::Game;
    render::Camera::RegisterType();
    Game* root = this->OpenRoot();
    engine::ObjectHandle cam_object = engine::SceneObject::Create("Main Camera");
    cam_object->SetTag("MainCamera");
    auto* cam = cam_object->template AddComponent<render::Camera>().Get();
    EXPECT_EQ(root->mainCam(), cam);
    engine::DestroyImmediate(cam_object);
    engine::ObjectHandle other = engine::SceneObject::Create("Other Camera");
    other->SetTag("MainCamera");
    other->template AddComponent<render::Camera>();
    EXPECT_EQ(root->mainCam(), nullptr);  // kept, not looked up again

    typename Game::PlayModeCallback cb = [](TamskPlayModeStateChange) {};
    Game::AddPlayModeStateChange(cb);
    Game::AddPlayModeStateChange([](TamskPlayModeStateChange) {});
    Game::RemovePlayModeStateChange(cb);
    EXPECT_EQ(Game::PlayModeStateChangeCount(), 1u);
}

}  // namespace
}  // namespace tamskg_test
