// The generic pool (circular search, growth, release of foreign items) and the pool manager
// (warming from the reference asset, hand-out placement, destroyed instances, returning, status
// lines and the root's forwards), over both copies.
#include "framework_fixture.h"

namespace tamskg_test {
namespace {

using namespace CasualGame::TamskGShared;

template <class Copy>
class TamskObjectPool : public FrameworkTest<Copy> {};
TYPED_TEST_SUITE(TamskObjectPool, Copies);

TYPED_TEST(TamskObjectPool, CircularSearchGrowthAndForeignItems) {
    int made = 0;
    TamskObjectPoolT<TypeParam, int> pool([&] { return ++made; }, 2);
    EXPECT_EQ(pool.Count(), 2);
    EXPECT_EQ(pool.GetItem(), 2);  // the probe advances first
    EXPECT_EQ(pool.GetItem(), 1);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(pool.GetItem(), 3);  // all used: one more container
    EXPECT_EQ(pool.Count(), 3);
    EXPECT_EQ(pool.CountUsedItems(), 3);
    pool.ReleaseItem(1);
    EXPECT_EQ(pool.CountUsedItems(), 2);
    EXPECT_EQ(pool.GetItem(), 1);

    engine::LogCapture log;
    pool.ReleaseItem(42);
    pool.ReleaseItem(std::any(std::string("not an int")));
    EXPECT_EQ(log.Contains(engine::LogLevel::Warning,
                           "This object pool does not contain the item provided: "),
              !kIsLuaHost<TypeParam>);
    pool.ReleaseItem(2);
    log.Clear();
    pool.Dispose();  // every container ends free; the free one (2) is reported again
    EXPECT_EQ(pool.CountUsedItems(), 0);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), kIsLuaHost<TypeParam> ? 0u : 1u);
}

template <class Copy>
class TamskPoolMgr : public FrameworkTest<Copy> {
protected:
    using Mgr = TamskPoolMgrT<Copy>;
    using Refer = PoolReferT<Copy>;

    void SetUp() override {
        this->OpenRoot();
        ball = engine::SceneObject::Create("Ball");
        engine::SceneObject::Create("child")->SetParent(ball);
        cube = engine::SceneObject::Create("Cube");
        holder = engine::SceneObject::Create("Pools");
        parked = engine::SceneObject::Create("Parked");
    }
    // A manager whose asset lists Ball twice and Cube once.
    Mgr* NewMgr(bool log_status = false, bool with_root = true) {
        auto refer = std::make_shared<Refer>();
        if constexpr (kIsLuaHost<Copy>)
            refer->data = {{"Ball", ball.Get()}, {"Ball", ball.Get()}, {"Cube", cube.Get()}};
        else
            refer->list = {ball.Get(), ball.Get(), cube.Get()};
        engine::ObjectHandle object = engine::SceneObject::Create("mgr");
        object->SetActive(false);
        Mgr* mgr = object->template AddComponent<Mgr>().Get();
        mgr->poolRefer = refer;
        mgr->logStatus = log_status;
        if (with_root) mgr->root = holder;
        mgr->poolDefaultParent = parked;
        object->SetActive(true);
        return mgr;
    }
    static engine::SceneObject* ObjectOf(const typename Mgr::Item& item) {
        return detail::PoolItemObject(item);
    }

    engine::ObjectHandle ball, cube, holder, parked;
};
TYPED_TEST_SUITE(TamskPoolMgr, Copies);

TYPED_TEST(TamskPoolMgr, WarmsTwoPerTemplateAndReportsReady) {
    auto* mgr = this->NewMgr();
    EXPECT_TRUE(mgr->isAsyncInited());
    ASSERT_EQ(mgr->prefabLookup.size(), 2u);  // Ball once
    EXPECT_EQ(mgr->prefabLookup.at("Ball")->Count(), 2);
    EXPECT_EQ(mgr->poolOjectList.size(), 3u);
    EXPECT_EQ(this->holder->ChildCount(), 4u);  // clones under root, inactive
    EXPECT_FALSE(this->holder->GetChild(0)->ActiveSelf());
}

TYPED_TEST(TamskPoolMgr, HandOutPlacementDestroyedInstancesAndReturn) {
    auto* mgr = this->NewMgr();
    engine::ObjectHandle parent = engine::SceneObject::Create("Parent");
    auto first = mgr->spawnObject("Ball", engine::Vector3{1, 2, 3}, engine::Quaternion{}, parent);
    engine::SceneObject* o1 = this->ObjectOf(first);
    ASSERT_NE(o1, nullptr);
    EXPECT_TRUE(o1->ActiveSelf());
    EXPECT_EQ(o1->ParentPtr(), parent.Get());
    EXPECT_FLOAT_EQ(o1->GetTransform().Position().y, 2);
    auto second = mgr->spawnObject("Ball");
    EXPECT_EQ(this->ObjectOf(second)->ParentPtr(), this->holder.Get());  // default: root
    EXPECT_EQ(mgr->prefabLookup.at("Ball")->Count(), 2);

    // Destroyed on return: the next hand-out skips it and the pool grows.
    engine::ObjectHandle destroyed = o1->Self();
    mgr->releaseObject(first, false);
    engine::Engine::RunFrame();
    EXPECT_TRUE(destroyed.IsNone());
    auto third = mgr->spawnObject("Ball");
    ASSERT_NE(this->ObjectOf(third), nullptr);
    EXPECT_EQ(mgr->prefabLookup.at("Ball")->Count(), 3);

    // Returned to the pool: under poolDefaultParent, still active until handed out again.
    engine::SceneObject* o2 = this->ObjectOf(second);
    mgr->releaseObject(second, true);
    EXPECT_EQ(o2->ParentPtr(), this->parked.Get());
    EXPECT_TRUE(o2->ActiveSelf());
    // The third instance and the skipped destroyed one stay used.
    EXPECT_EQ(mgr->prefabLookup.at("Ball")->CountUsedItems(), 2);

    engine::LogCapture log;
    EXPECT_EQ(this->ObjectOf(mgr->spawnObject("Nope")), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no pool : Nope"));

    // An instance no pool handed out is destroyed.
    engine::ObjectHandle stray = engine::SceneObject::Create("Stray");
    mgr->releaseObject(typename TestFixture::Mgr::Item(stray), true);
    engine::Engine::RunFrame();
    EXPECT_TRUE(stray.IsNone());
    EXPECT_EQ(log.Contains(engine::LogLevel::Warning, "No pool contains the object: Stray"),
              !kIsLuaHost<TypeParam>);
}

TYPED_TEST(TamskPoolMgr, StatusLinesOncePerChangedFrameAndRootForwards) {
    using Game = typename TestFixture::Game;
    auto* mgr = this->NewMgr(true, false);
    Game::AddMgr(mgr);
    engine::LogCapture log;
    engine::Engine::RunFrame();
    EXPECT_EQ(log.Count(engine::LogLevel::Info), 2u);  // one line per pool
    EXPECT_TRUE(log.Contains("Object Pool for Prefab: Ball In Use: 0 Total 2"));
    log.Clear();
    engine::Engine::RunFrame();
    EXPECT_EQ(log.Count(engine::LogLevel::Info), 0u);

    auto item = Game::PoolObject("Cube");
    ASSERT_NE(this->ObjectOf(item), nullptr);
    EXPECT_EQ(this->ObjectOf(item)->ParentPtr(), nullptr);  // no root: the scene top
    engine::Engine::RunFrame();
    EXPECT_TRUE(log.Contains("Object Pool for Prefab: Cube In Use: 1 Total 2"));
    Game::ReturnObject(item, true);
    EXPECT_EQ(mgr->prefabLookup.at("Cube")->CountUsedItems(), 0);
    Game::WarmPool("Extra", EngineRef(this->cube.Get()), 1);
    EXPECT_EQ(mgr->prefabLookup.at("Extra")->Count(), 1);

    // Quitting: warming and returning do nothing.
    Game::Instance()->_applicationIsQuitting = true;
    Game::WarmPool("Late", EngineRef(this->cube.Get()), 1);
    EXPECT_EQ(mgr->prefabLookup.count("Late"), 0u);
    if constexpr (kIsLuaHost<TypeParam>) {
        Game::Instance()->_applicationIsQuitting = false;
        engine::ObjectHandle typed_parent = engine::SceneObject::Create("tp");
        Listener<TypeParam>* l =
            Game::template PoolObject<Listener<TypeParam>>("Cube", typed_parent);
        EXPECT_EQ(l, nullptr);  // the cube has no such component
    }
}

}  // namespace
}  // namespace tamskg_test
