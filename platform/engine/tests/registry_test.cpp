// Type registry and descriptions: creation by name, is-a, fields by name with conversions and
// errors, description references, invalid descriptions that create nothing, and the contact
// calls each type overrides.
#include <engine/receivers.h>

#include "recorder.h"

namespace enginetest {
namespace {

using namespace engine;

// Registers small component types under string names and checks what can be done through those
// names: creating components, asking for ancestry, reading and writing fields, and building object
// trees from descriptions. The fixture registers the shared types again for every test, so a
// repeated identical registration has to be accepted. Tests that need other types register them in
// their own bodies. Results are mostly checked twice, through the registry and through the C++
// object behind it.
class Base : public Component {
public:
    bool flag = false;
    int number = 0;
};
// Has one member for each kind of value the field tests use. The members of Box are registered as
// separate fields with dotted names, each reached through two member pointers.
class Derived : public Base {
public:
    struct Box {
        int count = 0;
        ObjectHandle anchor;
    };
    float speed = 0;
    double precise = 0;
    std::string text;
    Vector3 offset;
    Color tint;
    ObjectHandle target;
    Handle<Base> buddy;
    std::vector<int> steps;
    std::vector<Handle<Base>> team;
    Box box;
};
// The pure virtual call means it can be registered but not instantiated, so creating it by name
// throws TypeError.
class Abstract : public Component {
public:
    virtual void Act() = 0;
};

// Base goes first because Derived names it as its base. Derived sets no order of its own and so
// takes -7 from Base.
void RegisterTypes() {
    TypeRegistry::Register<Base>("Base")
        .Field("flag", &Base::flag)
        .Field("number", &Base::number)
        .Order(-7);
    TypeRegistry::Register<Derived, Base>("Derived")
        .Field("speed", &Derived::speed)
        .Field("precise", &Derived::precise)
        .Field("text", &Derived::text)
        .Field("offset", &Derived::offset)
        .Field("tint", &Derived::tint)
        .Field("target", &Derived::target)
        .Field("buddy", &Derived::buddy)
        .Field("steps", &Derived::steps)
        .Field("team", &Derived::team)
        .Field("box.count", &Derived::box, &Derived::Box::count)
        .Field("box.anchor", &Derived::box, &Derived::Box::anchor);
    TypeRegistry::Register<Abstract>("Abstract");
}

// The EngineTest part is constructed first, so the engine is running and the recorder types are
// known before these types are added.
class RegistryTest : public EngineTest {
protected:
    RegistryTest() { RegisterTypes(); }
};

TEST_F(RegistryTest, TypesAreCreatedByNameAndKnowTheirAncestry) {
    EXPECT_TRUE(TypeRegistry::IsA("Derived", "Base"));
    EXPECT_TRUE(TypeRegistry::IsA("Derived", "Component"));
    EXPECT_FALSE(TypeRegistry::IsA("Base", "Derived"));
    EXPECT_FALSE(TypeRegistry::IsA("Missing", "Component"));
    EXPECT_EQ(TypeRegistry::Find("Derived")->ExecutionOrder(), -7) << "inherited from the base";
    // Eleven fields of its own plus flag and number from Base.
    EXPECT_EQ(TypeRegistry::Find("Derived")->AllFields().size(), 13u);
    EXPECT_THROW(TypeRegistry::Create("Missing"), TypeError);
    EXPECT_THROW(TypeRegistry::Create("Abstract"), TypeError);
    // The pairing of C++ type and name is one to one: a second name for Base and a second type for
    // its name both throw, while repeating the same pair does not.
    EXPECT_THROW(TypeRegistry::Register<Base>("OtherName"), TypeError);
    EXPECT_THROW(TypeRegistry::Register<Recorder>("Base"), TypeError);
    EXPECT_NO_THROW(TypeRegistry::Register<Base>("Base"));

    ObjectHandle o = SceneObject::Create("o");
    ComponentHandle c = o->AddComponent("Derived");
    EXPECT_TRUE(c.As<Derived>());
    EXPECT_EQ(c->TypeName(), "Derived");
    // A lookup by a base type, whether by name or by template argument, finds the derived
    // component.
    EXPECT_TRUE(o->GetComponent("Base") == c);
    EXPECT_TRUE(o->GetComponent<Base>() == c);
    EXPECT_THROW(o->AddComponent("Abstract"), TypeError);
}

// Used before its registration ran (a component added in code first): the later registration
// gives it its name and base, whichever of the two came first.
class FirstUsedBase : public Component {
public:
    int level = 0;
};
class FirstUsed : public FirstUsedBase {};

TEST_F(RegistryTest, ATypeUsedBeforeItsRegistrationTakesTheRegisteredNameAndBase) {
    ObjectHandle o = SceneObject::Create("o");
    // Adding by C++ type works without a registration; until one arrives, the type counts as a
    // direct child of Component.
    o->AddComponent<FirstUsed>();
    ASSERT_EQ(TypeRegistry::Of<FirstUsed>().base, TypeRegistry::Find("Component"));

    TypeRegistry::Register<FirstUsedBase>("FirstUsedBase").Field("level", &FirstUsedBase::level);
    TypeRegistry::Register<FirstUsed, FirstUsedBase>("FirstUsed");
    const TypeInfo* info = TypeRegistry::Find("FirstUsed");
    ASSERT_TRUE(info);
    // Registration completes the TypeInfo made on first use instead of creating another. That is
    // why the component added earlier reports the new name below.
    EXPECT_EQ(info, &TypeRegistry::Of<FirstUsed>());
    EXPECT_TRUE(TypeRegistry::IsA("FirstUsed", "FirstUsedBase"));
    EXPECT_TRUE(info->FindField("level"));
    EXPECT_EQ(o->GetComponent<FirstUsed>()->TypeName(), "FirstUsed");
    // Once named, it keeps its name.
    EXPECT_THROW(TypeRegistry::Register<FirstUsed>("Renamed"), TypeError);
}

TEST_F(RegistryTest, FieldsAreSetByNameWithNumericConversions) {
    ObjectHandle o = SceneObject::Create("o");
    auto d = o->AddComponent<Derived>();
    ObjectHandle other = SceneObject::Create("other");
    auto buddy = other->AddComponent<Base>();
    // Each row writes one value and reads it back in the form the registry returns: integers as
    // int64_t, floating values as double, component references as ComponentHandle. So 3.0 written
    // to number comes back as the integer 3, and a three-element colour gets alpha 1. The rows
    // share one component and run in order, so the second buddy row clears the reference set by
    // the first.
    struct Case {
        const char* field;
        FieldValue in;
        FieldValue expected;
    } cases[] = {
        {"flag", true, true},
        {"number", 3.0, int64_t{3}},
        {"speed", int64_t{2}, 2.0},
        {"precise", 0.125, 0.125},
        {"text", "hi", std::string("hi")},
        {"offset", FieldList{1, 2, 3}, Vector3{1, 2, 3}},
        {"tint", FieldList{1, 0.5, 0}, Color{1, 0.5f, 0, 1}},
        {"target", other, other},
        {"buddy", other, ComponentHandle(buddy)},  // an object gives its component of the type
        {"buddy", FieldValue(), ComponentHandle()},
        {"steps", FieldList{1, 2.0, 3}, FieldList{int64_t{1}, int64_t{2}, int64_t{3}}},
        {"box.count", 4.0, int64_t{4}},
        {"box.anchor", other, other},
    };
    for (const auto& c : cases) {
        TypeRegistry::SetField(*d, c.field, c.in);
        EXPECT_TRUE(TypeRegistry::GetField(*d, c.field) == c.expected) << c.field;
    }
    // The same values seen through the C++ members, which shows that the conversions reached the
    // object itself.
    EXPECT_EQ(d->number, 3);
    EXPECT_FLOAT_EQ(d->speed, 2.0f);
    EXPECT_EQ(d->steps, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(d->box.count, 4);
    EXPECT_TRUE(d->box.anchor == other);
}

TEST_F(RegistryTest, BadFieldsAndValuesAreRefusedWithoutChangingTheComponent) {
    ObjectHandle o = SceneObject::Create("o");
    auto d = o->AddComponent<Derived>();
    // A marker value: both number rows below must fail without replacing it.
    d->number = 9;
    ObjectHandle bare = SceneObject::Create("bare");
    // Numbers convert only when nothing is lost, so 2.5 is refused for an int although 3.0 is
    // accepted in the test above. Lists need the right length and element kind: two numbers cannot
    // fill a Vector3, and a string cannot go into steps.
    struct Case {
        const char* field;
        FieldValue value;
    } cases[] = {
        {"missing", 1},
        {"number", "text"},
        {"number", 2.5},
        {"text", 4},
        {"offset", FieldList{1, 2}},
        {"buddy", bare},  // no Base on that object
        {"steps", 3},
        {"steps", FieldList{"x"}},
        {"target", LocalRef{1}},  // only meaningful inside a description
    };
    for (const auto& c : cases)
        EXPECT_THROW(TypeRegistry::SetField(*d, c.field, c.value), FieldError) << c.field;
    EXPECT_EQ(d->number, 9);
}

TEST_F(RegistryTest, DescriptionReferencesResolveToTheInstantiatedParts) {
    ObjectDescription root;
    root.name = "root";
    root.id = 1;
    ComponentDescription leader{"Derived"};
    leader.id = 10;
    ObjectDescription child;
    child.name = "child";
    child.id = 2;
    // In order: type, enabled flag, id, fields. The false is what the check of Enabled at the end
    // looks for.
    child.components.push_back({"Base", false, 20, {{"number", 4}}});
    // References use the ids given in the description. Id 2 is the child object, so target takes
    // the object and buddy takes its Base component. In team, 20 is that Base directly and 10 is
    // the leader itself, accepted because Derived is a Base. The child is described after the
    // leader, so references cannot be settled while the leader alone exists.
    leader.fields = {{"target", LocalRef{2}},
                     {"buddy", LocalRef{2}},  // object id: its Base component
                     {"team", FieldList{LocalRef{20}, LocalRef{10}}},
                     {"offset", Vector3{0, 1, 0}}};
    // This stores a copy, so the fields of leader must be complete by now.
    root.components.push_back(leader);
    root.children.push_back(child);

    ObjectHandle made = Instantiate(root);
    auto d = made->GetComponent<Derived>();
    ObjectHandle made_child = made->FindChild("child");
    auto b = made_child->GetComponent<Base>();
    EXPECT_TRUE(d->target == made_child);
    EXPECT_TRUE(d->buddy == b);
    ASSERT_EQ(d->team.size(), 2u);
    EXPECT_TRUE(d->team[0] == b);
    EXPECT_TRUE(d->team[1] == d);
    EXPECT_FALSE(b->Enabled());
    EXPECT_EQ(b->number, 4);
}

TEST_F(RegistryTest, InvalidDescriptionThrowsAndCreatesNothing) {
    // Builds a valid two-level tree and lets edit spoil only the child. The fault therefore lies
    // below a sound root, which must not be left behind when instantiation fails. The parameter is
    // auto because each lambda passed in has its own type.
    auto broken = [](auto edit) {
        ObjectDescription root;
        root.name = "root";
        root.components.push_back({"Base", true, 0, {{"number", 1}}});
        ObjectDescription child;
        child.name = "child";
        child.components.push_back({"Derived"});
        root.children.push_back(child);
        edit(root.children[0]);
        return root;
    };
    struct Case {
        const char* what;
        ObjectDescription d;
    } cases[] = {
        {"unknown type", broken([](ObjectDescription& c) { c.components[0].type = "Nope"; })},
        {"abstract type", broken([](ObjectDescription& c) { c.components[0].type = "Abstract"; })},
        {"unknown field", broken([](ObjectDescription& c) {
             c.components[0].fields = {{"nope", 1}};
         })},
        {"wrong kind", broken([](ObjectDescription& c) {
             c.components[0].fields = {{"speed", "fast"}};
         })},
        {"dangling id", broken([](ObjectDescription& c) {
             // No part of this tree has the id 77.
             c.components[0].fields = {{"target", LocalRef{77}}};
         })},
        {"bad layer", broken([](ObjectDescription& c) { c.layer = 40; })},
    };
    // Both the root count and a search by name are compared for each row, so neither a leftover
    // object nor a leftover name goes unnoticed.
    size_t before = Scenes::ActiveScene().RootCount();
    for (const auto& c : cases) {
        // The rows break different rules, so only the fact that something is thrown is checked.
        EXPECT_ANY_THROW(Instantiate(c.d)) << c.what;
        EXPECT_EQ(Scenes::ActiveScene().RootCount(), before) << c.what;
        EXPECT_TRUE(SceneObject::Find("root") == nullptr) << c.what;
    }
}

TEST_F(RegistryTest, NamedTypesReportTheirOwnName) {
    // Ties a name to a factory instead of a C++ type. The factory builds a plain Base, yet the
    // component reports the name it was created under and still counts as a Base.
    TypeInfo& scripted = TypeRegistry::RegisterNamed("ScriptedBase", "Base",
                                                     [] { return std::make_unique<Base>(); });
    // Registering the name again returns the existing entry. The null factory does not replace the
    // first one, since AddComponent still works below.
    EXPECT_EQ(&TypeRegistry::RegisterNamed("ScriptedBase", "Base", nullptr), &scripted);
    ObjectHandle o = SceneObject::Create("o");
    ComponentHandle c = o->AddComponent("ScriptedBase");
    EXPECT_EQ(c->TypeName(), "ScriptedBase");
    EXPECT_TRUE(c->IsA("Base"));
    EXPECT_TRUE(o->GetComponent("ScriptedBase") == c);
    TypeRegistry::SetField(*c, "number", 5);
    EXPECT_EQ(c.As<Base>()->number, 5);
}

// Contact receivers overriding some of their calls, in the ways a type can.
class EnterOnly2D : public Component, public CollisionReceiver2D {
public:
    void OnCollisionEnter2D(const Collision2D&) override {}
};
class StaysInBase2D : public Component, public CollisionReceiver2D {
public:
    void OnCollisionStay2D(const Collision2D&) override {}
};
// Overrides only the exit call; its stay call comes from the class between it and the interface,
// and both must be reported.
class StaysFromBase2D : public StaysInBase2D {
public:
    void OnCollisionExit2D(const Collision2D&) override {}
};
// The override cannot be called through this class from outside, but it still has to be counted.
class ProtectedStay2D : public Component, public CollisionReceiver2D {
protected:
    void OnCollisionStay2D(const Collision2D&) override {}
};
class TriggerStayOnly : public Component, public TriggerReceiver {
public:
    void OnTriggerStay(Collider&) override {}
};
// Implements one call from each of two interfaces, so the table below looks at it twice with
// different masks.
class BothKinds2D : public Component, public CollisionReceiver2D, public TriggerReceiver2D {
public:
    void OnCollisionEnter2D(const Collision2D&) override {}
    void OnTriggerExit2D(Collider2D&) override {}
};

TEST_F(RegistryTest, ContactCallsAreTheOnesTheTypeOverrides) {
    constexpr uint32_t kCollision2D =
        kCallCollisionEnter2D | kCallCollisionStay2D | kCallCollisionExit2D;
    constexpr uint32_t kTrigger2D = kCallTriggerEnter2D | kCallTriggerStay2D | kCallTriggerExit2D;
    constexpr uint32_t kTrigger = kCallTriggerEnter | kCallTriggerStay | kCallTriggerExit;
    // The factory makes an enter-only type, but the last row expects every collision and 3D
    // trigger bit. A type registered by name reports all of these calls, whatever its factory
    // builds.
    TypeRegistry::RegisterNamed("ScriptedStays", "Component",
                                [] { return std::make_unique<EnterOnly2D>(); });
    struct Case {
        const char* what;
        const TypeInfo& type;
        uint32_t calls;  // the bits looked at
        uint32_t expected;
    } cases[] = {
        {"enter only", TypeRegistry::Of<EnterOnly2D>(), kCollision2D, kCallCollisionEnter2D},
        {"stay in the base", TypeRegistry::Of<StaysInBase2D>(), kCollision2D, kCallCollisionStay2D},
        {"stay inherited from an intermediate base", TypeRegistry::Of<StaysFromBase2D>(),
         kCollision2D, kCallCollisionStay2D | kCallCollisionExit2D},
        {"protected override", TypeRegistry::Of<ProtectedStay2D>(), kCollision2D,
         kCallCollisionStay2D},
        {"3D trigger stay", TypeRegistry::Of<TriggerStayOnly>(), kTrigger, kCallTriggerStay},
        {"two interfaces, collision side", TypeRegistry::Of<BothKinds2D>(), kCollision2D,
         kCallCollisionEnter2D},
        {"two interfaces, trigger side", TypeRegistry::Of<BothKinds2D>(), kTrigger2D,
         kCallTriggerExit2D},
        {"registered by name", *TypeRegistry::Find("ScriptedStays"), kCollision2D | kTrigger,
         kCollision2D | kTrigger},
    };
    // The mask hides calls outside the group under test. For BothKinds2D the collision mask leaves
    // only the enter bit and the trigger mask only the exit bit.
    for (const Case& c : cases) EXPECT_EQ(c.type.contact_calls & c.calls, c.expected) << c.what;
}

}  // namespace
}  // namespace enginetest
