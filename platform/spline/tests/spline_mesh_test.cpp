// Mesh extruder: repetitions along the spline, offset and scale across it, local-space output.
#include <gtest/gtest.h>

#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/transform.h"
#include "render/mesh.h"
#include "spline/spline_computer.h"
#include "spline/spline_mesh.h"

namespace {

using engine::Vector3;

// Unit box, x and y centred, z from 0 to 1.
render::MeshPtr UnitBox() {
    auto m = std::make_shared<render::Mesh>("box");
    // The bits of i choose the corner: bit 0 for x, bit 1 for y and bit 2 for z, so i = 5 is (0.5,
    // -0.5, 1).
    for (int i = 0; i < 8; ++i)
        m->vertices.push_back(
            {(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 1.f : 0.f});
    // Only the two end faces get triangles: 4 triangles, 12 indices.
    m->SetTriangles({0, 1, 2, 1, 3, 2, 4, 6, 5, 5, 6, 7});
    return m;
}

class SplineMeshTest : public ::testing::Test {
protected:
    // A straight 4-unit spline along +x; the linear type does not read the empty handles.
    void SetUp() override {
        sc->type = spline::SplineType::Linear;
        sc->SetPoints({{{0, 0, 0}, {0, 1, 0}, {}, {}}, {{4, 0, 0}, {0, 1, 0}, {}, {}}});
    }
    engine::testing::EngineFixture fixture;
    engine::ObjectHandle object = engine::SceneObject::Create("wall");
    engine::Handle<spline::SplineComputer> sc = object->AddComponent<spline::SplineComputer>();
    engine::Handle<spline::SplineMesh> sm = object->AddComponent<spline::SplineMesh>();
};

TEST_F(SplineMeshTest, AutoCountRepeatsByLengthWithOffsetAndScale) {
    auto& ch = sm->GetChannel(0);
    ch.autoCount = true;
    ch.AddMesh(UnitBox());
    ch.scale = {0.2f, 0.4f, 1.f};
    ch.offset = {-0.1f, 0.2f, 0};
    sm->Rebuild();

    auto mesh = sm->GetMesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(object->GetComponent<render::MeshFilter>()->sharedMesh, mesh);
    // A length of 4 over a depth of 1 gives 4 repetitions of 8 vertices.
    EXPECT_EQ(mesh->VertexCount(), 4 * 8);
    EXPECT_EQ(mesh->Triangles().size(), 4u * 12u);
    // Along +x with the normal up, the mesh's x axis lies along -z.
    auto b = mesh->GetBounds();
    EXPECT_NEAR(b.Min().x, 0, 1e-3);
    EXPECT_NEAR(b.Max().x, 4, 1e-3);
    // Mesh y runs from -0.5 * 0.4 + 0.2 = 0 to 0.4. Mesh x runs from -0.5 * 0.2 - 0.1 = -0.2 to 0,
    // which along -z covers 0 to 0.2.
    EXPECT_NEAR(b.Min().y, 0, 1e-3);
    EXPECT_NEAR(b.Max().y, 0.4, 1e-3);
    EXPECT_NEAR(b.Min().z, 0, 1e-3);
    EXPECT_NEAR(b.Max().z, 0.2, 1e-3);
}

TEST_F(SplineMeshTest, FixedCountReplacedMeshAndLocalOutput) {
    auto& ch = sm->GetChannel(0);
    ch.count = 2;
    ch.AddMesh(UnitBox());
    ch.RemoveMesh(0);
    ch.RemoveMesh(5);  // ignored
    sm->Rebuild();
    // A channel without meshes is skipped, so the result is empty although count is 2.
    EXPECT_EQ(sm->GetMesh()->VertexCount(), 0);

    ch.AddMesh(UnitBox());
    object->GetTransform().SetPosition({0, 0, 10});
    // World z of 10 equals the object's own, so the points and the result lie around local z = 0.
    sc->SetPoints({{{0, 0, 10}, {0, 1, 0}, {}, {}}, {{6, 0, 10}, {0, 1, 0}, {}, {}}});
    sm->Rebuild();
    EXPECT_EQ(sm->GetMesh()->VertexCount(), 2 * 8);
    EXPECT_NEAR(sm->GetMesh()->GetBounds().Max().x, 6, 1e-3);
    EXPECT_NEAR(sm->GetMesh()->GetBounds().center.z, 0, 1e-3);  // local to the object
}

TEST_F(SplineMeshTest, NoPointsGivesAnEmptyMesh) {
    sc->SetPoints({});
    // A mesh is present, so the empty result comes from the missing points alone.
    sm->GetChannel(0).AddMesh(UnitBox());
    sm->Rebuild();
    ASSERT_TRUE(sm->GetMesh());
    EXPECT_EQ(sm->GetMesh()->VertexCount(), 0);
}

}  // namespace
