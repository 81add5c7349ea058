// Wall builders on splines: polyline segments, box walls around a polygon, curved walls and
// their closed state across rebuilds, and the editor operations on a builder's splines.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/transform.h"
#include "holvi/holvi_level_ball.h"
#include "holvi/holvi_level_csv.h"
#include "holvi/holvi_level_wall.h"
#include "holvi/level_builders.h"
#include "physics3d/collider.h"
#include "physics3d/physics.h"
#include "physics3d/rigidbody.h"
#include "render/mesh.h"
#include "tamskg/mono_func.h"

namespace {

using namespace CasualGame::Holvi;
using engine::Vector3;

// The second member of a point is set to straight up and the last two stay at their defaults, so
// the tests control positions alone. Input order is kept, which lets a segment or wall index be
// compared directly with an index into the source array.
std::vector<spline::SplinePoint> Points(const std::vector<Vector3>& at) {
    std::vector<spline::SplinePoint> out;
    for (Vector3 p : at) out.push_back({p, {0, 1, 0}, {}, {}});
    return out;
}

// The corners go round a 4 by 4 square in the XZ plane and the first one is not repeated at the
// end. An open polyline therefore has three segments, and closing it adds the fourth, from index 3
// back to index 0.
const std::vector<Vector3> kSquare = {{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2}};

// Each test declares a World before it creates any scene object, because the fixture member brings
// up the engine that those objects need. The static helpers keep no state of their own, but they
// still need a living World around them.
struct World {
    engine::testing::EngineFixture fixture{
        0.02, [](engine::EngineOptions& o) { o.fixed_delta_time = 0.02; }};

    // An inactive builder with one pair on a new spline object under it.
    engine::Handle<HolviLevelCSV> Builder(spline::SplineType type, const std::vector<Vector3>& at,
                                          bool closed, WallCollideType kind,
                                          bool isClosed = false) {
        auto object = engine::SceneObject::Create("Builder");
        // The object is switched off before the component is added, so the builder does not build
        // yet. A test can then change the pair or add children first and start the build with
        // SetActive(true).
        object->SetActive(false);
        auto builder = object->AddComponent<HolviLevelCSV>();
        builder->mesh = std::make_shared<render::Mesh>("unit");
        // Four vertices make one sloping quad: x and z run from 0 to 1 and y from -0.5 to 0.5. The
        // mesh is thus centred on zero in y but not in x, which matters for the channel offset
        // checked in the curved wall test.
        builder->mesh->vertices = {{0, -0.5f, 0}, {1, -0.5f, 0}, {0, 0.5f, 1}, {1, 0.5f, 1}};
        builder->mesh->SetTriangles({0, 2, 1, 1, 2, 3});
        builder->meshPrefab = WallTemplate();
        auto sc = NewSpline(type, at, closed);
        sc->Owner().SetParent(object, false);
        SplineComputerPair pair;
        pair.scaler = {0.3f, 1, 0.3f};
        pair.wallCollideType = kind;
        // The wish stored in the pair is separate from the state of the spline itself, which
        // NewSpline sets from `closed`. The curved wall test makes the two disagree on purpose.
        pair.isClosed = isClosed;
        pair.sc = sc;
        // The list receives a copy, so tests must read build results such as filters, renders and
        // sm from scpList[0], not from this local.
        builder->scpList.push_back(pair);
        return builder;
    }
    static engine::Handle<spline::SplineComputer> NewSpline(spline::SplineType type,
                                                            const std::vector<Vector3>& at,
                                                            bool closed) {
        auto sc = engine::SceneObject::Create("Spline")->AddComponent<spline::SplineComputer>();
        sc->type = type;
        sc->SetPoints(Points(at));
        // Closing comes after SetPoints because it works on the points the spline already holds.
        if (closed) sc->Close();
        return sc;
    }
    // The template is inactive and carries a filter, a renderer, a box collider and the wall
    // behaviour. Walls made from it must be switched on by the builder, and the invisible variant
    // has to end up without the renderer, the filter and the behaviour.
    static engine::Handle<HolviLevel_Wall> WallTemplate() {
        auto o = engine::SceneObject::Create("Wall");
        o->SetActive(false);
        o->AddComponent<render::MeshFilter>();
        o->AddComponent<render::MeshRenderer>();
        o->AddComponent<engine::BoxCollider>();
        return o->AddComponent<HolviLevel_Wall>();
    }
};

std::vector<engine::ObjectHandle> Children(const engine::SceneObject& o) {
    std::vector<engine::ObjectHandle> out;
    // Objects already marked for destruction stay in the child list until the frame ends. Skipping
    // them lets a test count the live result right after a rebuild, without running a frame.
    for (auto& c : o.Children())
        if (!c->IsDestroying()) out.push_back(c);
    return out;
}

TEST(HolviBuilders, PolylineWallsAreSegmentMeshesOnTheWallLayer) {
    World w;
    struct Case {
        bool closed;
        size_t segments;
    };
    // The same four points give three parts when open and four when closed, so the count alone
    // shows whether the closing segment was made.
    for (Case c : {Case{false, 3}, Case{true, 4}}) {
        SCOPED_TRACE(c.closed);
        auto builder =
            w.Builder(spline::SplineType::Linear, kSquare, c.closed, WallCollideType::Spline);
        engine::LogCapture log;
        builder->Owner().SetActive(true);  // builds on creation
        auto& pair = builder->scpList[0];
        auto& spline = pair.sc->Owner();
        EXPECT_TRUE(log.Contains("子物体数量 0"));  // no children yet: the notice, then made
        const auto parts = Children(spline);
        ASSERT_EQ(parts.size(), c.segments);
        ASSERT_EQ(pair.filters.size(), c.segments);
        // A polyline carries its colliders on the parts, one for each segment. A curved wall
        // instead has a single mesh collider on the spline object, so one found here would mean
        // the wrong branch was taken.
        EXPECT_FALSE(spline.GetComponent<engine::MeshCollider>());
        for (size_t i = 0; i < c.segments; ++i) {
            SCOPED_TRACE(i);
            auto& part = *parts[i];
            EXPECT_EQ(part.Name(), "part-" + std::to_string(i));
            EXPECT_EQ(part.Layer(), kWallLayer);
            EXPECT_TRUE(part.GetComponent<HolviLevel_Wall>());
            auto collider = part.GetComponent<engine::MeshCollider>();
            ASSERT_TRUE(collider);
            auto mesh = part.GetComponent<render::MeshFilter>()->sharedMesh;
            // Vertices and triangles are compared by value, so the collision shape must match the
            // visible one exactly, mitres included.
            EXPECT_EQ(collider->vertices, mesh->vertices);
            EXPECT_EQ(collider->triangles, mesh->Triangles());
            // The segment from point i to the next, mitred where a neighbour exists.
            const size_t n = kSquare.size();
            // An end without a neighbour stays empty. Open, segment 0 has no p1 and segment 2 has
            // no p4, since 2 + 2 is not below 4. Closed, segment 0 takes p1 from index (0 + 4 - 1)
            // % 4 = 3 and segment 3 takes p4 from index 5 % 4 = 1. Adding n before subtracting 1
            // keeps the unsigned index from wrapping.
            std::optional<Vector3> p1, p4;
            if (i > 0 || c.closed) p1 = kSquare[(i + n - 1) % n];
            if (i + 2 < n || c.closed) p4 = kSquare[(i + 2) % n];
            // The expected vertices come from GenerateTest itself, with the pair's 0.3 and 1 as
            // sizes. The comparison therefore checks which points and sizes reach a segment, not
            // the geometry of the mitre.
            auto expected = GenerateLinearMeshTest::GenerateTest(p1, kSquare[i],
                                                                 kSquare[(i + 1) % n], p4, 0.3f, 1);
            EXPECT_EQ(mesh->vertices, expected->vertices);
        }
        // A rebuild keeps one child per segment and no notice.
        log.Clear();
        builder->ReSync();
        EXPECT_EQ(Children(spline).size(), c.segments);
        EXPECT_FALSE(log.Contains("子物体数量"));
        // Destroying the builder at once keeps its objects out of the next case. The references
        // `pair` and `spline` must not be used after this.
        engine::DestroyImmediate(builder->OwnerHandle());
    }
}

TEST(HolviBuilders, PolylineWithSurplusChildrenDropsThemAtTheEndOfTheFrame) {
    World w;
    auto builder = w.Builder(spline::SplineType::Linear, kSquare, false, WallCollideType::Spline);
    auto& spline = builder->scpList[0].sc->Owner();
    // Five children against three segments leaves two too many. They are added while the builder
    // is still inactive, so the first build already finds them.
    for (int i = 0; i < 5; ++i) engine::SceneObject::Create("old")->SetParent(spline.Self(), false);
    builder->Owner().SetActive(true);
    engine::Engine::RunFrame();
    EXPECT_EQ(Children(spline).size(), 3u);
    // The raw list is checked as well as the filtered one: after the frame the surplus objects
    // must really be gone, not just marked.
    EXPECT_EQ(spline.Children().size(), 3u);
}

TEST(HolviBuilders, BallInsidePolylineWallsIsInside) {
    World w;
    auto builder = w.Builder(spline::SplineType::Linear, kSquare, true, WallCollideType::Spline);
    builder->Owner().SetActive(true);
    auto ball = engine::SceneObject::Create("Ball");
    // A kinematic body is not moved by gravity or contacts, so the ball stays exactly where the
    // test puts it while frames run.
    ball->AddComponent<engine::Rigidbody>()->isKinematic = true;
    ball->AddComponent<engine::SphereCollider>()->radius = 0.25f;
    ball->GetTransform().SetPosition({0.5f, 0.3f, 0.5f});
    auto b = ball->AddComponent<HolviLevel_Ball>();
    engine::Engine::RunFrame();
    EXPECT_TRUE(b->JudgeInsideOrOutside());
    // The square ends at x = 2, so x = 5 lies clearly outside. The frame that follows lets the
    // engine take in the new position before the ball is asked again.
    ball->GetTransform().SetPosition({5, 0.3f, 0});
    engine::Engine::RunFrame();
    EXPECT_FALSE(b->JudgeInsideOrOutside());
}

TEST(HolviBuilders, BoxWallPolygonClosesBackToTheFirstPoint) {
    World w;
    const std::vector<Vector3> tri = {{0, 0, 0}, {4, 0, 0}, {0, 0, 3}};
    // The spline is left open, yet three walls are expected for three points: box walls join the
    // last point to the first without the spline being closed.
    auto builder = w.Builder(spline::SplineType::Linear, tri, false, WallCollideType::Normal);
    builder->Owner().SetActive(true);
    auto& pair = builder->scpList[0];
    const auto walls = Children(pair.sc->Owner());
    ASSERT_EQ(walls.size(), 3u);
    EXPECT_EQ(pair.filters.size(), 3u);
    EXPECT_EQ(pair.renders.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Vector3 a = tri[i], b = tri[(i + 1) % 3];
        auto& t = walls[i]->GetTransform();
        EXPECT_TRUE(walls[i]->ActiveSelf());
        EXPECT_TRUE(engine::Approximately(t.LocalPosition(), (a + b) * 0.5f, 1e-4f));
        // The wall's local x axis must point along its edge, which is why the edge length is
        // looked for in scale x and the thickness in scale z.
        EXPECT_TRUE(engine::Approximately(t.LocalRotation() * Vector3::Right(),
                                          (b - a).Normalized(), 1e-4f));
        // The edges of this triangle measure 4, 5 and 3, so the expected x scales are 4.6, 5.6 and
        // 3.6. The added 0.6 is twice the 0.3 of the pair's scaler.
        EXPECT_NEAR(t.LocalScale().x, (b - a).Magnitude() + 0.6f, 1e-4f);
        EXPECT_NEAR(t.LocalScale().y, 1, 1e-5f);
        EXPECT_NEAR(t.LocalScale().z, 0.3f, 1e-5f);
    }

    // Invisible colliders only: a collision relay, no renderer, filter or wall behaviour.
    builder->GenerateCubeCore(pair, true);
    // The earlier three walls may still be waiting for destruction, so a frame is run before the
    // new ones are looked up. Handles in `walls` belong to the old build.
    engine::Engine::RunFrame();
    const auto bare = Children(pair.sc->Owner());
    ASSERT_EQ(bare.size(), 3u);
    for (auto& wall : bare) {
        EXPECT_TRUE(
            wall->GetComponent<CasualGame::Holvi::TamskG::MonoFunc::TamskFunc_OnCollideEnter>());
        EXPECT_FALSE(wall->GetComponent<render::MeshRenderer>());
        EXPECT_FALSE(wall->GetComponent<HolviLevel_Wall>());
        EXPECT_TRUE(wall->GetComponent<engine::BoxCollider>());
    }
    EXPECT_TRUE(pair.filters.empty());
}

TEST(HolviBuilders, CurvedWallEndsClosedExactlyWhenAskedAcrossRebuilds) {
    World w;
    const std::vector<Vector3> loop = {{0, 0, -3}, {3, 0, 0}, {0, 0, 3}, {-3, 0, 0}};
    struct Case {
        bool startClosed, isClosed;
    };
    // The four combinations cover a spline that already has the wanted state and one that must be
    // opened or closed by the build.
    for (Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(::testing::Message() << c.startClosed << c.isClosed);
        auto builder = w.Builder(spline::SplineType::CatmullRom, loop, c.startClosed,
                                 WallCollideType::Spline, c.isClosed);
        builder->Owner().SetActive(true);
        auto& pair = builder->scpList[0];
        // The check comes before ReSync, so the first pass looks at the build made on activation
        // and the later passes at rebuilds. A build that toggled the state instead of setting it
        // would fail on the second pass.
        for (int rebuild = 0; rebuild < 3; ++rebuild) {
            EXPECT_EQ(pair.sc->IsClosed(), c.isClosed);
            builder->ReSync();
        }
        auto& object = pair.sc->Owner();
        EXPECT_EQ(object.Layer(), kWallLayer);
        EXPECT_EQ(pair.sc->GetUpdateMode(), spline::UpdateMode::None);
        ASSERT_TRUE(pair.sm);
        EXPECT_EQ(pair.sm->GetChannel(0).GetMeshCount(), 1);  // replaced, not added again
        // The numbers fit the scaler {0.3, 1, 0.3}: minus half of 0.3 centres a mesh whose x runs
        // from 0 to 1, and half of the height 1 lifts its lower edge from -0.5 to 0.
        EXPECT_TRUE(
            engine::Approximately(pair.sm->GetChannel(0).offset, Vector3{-0.15f, 0.5f, 0}, 1e-5f));
        auto collider = object.GetComponent<engine::MeshCollider>();
        ASSERT_TRUE(collider);
        EXPECT_FALSE(collider->triangles.empty());
        EXPECT_EQ(collider->triangles, pair.sm->GetMesh()->Triangles());
        EXPECT_TRUE(object.GetComponent<HolviLevel_Wall>());
        engine::DestroyImmediate(builder->OwnerHandle());
    }
}

TEST(HolviBuilders, PairKindChangesStripTheEarlierBuild) {
    World w;
    const std::vector<Vector3> loop = {{0, 0, -3}, {3, 0, 0}, {0, 0, 3}, {-3, 0, 0}};
    auto builder =
        w.Builder(spline::SplineType::CatmullRom, loop, false, WallCollideType::Spline, true);
    builder->Owner().SetActive(true);
    auto& pair = builder->scpList[0];
    auto& object = pair.sc->Owner();
    // The pair is changed in place through the reference and built again on the same spline
    // object, so whatever the earlier kind added has to be taken off by the builder itself.
    pair.collideType = ColliderType::Wall;
    builder->GenerateCore(pair);
    engine::Engine::RunFrame();
    EXPECT_FALSE(object.GetComponent<engine::MeshCollider>());
    pair.wallCollideType = WallCollideType::Normal;
    builder->GenerateCore(pair);
    engine::Engine::RunFrame();
    // The handle in the pair turns false once the component it refers to is destroyed, which is
    // why a frame runs before this check.
    EXPECT_FALSE(pair.sm);
    EXPECT_FALSE(object.GetComponent<spline::SplineMesh>());
    EXPECT_FALSE(object.GetComponent<HolviLevel_Wall>());
    EXPECT_EQ(Children(object).size(), 4u);  // one box wall per point
}

TEST(HolviBuilders, EditorOperationsTakeOverAndTuneSplines) {
    World w;
    auto object = engine::SceneObject::Create("Builder");
    auto builder = object->AddComponent<HolviLevelCSV>();
    builder->defaultScaler = {0.4f, 0.5f, 0.6f};
    builder->mesh = std::make_shared<render::Mesh>("unit");
    const std::vector<Vector3> loop = {{0, 0, -3}, {3, 0, 0}, {0, 0, 3}};
    auto a = World::NewSpline(spline::SplineType::CatmullRom, loop, false);
    auto b = World::NewSpline(spline::SplineType::Linear, loop, false);
    namespace E = HolviLevelCSVEditor;
    // Taking over a spline makes one pair for it in the given order, parents its object to the
    // builder, gives the pair the default scaler and sets the spline to uniform sampling.
    E::UpdateSC(*builder, {a, b});
    ASSERT_EQ(builder->scpList.size(), 2u);
    EXPECT_EQ(builder->scpList[0].sc, a);
    EXPECT_EQ(a->Owner().Parent().Get(), object.Get());
    EXPECT_EQ(builder->scpList[1].scaler, builder->defaultScaler);
    EXPECT_EQ(b->GetSampleMode(), spline::SampleMode::Uniform);

    builder->scpList[0].scaler = {1, 2, 3};
    builder->scpList[0].sampleMode = spline::SampleMode::Optimized;
    E::SetScalers(*builder);
    EXPECT_EQ(a->GetSampleMode(), spline::SampleMode::Optimized);
    // Clearing the pair's scaler between the two calls proves that GetScalers reads {1, 2, 3} back
    // from the spline, where SetScalers stored it, and not from the list.
    builder->scpList[0].scaler = {};
    E::GetScalers(*builder);
    EXPECT_EQ(builder->scpList[0].scaler, (Vector3{1, 2, 3}));

    // One normal is turned sideways first, so the check that follows can pass only if
    // SetNormalFaceUp rewrites it.
    a->SetPointNormal(1, {1, 0, 0});
    E::SetNormalFaceUp(*builder);
    EXPECT_TRUE(engine::Approximately(a->GetPoint(1).normal, Vector3::Up(), 1e-5f));

    // Fewer splines: the list shrinks from the end and the old splines' objects go.
    auto c = World::NewSpline(spline::SplineType::Linear, loop, false);
    E::UpdateSC(*builder, {c});
    engine::Engine::RunFrame();
    ASSERT_EQ(builder->scpList.size(), 1u);
    EXPECT_EQ(builder->scpList[0].sc, c);
    // Handles to destroyed objects test false. Slot 0 used to hold `a` and now holds `c`, so a
    // replaced spline loses its object just as one cut from the end does.
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    E::ClearSC(*builder);
    engine::Engine::RunFrame();
    EXPECT_TRUE(builder->scpList.empty());
    EXPECT_FALSE(c);
}

}  // namespace
