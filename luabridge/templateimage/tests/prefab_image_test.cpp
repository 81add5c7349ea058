// PrefabImage: placing instances, each modification kind, serializer choice, record round trips,
// addresses, and the records that end a restore with an error.
#include <engine/scene.h>
#include <engine/scene_object.h>
#include <engine/testing/engine_fixture.h>
#include <engine/type_registry.h>
#include <quillet/prefab_image.h>
#include <quillet/prefab_image_define.h>
#include <quillet/prefab_image_error.h>
#include <quillet/serializers.h>
#include <quillet/utility.h>
#include <ui/rect_layout.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quillet {
namespace {

// Runs restores against a live engine and checks the resulting tree, then tests serializers,
// caches and addresses by direct calls. The fixture builds a Crate template and a Holder carrying
// the PrefabImage; a test fills Images, mostly with text from PrefabSerialize, calls Restore and
// looks below the holder. Lamp is a component kind outside the serializer table, and Watcher keeps
// what a callback saw. The serializer caches are static and outlast a test, so the fixture clears
// them at both ends.
struct Lamp : engine::Component {};
// Notes the object's name and layer when it is disabled.
struct Watcher : engine::Component {
    std::string name_at_disable;
    // No valid layer is -1, so a callback that never ran can be told from layer 0.
    int layer_at_disable = -1;

protected:
    // Copies the values at the moment of the callback, which is what shows the order of the
    // setters.
    void OnDisabled() override {
        name_at_disable = Owner().Name();
        layer_at_disable = Owner().Layer();
    }
};

using Mod = PrefabImage::PropertyModification;
using E = PrefabImage::EModification;

// Without a type the address means the scene object itself; nullopt as sibling means the starting
// node.
std::string Addr(std::optional<std::vector<int32_t>> sibling, std::string type = "SceneObject") {
    return Utility::PrefabSerialize(Address{std::move(sibling), std::move(type)});
}

// Child positions matter throughout: in the template Lid is 0 and Base is 1, and in the holder c0,
// c1 and c2 sit at the index in their name.
class PrefabImageTest : public ::testing::Test {
protected:
    PrefabImageTest() {
        ui::RegisterTypes();
        engine::TypeRegistry::Register<Lamp>("Lamp");
        engine::TypeRegistry::Register<Watcher>("Watcher");
        PrefabImage::RegisterType();
        // Comes after the registrations, so a miss remembered from an earlier test cannot hide a
        // type that is now known.
        PrefabImageDefine::DisposePrefabSerializer();
        // The template: "Crate" with children "Lid" (a Lamp) and "Base".
        prefab_ = engine::SceneObject::Create("Crate");
        auto lid = engine::SceneObject::Create("Lid");
        lid->SetParent(prefab_);
        lid->AddComponent<Lamp>();
        auto base = engine::SceneObject::Create("Base");
        base->SetParent(prefab_);
        base->AddComponent<ui::RectLayout>();
        // Clones of this template start inactive; a test that needs enable or disable callbacks
        // must switch the template on first.
        prefab_->SetActive(false);
        // The image's object with three children, the third holding one child.
        holder_ = engine::SceneObject::Create("Holder");
        for (const char* n : {"c0", "c1", "c2"}) engine::SceneObject::Create(n)->SetParent(holder_);
        // Gives c2 a child already, so that placing an instance at position 0 has something to
        // push aside.
        engine::SceneObject::Create("c2-0")->SetParent(holder_->GetChild(2));
        image_ = holder_->AddComponent<PrefabImage>();
    }
    // The body runs before the members are destroyed, so the caches are emptied while the engine
    // still exists.
    ~PrefabImageTest() override { PrefabImageDefine::DisposePrefabSerializer(); }

    // Without props the instance is placed and nothing more is applied.
    PrefabImage::Image Image(std::vector<int32_t> sibling,
                             std::optional<std::vector<Mod>> props = std::nullopt) {
        return PrefabImage::Image{prefab_, Addr(std::move(sibling)), std::move(props)};
    }
    // Follows the same two indices as an image address {child, index}, counted from the holder.
    // Both children must exist, as the handles are dereferenced unchecked.
    engine::SceneObject& Restored(int child, int index) {
        return *holder_->GetChild(static_cast<size_t>(child))->GetChild(static_cast<size_t>(index));
    }

    // Declared first, so it is built before the handles below and destroyed after them.
    engine::testing::EngineFixture engine_;
    engine::ObjectHandle prefab_, holder_;
    engine::Handle<PrefabImage> image_;
};

// Three children are what the constructor made, so the count shows that nothing was added.
TEST_F(PrefabImageTest, EmptyImagesDoNothing) {
    image_->Restore();
    EXPECT_EQ(holder_->ChildCount(), 3u);
}

TEST_F(PrefabImageTest, InstancePlacedByItsAddress) {
    // Index 2 leads to c2 and 0 is the position there, so the clone lands in front of c2-0, which
    // moves to 1.
    image_->Images = {Image({2, 0})};
    image_->Restore();
    engine::SceneObject& c2 = *holder_->GetChild(2);
    ASSERT_EQ(c2.ChildCount(), 2u);
    EXPECT_EQ(c2.GetChild(0)->Name(), "Crate(Clone)");
    EXPECT_EQ(c2.GetChild(1)->Name(), "c2-0");
    image_->Restore();  // no state kept: built again
    // One original child plus one clone from each of the two calls.
    EXPECT_EQ(c2.ChildCount(), 3u);
}

TEST_F(PrefabImageTest, PropertyModifications) {
    // Position, scale and Euler angles, in that order.
    TransformInfo pose{{1, 2, 3}, {2, 2, 2}, {0, 90, 0}};
    // Applied in this order to a single instance, each address counted from the instance and not
    // from the holder. The two skipped entries carry valid addresses, because the address is read
    // before the kind is examined; their record text is never parsed.
    std::vector<Mod> mods = {
        // Absent sibling: the instance root itself.
        {E::Property,
         Addr(std::nullopt),
         {},
         Utility::PrefabSerialize(SceneObjectInfo{"Renamed", "Loot", 3, true})},
        {E::Property,
         Addr(std::vector<int32_t>{1}, "Transform"),
         {},
         Utility::PrefabSerialize(pose)},
        // A kind outside the table: only its enabled flag.
        {E::Property,
         Addr(std::vector<int32_t>{0}, "Lamp"),
         {},
         Utility::PrefabSerialize(DefaultInfo{false})},
        // Skipped kinds, whatever they hold.
        {E::AddComponent, Addr(std::nullopt), {}, "not even json"},
        {E::RemoveComponent, Addr(std::nullopt), {}, "{}"},
    };
    image_->Images = {Image({0, 0}, mods)};
    image_->Restore();
    // c0 had no children, so the clone at {0, 0} is its first.
    engine::SceneObject& root = Restored(0, 0);
    EXPECT_EQ(root.Name(), "Renamed");
    EXPECT_EQ(root.Tag(), "Loot");
    EXPECT_EQ(root.Layer(), 3);
    engine::Transform& base = root.GetChild(1)->GetTransform();
    EXPECT_EQ(base.LocalPosition(), (engine::Vector3{1, 2, 3}));
    EXPECT_EQ(base.LocalScale(), (engine::Vector3{2, 2, 2}));
    // Angles are compared with a tolerance, unlike position and scale.
    EXPECT_NEAR(base.LocalEulerAngles().y, 90, 1e-3);
    // Lid is child 0. Its Lamp has no serializer of its own, so the default one wrote the enabled
    // flag.
    EXPECT_FALSE(root.GetChild(0)->GetComponent<Lamp>()->Enabled());
}

TEST_F(PrefabImageTest, InactiveRecordDeactivatesLast) {
    // Added to the template, so the clone carries its own Watcher.
    prefab_->AddComponent<Watcher>();
    // The fixture left the template inactive. An inactive clone would have nothing to disable, and
    // the callback would not fire.
    prefab_->SetActive(true);
    std::vector<Mod> mods = {
        {E::Property,
         Addr(std::nullopt),
         {},
         Utility::PrefabSerialize(SceneObjectInfo{"Hidden", "Untagged", 5, false})}};
    image_->Images = {Image({0, 0}, mods)};
    image_->Restore();
    engine::SceneObject& root = Restored(0, 0);
    EXPECT_FALSE(root.ActiveSelf());
    auto w = root.GetComponent<Watcher>();
    // Had the node been deactivated before it was renamed, the Watcher would hold "Crate(Clone)"
    // here; layer 5 proves the same for SetLayer.
    EXPECT_EQ(w->name_at_disable, "Hidden");
    EXPECT_EQ(w->layer_at_disable, 5);
}

TEST_F(PrefabImageTest, AddedSceneObjectIsPlacedAndPosed) {
    auto extra = engine::SceneObject::Create("Extra");
    // The siblings {1, 0} place the object at position 0 below Base, while the modification's own
    // address stays at the instance root.
    AddGOInfo info{std::vector<int32_t>{1, 0}, {0, 1, 0}, {3, 3, 3}, {0, 0, 45}};
    std::vector<Mod> mods = {
        {E::AddSceneObject, Addr(std::nullopt), extra, Utility::PrefabSerialize(info)}};
    image_->Images = {Image({1, 0}, mods)};
    image_->Restore();
    engine::SceneObject& base = *Restored(1, 0).GetChild(1);
    ASSERT_EQ(base.ChildCount(), 1u);
    // The very object passed as reference is moved into the instance; it is not cloned.
    EXPECT_EQ(base.GetChild(0), extra);
    EXPECT_EQ(extra->GetTransform().LocalScale(), (engine::Vector3{3, 3, 3}));
    EXPECT_NEAR(extra->GetTransform().LocalEulerAngles().z, 45, 1e-3);

    // The capture side gives the same record back.
    Target ori{Kind::SceneObject, &Restored(1, 0), nullptr};
    // The path is measured from the instance root in ori to the added object in cur: Base is child
    // 1 and Extra its child 0.
    Target cur{Kind::SceneObject, extra.Get(), nullptr};
    // Called on a temporary serializer, which works because the capture depends on the two targets
    // alone.
    auto text = AddGOSerializer().Serialize(ori, cur);
    ASSERT_TRUE(text);
    auto back = Utility::PrefabDeserialize<AddGOInfo>(*text);
    EXPECT_EQ(back->siblings, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(back->localPos, (engine::Vector3{0, 1, 0}));
}

// The cases fail at different stages: reading or following the image address, reading the
// modification's address, finding its kind or component, and reading or applying its record.
TEST_F(PrefabImageTest, RefusedRecordsEndTheRestoreAndKeepWhatWasMade) {
    struct Case {
        const char* name;
        std::string image_address;
        Mod mod;
    };
    // Used where the image itself is sound and the modification must be what fails.
    std::string good = Addr(std::vector<int32_t>{0, 0});
    std::string scene = Utility::PrefabSerialize(SceneObjectInfo{"n", "t", 1, true});
    // Layer 99 is a proper integer, so the reader accepts it and the serializer's range check
    // refuses it. 1e40 is held as floating point and already fails as not an integer. The wrong
    // record kind fails because its text has no localPos. Lamp is missing at child 1 because Base
    // carries a rectangle and no Lamp.
    std::vector<Case> cases = {
        {"empty image address", "", {E::Property, Addr(std::nullopt), {}, scene}},
        {"bad JSON address", "{\"sibling\":[0,", {E::Property, Addr(std::nullopt), {}, scene}},
        {"missing child",
         Addr(std::vector<int32_t>{7, 0}),
         {E::Property, Addr(std::nullopt), {}, scene}},
        {"negative child", good, {E::Property, Addr(std::vector<int32_t>{-1}), {}, scene}},
        {"empty modification address", good, {E::Property, "", {}, scene}},
        {"unknown type", good, {E::Property, Addr(std::nullopt, "NoSuchType"), {}, scene}},
        {"node lacks component",
         good,
         {E::Property, Addr(std::vector<int32_t>{1}, "Lamp"), {}, "{\"enabled\":true}"}},
        {"wrong record kind",
         good,
         {E::Property,
          Addr(std::nullopt, "Transform"),
          {},
          Utility::PrefabSerialize(DefaultInfo{true})}},
        {"layer out of range",
         good,
         {E::Property,
          Addr(std::nullopt),
          {},
          "{\"name\":\"a\",\"tag\":\"b\",\"layer\":99,\"activeSelf\":true}"}},
        {"huge integer",
         good,
         {E::Property,
          Addr(std::nullopt),
          {},
          "{\"name\":\"a\",\"tag\":\"b\",\"layer\":1e40,\"activeSelf\":true}"}},
        {"added object missing",
         good,
         {E::AddSceneObject,
          Addr(std::nullopt),
          {},
          Utility::PrefabSerialize(AddGOInfo{std::vector<int32_t>{0}, {}, {1, 1, 1}, {}})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted afresh for each case, since instances from earlier cases remain below c0.
        size_t before = holder_->GetChild(0)->ChildCount();
        // The first image is good and comes first, so it is complete before the second one throws.
        image_->Images = {Image({0, 0}),
                          PrefabImage::Image{prefab_, c.image_address, std::vector<Mod>{c.mod}}};
        EXPECT_THROW(image_->Restore(), PrefabImageError);
        // At least one and not exactly one: an image refused by its address adds nothing, but one
        // refused by its modification has already been instantiated and stays as well.
        EXPECT_GE(holder_->GetChild(0)->ChildCount(), before + 1);  // the first image stays
    }
}

TEST_F(PrefabImageTest, RectTransformRecordsRoundTripInTheirOrder) {
    // Offsets are set before the anchors they are relative to, as the record's order says.
    RectTransformInfo info{{0, 1},         {-10, -5}, {10, 5},   {0.25f, 0.25f},
                           {0.75f, 0.75f}, {3, 4, 5}, {2, 2, 1}, {0, 0, 45}};
    // The address leads to Base, the one template node given a rectangle, and the type name
    // selects the rectangle serializer.
    image_->Images = {
        Image({0, 0}, std::vector<Mod>{{E::Property,
                                        Addr(std::vector<int32_t>{1}, "RectTransform"),
                                        {},
                                        Utility::PrefabSerialize(info)}})};
    image_->Restore();
    auto rect = Restored(0, 0).GetChild(1)->GetComponent<ui::RectLayout>();
    ASSERT_TRUE(rect);
    // Pivot, anchors and anchored position are compared with the record itself; the offsets are
    // left to the capture below.
    EXPECT_EQ(rect->pivot, (engine::Vector2{0, 1}));
    EXPECT_EQ(rect->anchorMin, (engine::Vector2{0.25f, 0.25f}));
    EXPECT_EQ(rect->anchorMax, (engine::Vector2{0.75f, 0.75f}));
    EXPECT_EQ(rect->AnchoredPosition3D(), (engine::Vector3{3, 4, 5}));
    EXPECT_EQ(rect->GetTransform().LocalScale(), (engine::Vector3{2, 2, 1}));
    EXPECT_NEAR(rect->GetTransform().LocalEulerAngles().z, 45, 1e-3);

    // What Serialize captures reads back to the same record.
    RectTransformSerializer serializer;
    // The object is null on purpose: the rectangle is found through the component alone.
    Target target{Kind::Component, nullptr, rect.Get()};
    auto text = serializer.Serialize(target, target);
    ASSERT_TRUE(text);
    auto back = Utility::PrefabDeserialize<RectTransformInfo>(*text);
    ASSERT_TRUE(back);
    // Compared with the live rectangle and not with info, because the anchors and position written
    // after the offsets may have changed them.
    EXPECT_EQ(back->offsetMin, rect->OffsetMin());
    EXPECT_EQ(back->anchor3D, (engine::Vector3{3, 4, 5}));
    Target node{Kind::SceneObject, Restored(0, 0).GetChild(0).Get(), nullptr};  // no rectangle
    // Lid carries a Lamp and no rectangle, so capture gives no text instead of throwing.
    EXPECT_FALSE(serializer.Serialize(node, node));
    // The pivot is the number 1 where an object with x and y is needed, so the read fails at that
    // first member.
    EXPECT_THROW(Utility::PrefabDeserialize<RectTransformInfo>("{\"pivot\": 1}"), PrefabImageError);
}

// Serializers are compared by address, which shows both that the right one is chosen and that a
// single instance is shared.
TEST_F(PrefabImageTest, SerializerChoiceAndCaches) {
    const Kind* lamp = PrefabImageDefine::GetTypeByName("Lamp");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(PrefabImageDefine::GetPrefabSerializer(*lamp),
              PrefabImageDefine::DefaultBehaviourType());
    EXPECT_EQ(
        PrefabImageDefine::GetPrefabSerializer(*PrefabImageDefine::GetTypeByName("Transform")),
        PrefabImageDefine::GetPrefabSerializerByType<TransformSerializer>());
    EXPECT_EQ(
        PrefabImageDefine::GetPrefabSerializer(*PrefabImageDefine::GetTypeByName("RectTransform")),
        PrefabImageDefine::GetPrefabSerializerByType<RectTransformSerializer>());
    // An unregistered name gives null and no exception; Restore is what turns that into an error.
    EXPECT_EQ(PrefabImageDefine::GetTypeByName("Unknown"), nullptr);
    // Lamp is a component and no serializer, so there is nothing to create for it.
    EXPECT_EQ(PrefabImageDefine::GetPrefabSerializerByType<Lamp>(), nullptr);
    auto* first = PrefabImageDefine::AddGOType();
    // A second request must return the stored instance.
    EXPECT_EQ(PrefabImageDefine::AddGOType(), first);
    // DefaultBehaviour gives no text for a node.
    Target node{Kind::SceneObject, prefab_.Get(), nullptr};
    // The target's category is not Component, so there is no enabled flag to record.
    EXPECT_FALSE(DefaultBehaviourSerializer().Serialize(node, node));
}

// Needs no serializer cache, so it runs without the fixture. The engine is declared first and
// therefore outlives the handles.
TEST(Utility, Addresses) {
    engine::testing::EngineFixture engine;
    auto root = engine::SceneObject::Create("root");
    for (int i = 0; i < 4; ++i)
        engine::SceneObject::Create("c" + std::to_string(i))->SetParent(root);
    auto deep = engine::SceneObject::Create("deep");
    deep->SetParent(root->GetChild(3));
    // The root's own address is absent and not an empty list.
    EXPECT_EQ(Utility::GetAddressWithRoot(*root, *root), std::nullopt);
    EXPECT_EQ(Utility::GetAddressWithRoot(*root, *root->GetChild(3)), (std::vector<int32_t>{3}));
    // deep is the first child of c3, so the path is 3 and then 0.
    EXPECT_EQ(Utility::GetAddressWithRoot(*root, *deep), (std::vector<int32_t>{3, 0}));
    // With last 1 the final 0 is dropped and the walk ends at c3, the parent a placement would
    // use.
    EXPECT_EQ(&Utility::GetChildBySibling(*root, std::vector<int32_t>{3, 0}, 1),
              root->GetChild(3).Get());
    EXPECT_EQ(&Utility::GetChildBySibling(*root, std::nullopt, 0), root.Get());
    auto stranger = engine::SceneObject::Create("stranger");
    // stranger has no parent, so the climb ends without meeting root.
    EXPECT_THROW(Utility::GetAddressWithRoot(*root, *stranger), PrefabImageError);
    // Empty text is no record and not an error at this level; the callers that need a record throw
    // on their own.
    EXPECT_EQ(Utility::PrefabDeserialize<TransformInfo>(""), std::nullopt);
}

}  // namespace
}  // namespace Quillet
