// Host reflection: types found across assemblies in load order, members through bases, objects
// typed as they were made, and the checks on what a host library describes.
#include <gtest/gtest.h>

#include "hotupdate/host_reflection.h"
#include "reflection_registration.h"

namespace {

using hotupdate::HostProperty;
using hotupdate::HostReflection;
using hotupdate::ReflectValue;

class HostReflectionTest : public ::testing::Test {
protected:
    void SetUp() override { HostReflection::Reset(); }
    void TearDown() override { HostReflection::Reset(); }
    static HostProperty Static(const char* name, int64_t value) {
        return {name, true, true, [value](const ReflectValue&) { return ReflectValue(value); }};
    }
};

struct Game {
    virtual ~Game() = default;
};
struct Enter : Game {};

TEST_F(HostReflectionTest, TypesAndInheritedMembersAcrossAssembliesInLoadOrder) {
    auto& r = HostReflection::Instance();
    // The base lives in an assembly loaded earlier; the same full name later is shadowed.
    r.AddAssembly("Kit").AddType("Kit.Singleton").AddProperty(Static("Instance", 1));
    r.AddAssembly("Game").AddType("Game.Enter", "Kit.Singleton");
    r.AddAssembly("Late").AddType("Game.Enter").AddProperty(Static("Instance", 3));

    const auto* enter = r.FindType("Game.Enter");
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter->Assembly()->Name(), "Game");
    ASSERT_NE(enter->Base(), nullptr);
    EXPECT_EQ(enter->Base()->FullName(), "Kit.Singleton");
    EXPECT_EQ(enter->FindProperty("Instance", true), nullptr);
    const auto* inherited = enter->FindPropertyInHierarchy("Instance", true);
    ASSERT_NE(inherited, nullptr);
    EXPECT_EQ(inherited->get({}).As<int64_t>(), 1);
    EXPECT_EQ(enter->FindPropertyInHierarchy("Instance", false), nullptr);
    EXPECT_EQ(r.FindType("Missing"), nullptr);
}

TEST_F(HostReflectionTest, StaticPropertyOnTheClassOrABaseAsATypedObject) {
    auto game = std::make_shared<Enter>();
    auto& kit = HostReflection::Instance().AddAssembly("Kit");
    kit.AddType("Kit.Singleton").AddProperty({"Instance", true, true, [game](const ReflectValue&) {
                                                  return ReflectValue::FromObject<Game>(game);
                                              }});
    kit.AddType("Kit.Hidden").AddProperty({"Instance", true, false, [](const ReflectValue&) {
                                               return ReflectValue(1);
                                           }});
    HostReflection::Instance().AddAssembly("Game").AddType("Game.Enter", "Kit.Singleton");
    const auto& r = HostReflection::Instance();
    EXPECT_EQ(r.GetStaticProperty<Game>("Game.Enter", "Instance").get(), game.get());
    EXPECT_EQ(r.GetStaticProperty<Enter>("Game.Enter", "Instance"), nullptr);  // made as Game
    EXPECT_EQ(r.GetStaticProperty<Game>("Game.Missing", "Instance"), nullptr);
    EXPECT_TRUE(r.GetStaticProperty("Game.Enter", "Other").IsNone());
    EXPECT_TRUE(r.GetStaticProperty("Kit.Hidden", "Instance").IsNone());  // not public
}

TEST_F(HostReflectionTest, BaseCyclesAndSelfBasesEndTheWalk) {
    auto& a = HostReflection::Instance().AddAssembly("Game");
    a.AddType("A", "B");
    a.AddType("B", "A");
    a.AddType("Self", "Self");
    EXPECT_EQ(a.FindType("A")->FindPropertyInHierarchy("X", true), nullptr);
    EXPECT_EQ(a.FindType("A")->FindMethodInHierarchy("X", false), nullptr);
    EXPECT_EQ(a.FindType("Self")->Base(), nullptr);
}

TEST_F(HostReflectionTest, ObjectsComeBackOnlyAsTheTypeTheyWereMadeAs) {
    auto enter = std::make_shared<Enter>();
    const ReflectValue asGame = ReflectValue::FromObject<Game>(enter);
    EXPECT_EQ(asGame.AsObject<Game>().get(), enter.get());
    EXPECT_EQ(asGame.AsObject<Enter>(), nullptr);
    EXPECT_EQ(ReflectValue(int64_t{4}).AsObject<Game>(), nullptr);
    EXPECT_EQ(ReflectValue(std::shared_ptr<void>(enter)).AsObject<Game>(), nullptr);
    // Identity, not type, makes two objects equal.
    EXPECT_TRUE(asGame.As<ReflectValue::Object>() ==
                ReflectValue::FromObject<Enter>(enter).As<ReflectValue::Object>());
}

int32_t Get(void*, const HostReflectValue*, HostReflectValue* out) {
    *out = HostReflectValue{};
    return 0;
}
int32_t Invoke(void*, const HostReflectValue*, const HostReflectValue*, size_t,
               HostReflectValue* out) {
    *out = HostReflectValue{};
    return 0;
}

HostClassDesc Cls(const char* assembly, const char* name, const HostPropertyDesc* props = nullptr,
                  size_t prop_count = 0, const HostMethodDesc* methods = nullptr,
                  size_t method_count = 0, const HostEnumDesc* enums = nullptr,
                  size_t enum_count = 0) {
    return {assembly, name, nullptr, props, prop_count, methods, method_count, enums, enum_count};
}

TEST_F(HostReflectionTest, MalformedHostDescriptionsAreRefused) {
    HostReflection::Instance().AddAssembly("Game").AddType("Taken");
    const HostPropertyDesc prop = {"P", 1, 1, Get, nullptr};
    const HostPropertyDesc twice[] = {prop, prop};
    const HostPropertyDesc no_getter = {"P", 1, 1, nullptr, nullptr};
    const int32_t bad_kind[] = {99};
    const HostMethodDesc bad_param = {"M", 1, bad_kind, 1, Invoke, nullptr};
    const HostMethodDesc no_params = {"M", 1, nullptr, 2, Invoke, nullptr};
    const HostEnumMember repeated[] = {{"A", 1}, {"A", 2}};
    const HostEnumDesc bad_enum = {"E", repeated, 2};
    const struct {
        const char* name;
        HostClassDesc cls;
        const char* problem;
    } cases[] = {
        {"no name", Cls("Game", nullptr), "without a name"},
        {"no assembly", Cls(nullptr, "C"), "names no assembly"},
        {"taken", Cls("Game", "Taken"), "already registered"},
        {"missing list", Cls("Game", "C", nullptr, 1), "member list is missing"},
        {"property twice", Cls("Game", "C", twice, 2), "property 1"},
        {"property without getter", Cls("Game", "C", &no_getter, 1), "property 0"},
        {"parameter kind", Cls("Game", "C", nullptr, 0, &bad_param, 1), "method 0"},
        {"parameters missing", Cls("Game", "C", nullptr, 0, &no_params, 1), "method 0"},
        {"enum member repeated", Cls("Game", "C", nullptr, 0, nullptr, 0, &bad_enum, 1),
         "malformed or repeated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hotupdate::ReflectionRegistrations r;
        auto problem = r.AddClass(&c.cls);
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
        EXPECT_TRUE(r.classes.empty());
    }
    hotupdate::ReflectionRegistrations r;
    const HostClassDesc ok = Cls("Game", "C", &prop, 1);
    EXPECT_FALSE(r.AddClass(&ok));
    EXPECT_TRUE(r.AddClass(&ok));  // twice in one library
    EXPECT_TRUE(r.AddEnum("Game", &bad_enum));
}

}  // namespace
