// Object templates: deep clones copy registered fields, remap references that point inside the
// clone and keep those that point outside, and place the clone with or without world placement.
#include "recorder.h"

namespace enginetest {
namespace {

using namespace engine;

class Holder : public Component {
public:
    int count = 0;
    std::string label;
    ObjectHandle inner;       // a child of the cloned root
    ObjectHandle outer;       // an object outside the clone
    Handle<Holder> peer;      // a component inside the clone
    Handle<Holder> stranger;  // a component outside
    // Mixes handles from inside and outside the clone, so each element has to be decided on its
    // own.
    std::vector<ObjectHandle> mixed;
    // Left out of RegisterHolder on purpose: a clone keeps the default 0 whatever the original
    // holds.
    int not_a_field = 0;
};

// Called from the fixture constructor, so registration is repeated for each test and has to come
// before the first Instantiate.
void RegisterHolder() {
    TypeRegistry::Register<Holder>("Holder")
        .Field("count", &Holder::count)
        .Field("label", &Holder::label)
        .Field("inner", &Holder::inner)
        .Field("outer", &Holder::outer)
        .Field("peer", &Holder::peer)
        .Field("stranger", &Holder::stranger)
        .Field("mixed", &Holder::mixed);
}

class CloneTest : public EngineTest {
protected:
    CloneTest() { RegisterHolder(); }
};

TEST_F(CloneTest, CloneRemapsInnerReferencesAndKeepsOuterOnes) {
    ObjectHandle outside = SceneObject::Create("outside");
    auto stranger = outside->AddComponent<Holder>();
    ObjectHandle root = SceneObject::Create("Line");
    ObjectHandle child = SceneObject::Create("child");
    child->SetParent(root);
    auto rh = root->AddComponent<Holder>();
    auto ch = child->AddComponent<Holder>();
    rh->count = 7;
    rh->label = "template";
    rh->inner = child;
    rh->outer = outside;
    rh->peer = ch;
    rh->stranger = stranger;
    // The root counts as inside too: child and root turn into their copies, while outside stays
    // the same object.
    rh->mixed = {child, outside, root};
    rh->not_a_field = 5;
    // Closes a loop, as root and child now point at each other. Whichever is copied first refers
    // to a component whose copy comes later, so remapping needs the counterparts of both.
    ch->peer = rh;

    ObjectHandle clone = Instantiate(root);
    EXPECT_EQ(clone->Name(), "Line(Clone)");
    ObjectHandle clone_child = clone->FindChild("child");
    ASSERT_TRUE(clone_child);
    auto crh = clone->GetComponent<Holder>();
    auto cch = clone_child->GetComponent<Holder>();
    // Both handles are dereferenced below, so the test has to stop here if either is empty.
    ASSERT_TRUE(crh && cch);
    EXPECT_EQ(crh->count, 7);
    EXPECT_EQ(crh->label, "template");
    EXPECT_EQ(crh->not_a_field, 0) << "only registered fields are copied";
    EXPECT_TRUE(crh->inner == clone_child);
    EXPECT_TRUE(crh->outer == outside);
    EXPECT_TRUE(crh->peer == cch);
    EXPECT_TRUE(crh->stranger == stranger);
    ASSERT_EQ(crh->mixed.size(), 3u);
    EXPECT_TRUE(crh->mixed[0] == clone_child);
    EXPECT_TRUE(crh->mixed[1] == outside);
    EXPECT_TRUE(crh->mixed[2] == clone);
    EXPECT_TRUE(cch->peer == crh);
    // The original is untouched.
    EXPECT_TRUE(rh->inner == child);
    // Remapping must write to the copies only; the loop between the originals still holds.
    EXPECT_TRUE(ch->peer == rh);
}

TEST_F(CloneTest, CloneOfAComponentReturnsTheCloneCounterpart) {
    ObjectHandle root = SceneObject::Create("root");
    auto h = root->AddComponent<Holder>();
    h->count = 3;
    // Cloning through a component copies its whole owner, hence the "(Clone)" suffix on the
    // owner's name, and hands back the copy of that same component.
    Handle<Holder> copy = Instantiate(h);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy == h);
    EXPECT_EQ(copy->count, 3);
    EXPECT_EQ(copy->Owner().Name(), "root(Clone)");
}

TEST_F(CloneTest, CloneCreatesItsComponentsAsOneBatchInExecutionOrder) {
    ObjectHandle root = SceneObject::Create("root");
    root->AddComponent<LateRecorder>();
    ObjectHandle child = SceneObject::Create("child");
    child->SetParent(root);
    child->AddComponent<EarlyRecorder>();
    child->SetActive(false);
    // Drops the hooks the originals logged while being built. Without this the original child's
    // entries would mix with those of its copy, because both objects are named "child".
    Journal().clear();
    ObjectHandle clone = Instantiate(root);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"root(Clone):created", "root(Clone):enabled"}))
        << "inactive parts of the template stay uncreated";
    // Only the root's name gets the suffix, so the copy is found as "child". Activating it runs
    // the creation that was held back while it was inactive.
    clone->FindChild("child")->SetActive(true);
    EXPECT_EQ(HooksOf("child"), (std::vector<std::string>{"created", "enabled"}));
}

TEST_F(CloneTest, PlacementWithAndWithoutKeepingWorldPosition) {
    ObjectHandle holder = SceneObject::Create("holder");
    holder->GetTransform().SetPosition({10, 0, 0});
    ObjectHandle original = SceneObject::Create("original");
    original->GetTransform().SetPosition({1, 2, 3});
    ObjectHandle parent = SceneObject::Create("parent");
    parent->GetTransform().SetPosition({0, 5, 0});
    parent->GetTransform().SetLocalScale({2, 2, 2});

    ObjectHandle free_clone = Instantiate(original);
    EXPECT_TRUE(Approximately(free_clone->GetTransform().Position(), {1, 2, 3}));

    // Without keeping the world position, the local values are copied and the parent then acts on
    // them: scale 2 and offset (0, 5, 0) turn (1, 2, 3) into (2, 2*2+5, 6), that is (2, 9, 6).
    ObjectHandle local = Instantiate(original, parent, false);
    EXPECT_TRUE(local->Parent() == parent);
    EXPECT_TRUE(Approximately(local->GetTransform().LocalPosition(), {1, 2, 3}));
    EXPECT_TRUE(Approximately(local->GetTransform().Position(), {2, 9, 6}));

    // Keeping the world position makes the local values absorb the parent: the local position
    // becomes (0.5, -1.5, 1.5) and the local scale 0.5, which gives world scale 1 under a parent
    // of scale 2.
    ObjectHandle world = Instantiate(original, parent, true);
    EXPECT_TRUE(Approximately(world->GetTransform().Position(), {1, 2, 3}));
    EXPECT_TRUE(Approximately(world->GetTransform().WorldScale(), {1, 1, 1}));

    // This overload replaces the template's position and rotation instead of adding to them.
    ObjectHandle placed = Instantiate(original, Vector3{4, 4, 4}, Quaternion::Euler(0, 90, 0));
    EXPECT_TRUE(Approximately(placed->GetTransform().Position(), {4, 4, 4}));
    EXPECT_TRUE(Approximately(placed->GetTransform().Rotation(), Quaternion::Euler(0, 90, 0)));
}

}  // namespace
}  // namespace enginetest
