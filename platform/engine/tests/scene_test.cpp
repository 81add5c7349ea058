// Scenes and hierarchy: lookups by name, path and tag, sibling order, component queries with
// and without inactive objects, several loaded scenes and objects kept across loads.
#include <stdexcept>

#include "recorder.h"

namespace enginetest {
namespace {

using namespace engine;

// Builds small object trees, in code or from descriptions, and checks how lookups, ordering and
// scene changes treat them. New objects go into the active scene unless another is passed. Handles
// test false once their object is destroyed, which is how the load and unload tests tell what
// survived. Every test but the last runs on the engine fixture; that one shuts the engine down and
// expects calls to be refused.
class Marker : public Component {
public:
    int id = 0;
};
// Adds nothing to Marker; it is there to show that a query for the base also finds derived
// components.
class SpecialMarker : public Marker {};

class Pin : public Component {
public:
    int id = 0;
};
// Holds one reference to an object and one to a component, the two kinds a scene description can
// link.
class Pointer : public Component {
public:
    ObjectHandle to;
    Handle<Pin> mark;
};

// root
// ├─ a (inactive)
// │  └─ a1
// └─ b
//    └─ b1
struct Tree {
    ObjectHandle root, a, a1, b, b1;
    Tree() {
        root = SceneObject::Create("root");
        a = SceneObject::Create("a");
        a1 = SceneObject::Create("a1");
        b = SceneObject::Create("b");
        b1 = SceneObject::Create("b1");
        a->SetParent(root);
        a1->SetParent(a);
        b->SetParent(root);
        b1->SetParent(b);
        // Switches off only a itself: a1 stays active on its own but not in the hierarchy.
        a->SetActive(false);
    }
};

TEST_F(EngineTest, FindSeesOnlyActiveObjectsWhileChildLookupsSeeAll) {
    Tree t;
    // An empty handle means nothing is found. That covers a, which is inactive, and a1 below it,
    // even by full path; a leading slash is accepted as well.
    struct Case {
        std::string query;
        ObjectHandle expected;
    } cases[] = {
        {"b1", t.b1},     {"a1", {}},        {"a", {}},    {"root/b/b1", t.b1},
        {"/root/b", t.b}, {"root/a/a1", {}}, {"nope", {}},
    };
    for (const auto& c : cases) EXPECT_TRUE(SceneObject::Find(c.query) == c.expected) << c.query;
    EXPECT_TRUE(t.root->FindChild("a") == t.a);
    // The path starts below the object it is called on, so root is not part of it.
    EXPECT_TRUE(t.root->FindByPath("a/a1") == t.a1);
    EXPECT_TRUE(t.root->FindByPath("b/missing") == nullptr);
    EXPECT_FALSE(t.a1->ActiveInHierarchy());
    EXPECT_TRUE(t.a1->ActiveSelf());
}

TEST_F(EngineTest, ComponentQueriesIncludeInactiveObjectsOnlyWhenAsked) {
    Tree t;
    t.a1->AddComponent<Marker>()->id = 1;
    t.b1->AddComponent<SpecialMarker>()->id = 2;
    t.root->AddComponent<Marker>()->id = 3;
    // Counts root and b1; passing true adds a1, which sits under the inactive a.
    EXPECT_EQ(t.root->GetComponentsInChildren<Marker>().size(), 2u);
    EXPECT_EQ(t.root->GetComponentsInChildren<Marker>(true).size(), 3u);
    EXPECT_EQ(t.b->GetComponentInChildren<Marker>()->id, 2);
    EXPECT_TRUE(t.a->GetComponentInChildren<Marker>() == nullptr);
    EXPECT_EQ(t.a->GetComponentInChildren<Marker>(true)->id, 1);
    // The search upwards starts at the object itself, so b1 finds its own marker 2 and not the 3
    // on root.
    EXPECT_EQ(t.b1->GetComponentInParent<Marker>()->id, 2);
    EXPECT_EQ(t.a1->GetComponentInParent<Marker>(true)->id, 1);
    // The two are on a1 and root, as a has no marker.
    EXPECT_EQ(t.a1->GetComponentsInParent<Marker>(true).size(), 2u);
    EXPECT_TRUE(t.b1->GetComponent<SpecialMarker>());
    EXPECT_TRUE(t.root->GetComponent<SpecialMarker>() == nullptr);

    // Across every loaded scene, the kept one included.
    ObjectHandle elsewhere = SceneObject::Create("elsewhere", &Scenes::CreateScene("other"));
    elsewhere->AddComponent<Marker>()->id = 4;
    ObjectHandle kept = SceneObject::Create("kept");
    kept->AddComponent<SpecialMarker>()->id = 5;
    Scenes::KeepAcrossLoads(kept);
    std::vector<int> ids;
    for (auto& m : FindComponents<Marker>()) ids.push_back(m->id);
    // The active scene comes first with parents before children (3, then 2), then the other scene,
    // then the kept one. Marker 1 is missing because a1 is inactive.
    EXPECT_EQ(ids, (std::vector<int>{3, 2, 4, 5}));
    EXPECT_EQ(FindComponents<Marker>(true).size(), 5u);
    EXPECT_EQ(FindComponent<SpecialMarker>()->id, 2);
}

TEST_F(EngineTest, SiblingIndexOrdersChildren) {
    Tree t;
    ObjectHandle c = SceneObject::Create("c");
    c->SetParent(t.root);
    // Children are appended, so after a at 0 and b at 1 the new one gets 2.
    EXPECT_EQ(c->SiblingIndex(), 2);
    c->SetAsFirstSibling();
    EXPECT_TRUE(t.root->GetChild(0) == c);
    EXPECT_EQ(t.a->SiblingIndex(), 1);
    // An index past the end is cut down to the last place, here 2.
    c->SetSiblingIndex(99);
    EXPECT_TRUE(t.root->GetChild(2) == c);
    // This would put root below its own descendant and close a loop; the refusal leaves its parent
    // unset.
    EXPECT_THROW(t.root->SetParent(t.b1), EngineError);
    EXPECT_TRUE(t.root->Parent() == nullptr);
}

TEST_F(EngineTest, TagsAndLayers) {
    Tree t;
    t.b->SetTag("Player");
    t.a1->SetTag("Player");
    EXPECT_TRUE(SceneObject::FindWithTag("Player") == t.b);
    // a1 carries the tag too, but is inactive through its parent and so not counted.
    EXPECT_EQ(SceneObject::FindAllWithTag("Player").size(), 1u);
    // Valid layers run from 0 to 31.
    EXPECT_THROW(t.b->SetLayer(32), std::out_of_range);
    EXPECT_THROW(t.b->SetLayer(-1), std::out_of_range);
    t.b->SetLayer(31);
    EXPECT_EQ(t.b->Layer(), 31);
    Layers::SetLayerName(13, "image_effect");
    EXPECT_EQ(Layers::NameToLayer("image_effect"), 13);
    EXPECT_EQ(Layers::LayerToName(0), "Default");
    EXPECT_EQ(Layers::NameToLayer("missing"), -1);
}

TEST_F(EngineTest, SingleLoadReplacesScenesButKeepsObjectsMarkedToSurvive) {
    ObjectHandle kept = SceneObject::Create("kept");
    kept->AddComponent<Recorder>();
    ObjectHandle child = SceneObject::Create("kept-child");
    child->SetParent(kept);
    Scenes::KeepAcrossLoads(child);  // moves the whole root
    ObjectHandle dropped = SceneObject::Create("dropped");

    SceneDescription next{"Next", {}};
    next.roots.emplace_back().name = "fresh";
    Scene& loaded = Scenes::LoadScene(next, LoadMode::Additive);
    // The starting scene and the added one; the scene for kept objects is not counted, and an
    // additive load does not change the active scene.
    EXPECT_EQ(Scenes::SceneCount(), 2u);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(&Scenes::ActiveScene(), &Scenes::GetSceneAt(0));

    // With the added scene active, the single load below must drop both the active scene, holding
    // fresh, and the inactive one, holding dropped.
    Scenes::SetActiveScene(loaded);
    SceneDescription single{"Single", {}};
    Scenes::LoadScene(single);
    EXPECT_EQ(Scenes::SceneCount(), 1u);
    EXPECT_EQ(Scenes::ActiveScene().Name(), "Single");
    EXPECT_FALSE(dropped);
    EXPECT_TRUE(SceneObject::Find("fresh") == nullptr);
    EXPECT_TRUE(kept);
    EXPECT_TRUE(child);
    EXPECT_TRUE(SceneObject::Find("kept/kept-child") == child);
    EXPECT_EQ(kept->GetScene(), &Scenes::KeepAcrossLoadsScene());
    // Neither the scene for kept objects nor the only remaining scene can be unloaded.
    EXPECT_THROW(Scenes::UnloadScene(Scenes::KeepAcrossLoadsScene()), StateError);
    EXPECT_THROW(Scenes::UnloadScene(Scenes::ActiveScene()), StateError);
}

TEST_F(EngineTest, SceneReferencesReachAcrossRootObjects) {
    TypeRegistry::Register<Pin>("Scene.Pin").Field("id", &Pin::id);
    TypeRegistry::Register<Pointer>("Scene.Pointer")
        .Field("to", &Pointer::to)
        .Field("mark", &Pointer::mark);
    SceneDescription d{"Cross", {}};
    // This root is filled completely before the next is added, since growing a vector can leave a
    // reference into it dangling.
    ObjectDescription& first = d.roots.emplace_back();
    first.name = "first";
    // Ids 2 and 20 belong to a child of the second root, so references have to be resolved over
    // all roots together.
    first.components.push_back(
        {"Scene.Pointer", true, 0, {{"to", LocalRef{2}}, {"mark", LocalRef{20}}}});
    ObjectDescription& second = d.roots.emplace_back();
    second.name = "second";
    ObjectDescription& child = second.children.emplace_back();
    child.name = "child";
    child.id = 2;
    child.components.push_back({"Scene.Pin", true, 20, {{"id", 7}}});

    Scenes::LoadScene(d, LoadMode::Additive);
    ObjectHandle made_child = SceneObject::Find("second/child");
    ASSERT_TRUE(made_child);
    auto pointer = SceneObject::Find("first")->GetComponent<Pointer>();
    EXPECT_TRUE(pointer->to == made_child);
    EXPECT_TRUE(pointer->mark == made_child->GetComponent<Pin>());
    EXPECT_EQ(pointer->mark->id, 7);

    // A value that fails while the fields are set leaves none of the roots behind.
    SceneDescription bad = d;
    bad.name = "Bad";
    bad.roots[0].name = "bad-first";
    bad.roots[1].name = "bad-second";
    // A string for an int field. The type and field exist, so it is the value that fails, and the
    // first root must disappear along with the second.
    bad.roots[1].children[0].components[0].fields = {{"id", "seven"}};
    EXPECT_THROW(Scenes::LoadScene(bad, LoadMode::Additive), FieldError);
    EXPECT_FALSE(SceneObject::Find("bad-first"));
    EXPECT_FALSE(SceneObject::Find("bad-second"));
}

TEST_F(EngineTest, UnloadingASceneDestroysItsObjectsAndMovesTheActiveScene) {
    Scene& first = Scenes::ActiveScene();
    ObjectHandle a = SceneObject::Create("a");
    a->AddComponent<Recorder>();
    // A second scene has to exist first, because the last one cannot be unloaded.
    Scene& second = Scenes::CreateScene("second");
    ObjectHandle b = SceneObject::Create("b", &second);
    Scenes::UnloadScene(first);
    EXPECT_FALSE(a);
    // There is no start entry because no frame ran before the unload.
    EXPECT_EQ(HooksOf("a"),
              (std::vector<std::string>{"created", "enabled", "disabled", "destroyed"}));
    EXPECT_EQ(&Scenes::ActiveScene(), &second);
    EXPECT_TRUE(b);
    EXPECT_EQ(Scenes::FindScene("second"), &second);
}

TEST(EngineWithoutInit, CreatingObjectsNeedsAnInitializedEngine) {
    // Makes sure no engine is running, whatever ran earlier in the process.
    Engine::Shutdown();
    EXPECT_THROW(SceneObject::Create("x"), StateError);
    EXPECT_THROW(Engine::RunFrame(), StateError);
}

}  // namespace
}  // namespace enginetest
