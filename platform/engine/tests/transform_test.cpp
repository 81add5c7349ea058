// Transforms: Euler/quaternion round trips, world placement through rotated and scaled parents,
// reparenting with and without keeping world placement, and matrices.
#include "recorder.h"

namespace enginetest {
namespace {

using namespace engine;

// Checks rotation and matrix arithmetic on known values, then placement through parent chains.
// Most expected positions are small enough to work out by hand. The Composed helpers recompute
// world matrix, rotation, scale and stamp from local data by walking up to the root, and the later
// tests hold the engine's answers against them. Those tests read world values first and edit
// afterwards, so that a stale result would show.
TEST(MathTest, EulerAnglesRoundTrip) {
    const Vector3 cases[] = {{0, 0, 0},    {30, 0, 0},    {0, 45, 0},    {0, 0, 60},
                             {10, 20, 30}, {80, 270, 15}, {350, 10, 200}};
    for (Vector3 e : cases) {
        Quaternion q = Quaternion::Euler(e);
        // Compares rotations, not angles, because different triples can name the same rotation:
        // 350 degrees about an axis equals -10.
        EXPECT_TRUE(Approximately(Quaternion::Euler(q.EulerAngles()), q))
            << e.x << "," << e.y << "," << e.z;
    }
    // Z first, then X, then Y.
    Quaternion q = Quaternion::Euler(90, 90, 0);
    // This case tells the order apart. X first turns forward to (0, -1, 0), which the Y turn
    // leaves alone; Y first would give (1, 0, 0), which the X turn leaves alone.
    EXPECT_TRUE(Approximately(q * Vector3{0, 0, 1}, Vector3{0, -1, 0}));
    EXPECT_TRUE(Approximately(Quaternion::Euler(0, 90, 0) * Vector3{0, 0, 1}, Vector3{1, 0, 0}));
    EXPECT_TRUE(Approximately(Quaternion::Euler(0, 0, 90) * Vector3{1, 0, 0}, Vector3{0, 1, 0}));
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity(), Quaternion::Euler(0, 30, 0)), 30, 1e-3);
}

TEST(MathTest, MatrixInverseUndoesTrs) {
    // A different scale on each axis together with a rotation, so an inverse that undid the parts
    // in the wrong order would not give the identity.
    Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 20, 30), {2, 3, 4});
    Matrix4x4 i = m * m.Inverse();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(i(r, c), r == c ? 1 : 0, 1e-5) << r << c;
    Vector3 p{5, -1, 2};
    EXPECT_TRUE(Approximately(m.Inverse().MultiplyPoint(m.MultiplyPoint(p)), p));
}

TEST_F(EngineTest, WorldPlacementComposesThroughParents) {
    ObjectHandle parent = SceneObject::Create("parent");
    ObjectHandle child = SceneObject::Create("child");
    child->SetParent(parent);
    Transform& pt = parent->GetTransform();
    Transform& ct = child->GetTransform();
    pt.SetPosition({10, 0, 0});
    pt.SetRotation(Quaternion::Euler(0, 90, 0));
    pt.SetLocalScale({2, 2, 2});
    ct.SetLocalPosition({0, 0, 1});
    // The local point (0, 0, 1) is scaled to (0, 0, 2), turned 90 degrees about Y to (2, 0, 0),
    // then moved by (10, 0, 0) to (12, 0, 0).
    EXPECT_TRUE(Approximately(ct.Position(), {12, 0, 0}));
    EXPECT_TRUE(Approximately(ct.Rotation(), Quaternion::Euler(0, 90, 0)));
    EXPECT_TRUE(Approximately(ct.WorldScale(), {2, 2, 2}));
    EXPECT_TRUE(Approximately(ct.Forward(), {1, 0, 0}));
    EXPECT_TRUE(Approximately(pt.InverseTransformPoint(ct.Position()), {0, 0, 1}));

    ct.SetPosition({10, 4, 0});
    // Setting a world position works backwards through the parent: (10, 4, 0) less (10, 0, 0) is
    // (0, 4, 0), the turn about Y leaves it alone, and dividing by the scale 2 gives (0, 2, 0).
    EXPECT_TRUE(Approximately(ct.LocalPosition(), {0, 2, 0}));
    // Either form will do, since the same rotation may be read back as another set of angles.
    EXPECT_TRUE(Approximately(ct.EulerAngles(), {0, 90, 0}) ||
                Approximately(ct.Rotation(), Quaternion::Euler(0, 90, 0)));
}

TEST_F(EngineTest, ReparentingKeepsWorldPlacementOnlyWhenAsked) {
    ObjectHandle parent = SceneObject::Create("parent");
    parent->GetTransform().SetPosition({0, 10, 0});
    parent->GetTransform().SetRotation(Quaternion::Euler(0, 0, 90));
    parent->GetTransform().SetLocalScale({2, 2, 2});
    ObjectHandle kept = SceneObject::Create("kept");
    kept->GetTransform().SetPosition({1, 0, 0});
    ObjectHandle moved = SceneObject::Create("moved");
    moved->GetTransform().SetPosition({1, 0, 0});

    // To stay at world (1, 0, 0), the object's local values must change to cancel the parent's
    // move, turn and scale; its world scale stays 1 under a parent scaled by 2.
    kept->SetParent(parent, true);
    moved->SetParent(parent, false);
    EXPECT_TRUE(Approximately(kept->GetTransform().Position(), {1, 0, 0}));
    EXPECT_TRUE(Approximately(kept->GetTransform().Rotation(), Quaternion::Identity()));
    EXPECT_TRUE(Approximately(kept->GetTransform().WorldScale(), {1, 1, 1}));
    EXPECT_TRUE(Approximately(moved->GetTransform().LocalPosition(), {1, 0, 0}));
    // Here the local values stay and the world ones change: (1, 0, 0) is scaled to (2, 0, 0),
    // turned about Z to (0, 2, 0) and raised by 10 to (0, 12, 0).
    EXPECT_TRUE(Approximately(moved->GetTransform().Position(), {0, 12, 0}));

    // With the second argument left out, the world placement is kept.
    kept->SetParent(nullptr);
    EXPECT_TRUE(Approximately(kept->GetTransform().Position(), {1, 0, 0}));
    EXPECT_TRUE(kept->Parent() == nullptr);
}

// Composes the world matrix from the local ones, without any kept result.
Matrix4x4 ComposedToWorld(const Transform& t) {
    // The parent's matrix stands on the left, so the local placement is applied first. The
    // recursion ends at the root, whose local matrix is its world matrix.
    return t.Parent() ? ComposedToWorld(*t.Parent()) * t.LocalMatrix() : t.LocalMatrix();
}

// The world rotation from the local ones, without any kept result.
Quaternion ComposedRotation(const Transform& t) {
    // Normalised at each level below the root, while a root's rotation is returned as it is. The
    // results are compared with EXPECT_EQ, so changing where this happens could break the match in
    // the last bits.
    return t.Parent() ? (ComposedRotation(*t.Parent()) * t.LocalRotation()).Normalized()
                      : t.LocalRotation();
}

// The world scale from the local ones, without any kept result.
Vector3 ComposedScale(const Transform& t) {
    // Multiplies axis by axis and ignores rotation, so under a rotated parent with uneven scale
    // this need not match the lengths of the world matrix's axes.
    return t.Parent() ? Vector3::Scale(ComposedScale(*t.Parent()), t.LocalScale()) : t.LocalScale();
}

// The newest change stamp on the chain up to the root, without any kept result.
uint64_t ComposedStamp(const Transform& t) {
    // Takes the maximum, so an edit to an ancestor shows in the result although the object's own
    // stamp has not moved.
    return t.Parent() ? std::max(t.ChangeStamp(), ComposedStamp(*t.Parent())) : t.ChangeStamp();
}

// World matrices, rotations and scales read before a change must not be served after it: every
// kind of change to the object, an ancestor or the chain itself shows in the next read.
TEST_F(EngineTest, WorldPlacementFollowsEveryPlacementChange) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything; the four
        // objects are passed in because each case builds new ones.
        void (*change)(SceneObject& grand, SceneObject& parent, SceneObject& child,
                       SceneObject& other);
    };
    const Case cases[] = {
        {"child local position",
         [](SceneObject&, SceneObject&, SceneObject& c, SceneObject&) {
             c.GetTransform().SetLocalPosition({0, 3, 1});
         }},
        {"child world position",
         [](SceneObject&, SceneObject&, SceneObject& c, SceneObject&) {
             c.GetTransform().SetPosition({4, 4, 4});
         }},
        {"parent rotation",
         [](SceneObject&, SceneObject& p, SceneObject&, SceneObject&) {
             p.GetTransform().SetLocalRotation(Quaternion::Euler(0, 0, 45));
         }},
        {"child local rotation",
         [](SceneObject&, SceneObject&, SceneObject& c, SceneObject&) {
             c.GetTransform().SetLocalRotation(Quaternion::Euler(5, 0, 15));
         }},
        {"grandparent rotation",
         [](SceneObject& g, SceneObject&, SceneObject&, SceneObject&) {
             g.GetTransform().SetRotation(Quaternion::Euler(0, 0, -70));
         }},
        {"grandparent scale",
         [](SceneObject& g, SceneObject&, SceneObject&, SceneObject&) {
             g.GetTransform().SetLocalScale({3, 1, 2});
         }},
        {"parent scale",
         [](SceneObject&, SceneObject& p, SceneObject&, SceneObject&) {
             // A negative factor mirrors an axis. No scale used in this test is zero, so the world
             // matrix can be inverted for the WorldToLocalMatrix check.
             p.GetTransform().SetLocalScale({0.25f, -2, 1});
         }},
        {"child local scale",
         [](SceneObject&, SceneObject&, SceneObject& c, SceneObject&) {
             c.GetTransform().SetLocalScale({1, 0.5f, 3});
         }},
        {"parent moved to another root", [](SceneObject&, SceneObject& p, SceneObject&,
                                            SceneObject& o) { p.SetParent(o.Self(), false); }},
        {"child made a root", [](SceneObject&, SceneObject&, SceneObject& c,
                                 SceneObject&) { c.SetParent(nullptr, false); }},
    };
    // Each case gets its own chain of grand, parent and child, plus other as a separate root, so
    // no change carries over into the next case.
    for (const Case& k : cases) {
        ObjectHandle grand = SceneObject::Create("grand");
        ObjectHandle parent = SceneObject::Create("parent");
        ObjectHandle child = SceneObject::Create("child");
        ObjectHandle other = SceneObject::Create("other");
        parent->SetParent(grand);
        child->SetParent(parent);
        grand->GetTransform().SetLocalPosition({1, 2, 3});
        grand->GetTransform().SetLocalRotation(Quaternion::Euler(10, 20, 30));
        parent->GetTransform().SetLocalPosition({0, -1, 5});
        parent->GetTransform().SetLocalScale({2, 2, 2});
        child->GetTransform().SetLocalPosition({1, 1, 1});
        other->GetTransform().SetLocalPosition({-7, 0, 2});
        other->GetTransform().SetLocalRotation(Quaternion::Euler(0, 90, 0));
        other->GetTransform().SetLocalScale({0.5f, 4, 1});
        // The last edit before the reads is on grand. In the cases that take grand off the chain
        // its stamp no longer counts, so reparenting itself must put a newer stamp on what remains
        // for the growth check to hold.
        grand->GetTransform().SetLocalScale({1.5f, 1, 1});
        const Transform& t = child->GetTransform();
        // The reads from here to the change cover both child and parent, so a result kept at
        // either level would be in place when the change comes.
        const Matrix4x4 before = t.LocalToWorldMatrix();
        (void)t.WorldToLocalMatrix();
        (void)parent->GetTransform().LocalToWorldMatrix();
        const Quaternion rotation_before = t.Rotation();
        EXPECT_EQ(rotation_before, ComposedRotation(t)) << k.name;
        const Vector3 scale_before = t.WorldScale();
        EXPECT_EQ(scale_before, ComposedScale(t)) << k.name;
        (void)parent->GetTransform().WorldScale();
        const uint64_t stamp_before = t.HierarchyChangeStamp();
        EXPECT_EQ(stamp_before, ComposedStamp(t)) << k.name;

        k.change(*grand, *parent, *child, *other);
        const Matrix4x4 expected = ComposedToWorld(t);
        // Makes sure the change really moves the child; otherwise an outdated matrix would pass
        // the checks that follow.
        EXPECT_NE(before.m, expected.m) << k.name;
        // Compares the elements for equality, not nearness, so ComposedToWorld has to group its
        // products as the engine does: float products grouped differently can differ in the last
        // bits.
        EXPECT_EQ(t.LocalToWorldMatrix().m, expected.m) << k.name;
        EXPECT_EQ(t.WorldToLocalMatrix().m, expected.Inverse().m) << k.name;
        EXPECT_EQ(t.Rotation(), ComposedRotation(t)) << k.name;
        EXPECT_EQ(t.WorldScale(), ComposedScale(t)) << k.name;
        EXPECT_GT(t.HierarchyChangeStamp(), stamp_before) << k.name;
        EXPECT_EQ(t.HierarchyChangeStamp(), ComposedStamp(t)) << k.name;
        // The local position is placed by the parent's matrix, not the object's own; a root has no
        // parent, so its local position is already the world one.
        EXPECT_EQ(t.Position(), t.Parent()
                                    ? ComposedToWorld(*t.Parent()).MultiplyPoint(t.LocalPosition())
                                    : t.LocalPosition())
            << k.name;
        // After "child made a root" there are three separate roots, grand, other and child, so
        // each is named here.
        for (const ObjectHandle& o : {grand, other, child}) DestroyImmediate(o);
    }
}

// Changes off the chain (another object moved, a new object made, an object destroyed) leave the
// hierarchy stamp as it was; the next change on the chain raises it.
TEST_F(EngineTest, HierarchyStampIgnoresChangesOffTheChain) {
    ObjectHandle root = SceneObject::Create("root");
    ObjectHandle child = SceneObject::Create("child");
    ObjectHandle other = SceneObject::Create("other");
    child->SetParent(root);
    other->SetParent(root);
    const Transform& t = child->GetTransform();
    // Read after both SetParent calls, so that building the hierarchy does not count as a change.
    const uint64_t stamp = t.HierarchyChangeStamp();
    // other shares the root with child but is a sibling, not an ancestor, so its edit must not
    // reach child's stamp.
    other->GetTransform().SetLocalScale({2, 2, 2});
    DestroyImmediate(SceneObject::Create("passing"));
    EXPECT_EQ(t.HierarchyChangeStamp(), stamp);
    EXPECT_EQ(t.WorldScale(), Vector3::One());
    // Removing a sibling takes a child away from root, which is on the chain, and still must not
    // raise the stamp.
    DestroyImmediate(other);
    EXPECT_EQ(t.HierarchyChangeStamp(), stamp);
    // An edit on the chain shows that the stamp held still above because the edits were elsewhere,
    // not because it had stopped following changes.
    root->GetTransform().SetLocalScale({1, 3, 1});
    EXPECT_GT(t.HierarchyChangeStamp(), stamp);
    EXPECT_EQ(t.HierarchyChangeStamp(), ComposedStamp(t));
    EXPECT_EQ(t.WorldScale(), (Vector3{1, 3, 1}));
    DestroyImmediate(root);
}

}  // namespace
}  // namespace enginetest
