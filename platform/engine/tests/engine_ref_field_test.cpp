// Fields of kind EngineRef: any engine object from descriptions, remapped by clones, converted by
// field access, and shared records as fields.
#include <gtest/gtest.h>

#include <engine/engine.h>
#include <engine/scene.h>
#include <engine/type_registry.h>
#include "recorder.h"

#include <memory>
#include <string>
#include <vector>

namespace enginetest {
namespace {

using namespace engine;

// Checks that an EngineRef field can hold scene objects, components and assets, whether it stands
// alone, in a list or inside records. The fixture registers the record and component types by
// name, and the tests then fill the same component through descriptions, cloning, direct
// assignment or TypeRegistry access. References are compared by the address they resolve to, so a
// reference to an equal but different object would fail. Assets are held through shared pointers,
// while objects and components are reached through handles.
class Sticker : public AssetObject {
public:
    Sticker() : AssetObject("sticker") {}

protected:
    std::shared_ptr<AssetObject> CloneAsset() const override { return std::make_shared<Sticker>(); }
};

// Used at two depths: directly in a Board list, and inside the pins of a Shelf.
struct Pin {
    std::string key;
    EngineRef what;
};

struct Shelf {
    std::string label;
    std::vector<Pin> pins;
};

// The fields go from simple to nested: one reference, a list of them, references inside records,
// and references inside records that are themselves held by shared pointer.
class Board : public Component {
public:
    EngineRef any;
    std::vector<EngineRef> many;
    std::vector<Pin> pins;
    std::vector<std::shared_ptr<Shelf>> shelves;
};

class EngineRefField : public EngineTest {
protected:
    // The fixture is constructed anew for each test, so the registrations run again each time. The
    // strings given here are the names that descriptions, SetField and GetField must use.
    EngineRefField() {
        TypeRegistry::RegisterRecord<Pin>("Pin").Field("key", &Pin::key).Field("what", &Pin::what);
        TypeRegistry::RegisterRecord<Shelf>("Shelf")
            .Field("label", &Shelf::label)
            .Field("pins", &Shelf::pins);
        TypeRegistry::Register<Board>("Board")
            .Field("any", &Board::any)
            .Field("many", &Board::many)
            .Field("pins", &Board::pins)
            .Field("shelves", &Board::shelves);
    }
};

TEST_F(EngineRefField, DescriptionReferencesResolveToObjectsComponentsAndAssets) {
    auto sticker = std::make_shared<Sticker>();
    ObjectDescription root;
    root.name = "root";
    // Objects and components share one set of local ids within a description: 1 and 2 are the
    // objects, 10 and 20 their boards. A LocalRef therefore needs just the number and no kind.
    root.id = 1;
    ComponentDescription board{"Board"};
    board.id = 10;
    ObjectDescription child;
    child.name = "child";
    child.id = 2;
    child.components.push_back({"Board", true, 20});
    // The board refers to the child below it, to its own object and to itself, so an id has to
    // resolve wherever its owner sits in the tree.
    board.fields = {
        {"any", LocalRef{2}},  // an object id means the object itself
        {"many", FieldList{LocalRef{20}, FieldValue(AssetPtr(sticker)), FieldValue(), LocalRef{1}}},
        {"pins", FieldList{RecordValue{"Pin", {{"key", "me"}, {"what", LocalRef{10}}}}}}};
    root.components.push_back(board);
    root.children.push_back(child);

    ObjectHandle made = Instantiate(root);
    auto b = made->GetComponent<Board>();
    ObjectHandle made_child = made->FindChild("child");
    EXPECT_EQ(b->any.Get(), made_child.Get());
    ASSERT_EQ(b->many.size(), 4u);
    EXPECT_EQ(b->many[0].Get(), made_child->GetComponent<Board>().Get());
    EXPECT_EQ(b->many[1].asset, sticker);  // held, not only named
    // The empty value keeps its place as an empty reference, so the entry after it stays at index
    // 3.
    EXPECT_FALSE(b->many[2]);
    EXPECT_EQ(b->many[3].Get(), made.Get());
    ASSERT_EQ(b->pins.size(), 1u);
    EXPECT_EQ(b->pins[0].what.Get(), b.Get());

    ComponentDescription wrong{"Board"};
    // Nothing in this description has id 99, so instantiating it throws instead of leaving the
    // field empty.
    wrong.fields = {{"any", LocalRef{99}}};
    ObjectDescription dangling;
    dangling.components.push_back(wrong);
    EXPECT_THROW(Instantiate(dangling), FieldError);
}

TEST_F(EngineRefField, ClonesRemapReferencesInsideTheTreeAndKeepOthers) {
    auto sticker = std::make_shared<Sticker>();
    ObjectHandle outside = SceneObject::Create("outside");
    ObjectHandle root = SceneObject::Create("root");
    ObjectHandle child = SceneObject::Create("child");
    child->SetParent(root);
    auto inner = child->AddComponent<Board>();
    auto b = root->AddComponent<Board>();
    b->any = child;
    // inner and root belong to the tree being cloned, so the clone must point at their copies.
    // outside and the sticker do not, so the clone must keep the very same ones.
    b->many = {EngineRef(inner), EngineRef(outside), EngineRef(sticker), EngineRef(root)};
    b->pins = {{"in", EngineRef(child)}, {"out", EngineRef(outside)}};

    ObjectHandle clone = Instantiate(root);
    auto cb = clone->GetComponent<Board>();
    ObjectHandle clone_child = clone->FindChild("child");
    EXPECT_EQ(cb->any.Get(), clone_child.Get());
    ASSERT_EQ(cb->many.size(), 4u);
    EXPECT_EQ(cb->many[0].Get(), clone_child->GetComponent<Board>().Get());
    EXPECT_EQ(cb->many[1].Get(), outside.Get());
    EXPECT_EQ(cb->many[2].asset, sticker);
    EXPECT_EQ(cb->many[3].Get(), clone.Get());
    ASSERT_EQ(cb->pins.size(), 2u);
    // Remapping also reaches references inside records: the first pin moves to the cloned child,
    // the second stays on the outside object.
    EXPECT_EQ(cb->pins[0].what.Get(), clone_child.Get());
    EXPECT_EQ(cb->pins[1].what.Get(), outside.Get());
    EXPECT_EQ(b->any.Get(), child.Get());  // the original is untouched
}

TEST_F(EngineRefField, FieldAccessTakesAnyEngineObjectAndNoneForTheGone) {
    auto sticker = std::make_shared<Sticker>();
    ObjectHandle holder = SceneObject::Create("holder");
    auto b = holder->AddComponent<Board>();
    ObjectHandle gone = SceneObject::Create("gone");
    DestroyImmediate(gone);
    auto lone = std::make_shared<Sticker>();
    // No frame runs before the checks below, so the asset must count as gone straight after this
    // call, although lone still holds its memory.
    Destroy(std::shared_ptr<AssetObject>(lone));

    struct Case {
        const char* what;
        FieldValue in;
        EngineObject* expected;
    } cases[] = {
        {"object", FieldValue(holder), holder.Get()},
        {"component", FieldValue(ComponentHandle(b)), b.Get()},
        {"asset", FieldValue(AssetPtr(sticker)), sticker.get()},
        {"none", FieldValue(), nullptr},
        {"destroyed object", FieldValue(gone), nullptr},
        {"destroyed asset", FieldValue(AssetPtr(lone)), nullptr},
    };
    // The cases write to one field in turn. None comes after the asset, so it also shows that an
    // earlier reference is cleared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TypeRegistry::SetField(*b, "any", c.in);
        EXPECT_EQ(b->any.Get(), c.expected);
        FieldValue back = TypeRegistry::GetField(*b, "any");
        if (!c.expected) {
            EXPECT_TRUE(back.IsNone());
        } else {
            // The value read back is turned into a reference again and must lead to the same
            // object, so a write followed by a read loses nothing.
            EXPECT_EQ(EngineRef(detail::EngineRefFrom(back)).Get(), c.expected);
        }
    }
    // The value keeps the object's kind, so readers can tell objects from components.
    b->any = holder;
    EXPECT_TRUE(TypeRegistry::GetField(*b, "any").Is<ObjectHandle>());
    b->any = EngineRef(b);
    EXPECT_TRUE(TypeRegistry::GetField(*b, "any").Is<ComponentHandle>());
    b->any = sticker;
    EXPECT_TRUE(TypeRegistry::GetField(*b, "any").Is<AssetPtr>());

    EXPECT_THROW(TypeRegistry::SetField(*b, "any", FieldValue(3)), FieldError);
    // A string is not looked up as an object name, even though an object called holder exists.
    EXPECT_THROW(TypeRegistry::SetField(*b, "any", FieldValue("holder")), FieldError);
}

TEST_F(EngineRefField, SharedRecordsAreWrittenAsNewRecordsAndReadBack) {
    ObjectHandle holder = SceneObject::Create("holder");
    auto b = holder->AddComponent<Board>();
    // The test keeps its own pointer to this record, to tell later whether writing the field
    // replaced the record or changed it in place.
    auto kept = std::make_shared<Shelf>(Shelf{"old", {}});
    b->shelves = {kept, nullptr};
    FieldValue read = TypeRegistry::GetField(*b, "shelves");
    ASSERT_TRUE(read.Is<FieldList>());
    ASSERT_EQ(read.As<FieldList>().size(), 2u);
    EXPECT_EQ(*read.As<FieldList>()[0].As<RecordValue>().Find("label"), FieldValue("old"));
    // The null entry reads as a record with an empty label, like a default Shelf, so the list
    // keeps its length and positions.
    EXPECT_EQ(*read.As<FieldList>()[1].As<RecordValue>().Find("label"), FieldValue(""));

    TypeRegistry::SetField(
        *b, "shelves",
        FieldList{RecordValue{
            "Shelf",
            {{"label", "new"}, {"pins", FieldList{RecordValue{"Pin", {{"what", holder}}}}}}}});
    ASSERT_EQ(b->shelves.size(), 1u);
    // Slot 0 held kept before the write, yet a new Shelf took its place, so other holders of the
    // old record see no change. The list also shrank from two entries to the one written.
    EXPECT_NE(b->shelves[0], kept);
    EXPECT_EQ(kept->label, "old");
    EXPECT_EQ(b->shelves[0]->label, "new");
    ASSERT_EQ(b->shelves[0]->pins.size(), 1u);
    EXPECT_EQ(b->shelves[0]->pins[0].what.Get(), holder.Get());
}

}  // namespace
}  // namespace enginetest
