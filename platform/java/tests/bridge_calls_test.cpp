// Calls through the Java bridge: typed static and instance members, objects and handle release.
#include <gtest/gtest.h>

#include "java/handles.h"

namespace {

using java::Arg;
using java::Args;
using java::Bytes;
using java::ClassRef;
using java::Instance;
using java::ObjectRef;
using java::Registry;
using java::Value;
using java::ValueKind;

// Exercises the bridge from the caller's side: small classes are installed in the registry, then
// called, read and written through ClassRef and ObjectRef. The cases cover conversion of each
// result type, static fields shared between handles, objects that keep state and pass each other
// around, the end of objects when handles are released, and replacing a class. Each test installs
// what it needs itself, because the registry is shared by the whole process.
class BridgeCalls : public ::testing::Test {
protected:
    // Without this, classes installed by one test would still be found by the next.
    void TearDown() override { Registry::Clear(); }
};

TEST_F(BridgeCalls, StaticMethodsGiveEachResultType) {
    Registry::Install("com.example.Echo")
        .Static("Flag", [](const Args& a) { return Value(!Arg<bool>(a, 0)); })
        .Static("Twice", [](const Args& a) { return Value(Arg<std::int32_t>(a, 0) * 2); })
        .Static("Big", [](const Args& a) { return Value(Arg<std::int64_t>(a, 0) + 1); })
        .Static("Half", [](const Args& a) { return Value(Arg<float>(a, 0) / 2); })
        .Static(
            "Join",
            [](const Args& a) { return Value(Arg<std::string>(a, 0) + Arg<std::string>(a, 1)); })
        .Static("Reverse",
                [](const Args& a) {
                    // Arg gives a copy, so the reversed array is built without touching the
                    // caller's bytes.
                    Bytes b = Arg<Bytes>(a, 0);
                    return Value(Bytes(b.rbegin(), b.rend()));
                })
        .Static("Nothing", [](const Args&) { return Value(); });

    ClassRef echo("com.example.Echo");
    EXPECT_EQ(echo.Name(), "com.example.Echo");
    EXPECT_TRUE(echo.CallStatic<bool>("Flag", false));
    EXPECT_EQ(echo.CallStatic<std::int32_t>("Twice", 21), 42);
    // 1 << 40 does not fit in 32 bits, so a result cut to an int would show. The explicit
    // std::int64_t matters: a plain 1 would arrive as an Int and be refused by Arg<std::int64_t>.
    EXPECT_EQ(echo.CallStatic<std::int64_t>("Big", std::int64_t{1} << 40),
              (std::int64_t{1} << 40) + 1);
    EXPECT_FLOAT_EQ(echo.CallStatic<float>("Half", 3.0f), 1.5f);
    // One argument is a literal and the other a std::string; both arrive as the String kind.
    EXPECT_EQ(echo.CallStatic<std::string>("Join", "ab", std::string("cd")), "abcd");
    EXPECT_EQ(echo.CallStatic<Bytes>("Reverse", Bytes{1, 2, 3}), (Bytes{3, 2, 1}));
    EXPECT_NO_THROW(echo.CallStatic("Nothing"));
    // A void call drops a result; null reads as an empty text, array or object.
    EXPECT_NO_THROW(echo.CallStatic("Twice", 1));
    // The method returns null each time; the type asked for decides whether that reads as "", an
    // empty array or a handle that tests false.
    EXPECT_EQ(echo.CallStatic<std::string>("Nothing"), "");
    EXPECT_TRUE(echo.CallStatic<Bytes>("Nothing").empty());
    EXPECT_FALSE(echo.CallStatic<ObjectRef>("Nothing"));
}

TEST_F(BridgeCalls, StaticFieldsKeepTheirValueAcrossHandles) {
    Registry::Install("com.example.Config")
        .StaticField("Level", Value(std::int32_t{3}))
        .StaticField("Name", ValueKind::String);

    ClassRef first("com.example.Config");
    EXPECT_EQ(first.GetStatic<std::int32_t>("Level"), 3);
    // The field was declared by kind alone and so holds null, which reads as an empty text.
    EXPECT_EQ(first.GetStatic<std::string>("Name"), "");
    first.SetStatic("Level", 7);
    first.SetStatic("Name", "seven");

    // A separate handle finds the same definition, where static values live, so it sees 7 and
    // "seven".
    ClassRef second("com.example.Config");
    EXPECT_EQ(second.GetStatic<std::int32_t>("Level"), 7);
    EXPECT_EQ(second.GetStatic<std::string>("Name"), "seven");
    // A reference field takes null back.
    second.SetStatic("Name", Value());
    EXPECT_EQ(first.GetStatic<std::string>("Name"), "");
}

// A small counter class: constructor arguments, fields, methods that change state and that
// create or take other objects.
void InstallCounter() {
    Registry::Install("com.example.Counter")
        .Field("count", ValueKind::Int)
        .Field("label", ValueKind::String)
        .Ctor([](Instance& self, const Args& a) {
            // With no arguments the field is left alone and keeps its default of 0.
            if (!a.empty()) self.SetField("count", Arg<std::int32_t>(a, 0));
        })
        .Method("Add",
                [](Instance& self, const Args& a) {
                    // The pointer can be used unchecked: count is an Int field, and neither null
                    // nor another kind can be stored in it.
                    auto now = *self.GetField("count").AsInt() + Arg<std::int32_t>(a, 0);
                    self.SetField("count", now);
                    return Value(now);
                })
        .Method("Copy",
                [](Instance& self, const Args&) {
                    // Only the count is handed to the constructor, so the copy's label starts as
                    // null again.
                    ObjectRef copy =
                        ClassRef("com.example.Counter").New(*self.GetField("count").AsInt());
                    // The returned Value shares ownership, so the new object outlives the local
                    // handle.
                    return Value(copy.Ptr());
                })
        .Method("Absorb",
                [](Instance& self, const Args& a) {
                    java::InstancePtr other = Arg<java::InstancePtr>(a, 0);
                    // Goes through Add by name, which works because no lock of self is held while
                    // Absorb runs.
                    self.Call("Add", {other->GetField("count")});
                    return Value();
                })
        .Method("Self", [](Instance& self, const Args&) { return Value(self.shared_from_this()); });
}

TEST_F(BridgeCalls, ObjectsCarryStateThroughMethodsAndFields) {
    InstallCounter();
    ClassRef counter_class("com.example.Counter");

    ObjectRef a = counter_class.New(5);
    EXPECT_EQ(a.ClassName(), "com.example.Counter");
    // The constructor stored 5, and adding 2 both returns 7 and leaves 7 in the field, as the next
    // line confirms.
    EXPECT_EQ(a.Call<std::int32_t>("Add", 2), 7);
    EXPECT_EQ(a.Get<std::int32_t>("count"), 7);
    a.Set("label", "first");
    EXPECT_EQ(a.Get<std::string>("label"), "first");

    ObjectRef b = a.Call<ObjectRef>("Copy");
    ASSERT_TRUE(b);
    EXPECT_EQ(b.Get<std::int32_t>("count"), 7);
    EXPECT_EQ(b.Get<std::string>("label"), "");  // a new object starts from the defaults
    b.Call("Absorb", a);
    // The copy held 7 and took in the 7 of a; a itself is only read and stays at 7.
    EXPECT_EQ(b.Get<std::int32_t>("count"), 14);
    EXPECT_EQ(a.Get<std::int32_t>("count"), 7);

    // The same object comes back as the same instance.
    EXPECT_EQ(a.Call<ObjectRef>("Self").Ptr(), a.Ptr());
    // No constructor arguments: fields keep their defaults.
    EXPECT_EQ(counter_class.New().Get<std::int32_t>("count"), 0);
}

TEST_F(BridgeCalls, ReleasingHandlesEndsObjectsAndRefusesLaterUse) {
    InstallCounter();
    // Measured first because the counter covers the whole process and need not be zero here.
    const std::size_t before = Instance::LiveCount();
    ClassRef counter_class("com.example.Counter");
    ObjectRef a = counter_class.New(1);
    // Copying a handle shares the object instead of cloning it, so the count rises by one, not
    // two.
    ObjectRef alias = a;
    EXPECT_EQ(Instance::LiveCount(), before + 1);

    a.Release();
    EXPECT_EQ(Instance::LiveCount(), before + 1);  // still held by the second handle
    EXPECT_THROW(a.Call("Add", 1), java::BridgeError);
    alias.Release();
    // The last handle is gone, so the instance is destroyed at once and the count returns to its
    // start.
    EXPECT_EQ(Instance::LiveCount(), before);

    counter_class.Release();
    EXPECT_TRUE(counter_class.Released());
    EXPECT_THROW(counter_class.New(), java::BridgeError);
    // No method "Any" exists, yet BridgeError is expected and not a JavaException: the release
    // check comes before the lookup.
    EXPECT_THROW(counter_class.CallStatic("Any"), java::BridgeError);
}

TEST_F(BridgeCalls, ReinstallingReplacesTheClassForNewHandles) {
    Registry::Install("com.example.Version").Static("Get", [](const Args&) { return Value(1); });
    ClassRef old_handle("com.example.Version");
    Registry::Install("com.example.Version").Static("Get", [](const Args&) { return Value(2); });
    EXPECT_EQ(ClassRef("com.example.Version").CallStatic<std::int32_t>("Get"), 2);
    // A handle is tied to the definition it found when it was made, so the old one still answers 1
    // after the name leads to the new class.
    EXPECT_EQ(old_handle.CallStatic<std::int32_t>("Get"), 1);

    Registry::Uninstall("com.example.Version");
    EXPECT_FALSE(Registry::IsInstalled("com.example.Version"));
    // Lookup happens in the handle's constructor, so an uninstalled class fails there and not at
    // the first call.
    EXPECT_THROW(ClassRef("com.example.Version"), java::JavaException);
}

}  // namespace
