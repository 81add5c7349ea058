// LuaBinder: bound classes, conversions and argument errors, engine objects, callables, and
// exceptions crossing between C++ and Lua in both directions.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/type_registry.h"
#include "luabridge/binder.h"
#include "luabridge/engine_types.h"
#include "luabridge/table_adapter.h"

namespace {

// Counts the Guards alive now. A test that throws or raises through a frame holding a Guard
// expects 0 afterwards, which shows that the frame's destructors ran. The count is shared by the
// whole process, so a Guard that is never destroyed would also upset the tests that run later.
int g_guards_alive = 0;  // RAII guards of the exception tests
// Keep it a plain local: the implicit copy constructor does not count, so a copy would be
// subtracted without having been added.
struct Guard {
    Guard() { ++g_guards_alive; }
    ~Guard() { --g_guards_alive; }
};

// The values differ from the positions 0 and 1, so a script that reads Dark as 7 shows that the
// underlying value crosses to Lua.
enum class Shade { Light = 1, Dark = 7 };

struct Counter {
    explicit Counter(int start = 0) : total(start) {}
    int total = 0;
    // Scales Add only; both Bump overloads ignore it.
    int step = 1;
    int Add(int n) { return total += n * step; }
    int Bump() { return ++total; }
    // With two overloads, &Counter::Bump alone is ambiguous, so the binding has to pick one with a
    // cast.
    int Bump(int by) { return total += by; }
    int Value() const { return total; }
    void SetValue(int v) { total = v; }
    // The product is cut towards zero before it is printed: total 4 with scale 0.5 gives 2, so
    // prefix "n=" and loud give "n=2!".
    std::string Describe(const std::string& prefix, double scale, bool loud) const {
        return prefix + std::to_string(static_cast<int>(total * scale)) + (loud ? "!" : "");
    }
    // Takes and returns the enum, so a single call converts it in both directions: Light (1) goes
    // in and Dark (7) comes out.
    Shade Tone(Shade s) const { return s == Shade::Light ? Shade::Dark : Shade::Light; }
    void Fail() {
        // Must be built before the throw, or there would be no destructor for the unwinding to
        // run.
        Guard guard;
        throw std::runtime_error("counter broke");
    }
    static Counter Make(int v) { return Counter(v); }
};

// Bound as an opaque type without members, so a script can only carry it, for example from Issue
// to Redeem.
struct Token {
    int id = 0;
};

// The tests hold it in a shared_ptr and push that pointer, so calls made by scripts show up in the
// calls field that C++ reads.
class Service {
public:
    explicit Service(std::string n) : name(std::move(n)) {}
    std::string name;
    int calls = 0;
    int Apply(std::function<int(int)> f, int v) {
        // Counted before f runs, so a callback that raises still counts as a call.
        ++calls;
        return f(v);
    }
    std::function<int(int)> Doubler() const {
        // Captures nothing, so the returned function does not depend on the Service staying alive.
        return [](int v) { return v * 2; };
    }
    Token Issue(int id) const { return Token{id}; }
    int Redeem(const Token& t) const { return t.id; }
};

// Members of one name at several places: methods win over properties, a derived member over a
// base's.
struct Shape {
    int Area() const { return 1; }
    std::string Label() const { return "shape"; }
};
// Area is not virtual and merely hides Shape's. The member pointer that was bound decides which
// one runs: Shape's gives 1 even on a Square.
struct Square : Shape {
    int Area() const { return 4; }
};

// A base at a non-zero offset: a receiver reached through it must be cast.
struct Weight {
    int grams = 5;
    int Grams() const { return grams; }
};
// Token comes first, so in the usual layout Weight starts after Token's id. With id 3 and grams 5,
// a receiver used as a Weight without the cast would read 3 where 5 is expected.
struct Parcel : Token, Weight {
    Parcel() { id = 3; }
};

class Mover : public engine::Component {
public:
    float speed = 1.5f;
    engine::ObjectHandle target;
    // Holds any kind of engine object: the tests store a scene object, an asset and a component in
    // it.
    engine::EngineRef any;
    int moves = 0;
    // Returns the running total, not n, so Move(3) + Move(4) on a fresh Mover is 3 + 7 = 10.
    int Move(int n) { return moves += n; }
};

class LuaBinderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These three fields are listed only here, in the engine's registry. The Game.Mover
        // binding below names just Move, yet scripts read and write m.speed, m.target and m.any.
        engine::TypeRegistry::Register<Mover>("BinderMover")
            .Field("speed", &Mover::speed)
            .Field("target", &Mover::target)
            .Field("any", &Mover::any);
        auto registry = std::make_shared<Lua::BindingRegistry>();
        // Members given as template arguments are bound at compile time; those passed as ordinary
        // arguments are bound as callables. Both forms have to report bad arguments in the same
        // way. Half has no setter, so assigning to it is an error.
        registry->Class<Counter>("Demo.Counter")
            .Constructor<int>()
            .Method<&Counter::Add>("Add")
            .Method<static_cast<int (Counter::*)(int)>(&Counter::Bump)>("Bump")
            .Method("Describe", &Counter::Describe)
            .Method<&Counter::Tone>("Tone")
            .Method<&Counter::Fail>("Fail")
            .Method("FailToo", [](Counter& c) { c.Fail(); })
            .Method("Twice", [](Counter& c, int n) { return c.Add(n) + c.Add(n); })
            .StaticMethod("Make", &Counter::Make)
            .Property("Value", &Counter::Value, &Counter::SetValue)
            .Property("Half", [](const Counter& c) { return c.total / 2; })
            .Field("step", &Counter::step);
        registry->Enum<Shade>("Demo.Shade", {{"Light", Shade::Light}, {"Dark", Shade::Dark}});
        registry->Opaque<Token>("Demo.Token");
        registry->Class<Service>("Demo.Service")
            .Method<&Service::Apply>("Apply")
            .Method("Doubler", &Service::Doubler)
            .Method<&Service::Issue>("Issue")
            .Method<&Service::Redeem>("Redeem")
            .Property("name", [](const Service& s) { return s.name; });
        // Area is bound under two names. Square binds its own Area but no ShapeArea, so that
        // second name still reaches this function through a Square.
        registry->Class<Shape>("Demo.Shape")
            .Method<&Shape::Area>("Area")
            .Method<&Shape::Area>("ShapeArea")
            .Method("Kind", [](const Shape&) { return std::string("method"); })
            .Property("Label", &Shape::Label)
            .Property("Corners", [](const Shape&) { return 4; });
        // Kind and Label swap roles between the two classes. Kind is a property here and a method
        // in Shape, and the base's method wins; Label is a method here and a property in Shape,
        // and this one wins.
        registry->Class<Square>("Demo.Square")
            .Base<Shape>()
            .Method<&Square::Area>("Area")
            .Property("Kind", [](const Square&) { return std::string("property"); })
            .Method("Label", [](const Square&) { return std::string("square"); })
            .Property("Side", [](const Square&) { return 2; });
        registry->Class<Weight>("Demo.Weight").Method<&Weight::Grams>("Grams");
        // Names Weight as the only bound base, so scripts get Grams from it but nothing of Token.
        registry->Class<Parcel>("Demo.Parcel").Base<Weight>();
        Lua::RegisterEngineTypes(*registry);
        // Base makes Component's bound members, such as StopAllRoutines, usable on a Mover.
        registry->Class<Mover>("Game.Mover").Base<engine::Component>().Method<&Mover::Move>("Move");
        Lua::Binder::Attach(env, registry);
    }

    // Runs a chunk returning one value.
    template <class T>
    T Eval(const std::string& text) {
        // Reads the first result, so the chunk has to return at least one value.
        return env.DoString(text, "test")[0].As<T>();
    }
    // Gives an empty string when the chunk succeeds, so a search for the expected message then
    // fails the test. Exceptions other than LuaError pass through to the test.
    std::string ErrorOf(const std::string& text) {
        try {
            env.DoString(text, "test");
        } catch (const Lua::LuaError& e) {
            return e.what();
        }
        return "";
    }

    // Declared before env, so it is built first and destroyed last: the engine is there for the
    // whole life of the Lua environment.
    engine::testing::EngineFixture engine_;
    Lua::LuaEnv env;
};

TEST_F(LuaBinderTest, ClassesAreReachedLazilyUnderTheRootGlobal) {
    EXPECT_EQ(Eval<int>("local c = Native.Demo.Counter(5) c:Add(2) return c.Value"), 7);
    EXPECT_EQ(Eval<int>("return Native.Demo.Counter.Make(3).Value"), 3);
    EXPECT_EQ(Eval<int>("return Native.Demo.Shade.Dark"), 7);
    // An unknown name under Native reads as nil and does not raise.
    EXPECT_TRUE(Eval<bool>("return Native.Demo == Native.Demo and Native.Nothing == nil"));
    EXPECT_TRUE(Eval<bool>("return Native.Demo.Counter == Native.Demo.Counter"));
    // rawget skips metamethods, so it finds Game only if the earlier lookup stored it in Native.
    EXPECT_TRUE(Eval<bool>("local _ = Native.Game.Mover return rawget(Native, 'Game') ~= nil"));
}

TEST_F(LuaBinderTest, MembersReadWriteAndConvert) {
    // total is not bound and reads as nil, so the script falls through to Value: 1 + 2 * 10 = 21.
    EXPECT_EQ(Eval<int>("local c = Native.Demo.Counter(1) c.step = 10 c:Add(2) return c.total or "
                        "c.Value"),
              21);
    EXPECT_EQ(Eval<int>("local c = Native.Demo.Counter(8) c.Value = 4 return c.Half"), 2);
    // The callable gets the object by reference, so the second Add builds on the first: 2 + 3 = 5.
    EXPECT_EQ(Eval<int>("local c = Native.Demo.Counter(1) return c:Twice(1)"), 5);
    EXPECT_EQ(Eval<std::string>("return Native.Demo.Counter(4):Describe('n=', 0.5, true)"), "n=2!");
    EXPECT_EQ(Eval<int>("return Native.Demo.Counter(0):Tone(Native.Demo.Shade.Light)"), 7);
    EXPECT_TRUE(Eval<bool>("return Native.Demo.Counter(0).missing == nil"));
    // Values pushed from C++ are copies.
    Lua::Push(env.State(), Counter(9));
    lua_setglobal(env.State(), "fromCpp");
    EXPECT_EQ(Eval<int>("return fromCpp.Value"), 9);
    // The temporary Counter is gone by now; the value comes from the copy that Lua holds.
    EXPECT_EQ(env.Get<Counter>("fromCpp").total, 9);
}

TEST_F(LuaBinderTest, MethodsComeBeforePropertiesAndDerivedBeforeBase) {
    Lua::Push(env.State(), Shape{});
    lua_setglobal(env.State(), "shape");
    Lua::Push(env.State(), Square{});
    lua_setglobal(env.State(), "square");
    // Each entry is a bare expression. The loop puts "return " in front and prints the expression
    // if it is not true.
    const char* const truths[] = {
        "shape:Area() == 1 and square:Area() == 4",
        "shape:Kind() == 'method' and square:Kind() == 'method'",
        "shape.Label == 'shape' and square:Label() == 'square'",
        "square.Side == 2 and shape.Side == nil and square.Corners == 4",
        "square[1] == nil and square[true] == nil and square.nothing == nil",
        "not pcall(function() return square:nothing() end)",
        // __index called by hand, with too few or too many arguments.
        "getmetatable(square).__index(square, 'Side', 'x') == 2",
        "getmetatable(square).__index() == nil and getmetatable(square).__index(square) == nil",
    };
    for (const char* truth : truths)
        EXPECT_TRUE(Eval<bool>(std::string("return ") + truth)) << truth;
}

TEST_F(LuaBinderTest, CompileTimeMethodsTakeReceiversOfTheirClassOrDerivedOnes) {
    Lua::Push(env.State(), Shape{});
    lua_setglobal(env.State(), "shape");
    Lua::Push(env.State(), Square{});
    lua_setglobal(env.State(), "square");
    Lua::Push(env.State(), Parcel{});
    lua_setglobal(env.State(), "parcel");
    const char* const truths[] = {
        "square:ShapeArea() == 1 and shape.Area(square) == 1",  // a base's, through the derived
        "parcel:Grams() == 5",                                  // cast to a base at an offset
        "Native.Demo.Counter(2):Bump(3) == 5",                  // one of two overloads
    };
    for (const char* truth : truths)
        EXPECT_TRUE(Eval<bool>(std::string("return ") + truth)) << truth;
    struct Case {
        const char* script;
        const char* message;
    };
    // A derived object is accepted where its base is expected, but not the reverse, and a Parcel
    // is no Shape. These calls use a dot, so the receiver is itself argument #1.
    const Case cases[] = {
        {"square.Area(shape)", "bad argument #1 to 'Area' (Demo.Square expected, got Demo.Shape)"},
        {"shape.Area(parcel)", "bad argument #1 to 'Area' (Demo.Shape expected, got Demo.Parcel)"},
        {"shape.Area()", "bad argument #1 to 'Area' (Demo.Shape expected, got no value)"},
        {"parcel.Grams('x')", "bad argument #1 to 'Grams' (Demo.Weight expected, got string)"},
    };
    for (const auto& c : cases) {
        std::string err = ErrorOf(c.script);
        // Looks for a part of the text, because the error can also carry a chunk position and a
        // traceback.
        EXPECT_NE(err.find(c.message), std::string::npos) << c.script << "\n got: " << err;
    }
}

TEST_F(LuaBinderTest, ArgumentErrorsNameTheArgumentAndType) {
    struct Case {
        const char* script;
        const char* message;
    };
    // In a colon call the numbering leaves out the receiver, so #1 of Add is n; in a dot call the
    // receiver is #1. 1.5 is refused because it has a fraction, and 2 ^ 40 because it does not fit
    // an int. In the Issue rows the inner call fails first, since Counter has no such method, so
    // the outer one is never reached.
    const Case cases[] = {
        {"Native.Demo.Counter(1):Add('x')",
         "bad argument #1 to 'Add' (integer expected, got string)"},
        {"Native.Demo.Counter(1):Add(1.5)",
         "bad argument #1 to 'Add' (integer expected, got number)"},
        {"Native.Demo.Counter(1):Add()",
         "bad argument #1 to 'Add' (integer expected, got no value)"},
        {"Native.Demo.Counter(1):Describe(1, 1, true)", "bad argument #1 to 'Describe' (string"},
        {"Native.Demo.Counter(1):Describe('a', 'b', true)",
         "bad argument #2 to 'Describe' (number"},
        {"local c = Native.Demo.Counter(1) c.Add(5, 1)", "Demo.Counter expected, got number"},
        {"local c = Native.Demo.Counter(1) c.Add({}, 1)", "Demo.Counter expected, got table"},
        {"local c = Native.Demo.Counter(1) c.Describe(2, 'a', 1, true)",
         "bad argument #1 to 'Describe' (Demo.Counter expected, got number)"},
        {"local c = Native.Demo.Counter(1) c.Bump(Native.Demo.Counter.Make(1):Issue(1), 1)",
         "attempt to call a nil value (method 'Issue')"},
        {"local c = Native.Demo.Counter(1) c.step = 'x'", "integer expected, got string"},
        {"local c = Native.Demo.Counter(1) c.Half = 3", "cannot set 'Half' of Demo.Counter"},
        {"local c = Native.Demo.Counter(1) c.nope = 3", "cannot set 'nope' of Demo.Counter"},
        {"Native.Demo.Counter(2 ^ 40)", "integer expected, got number"},
        {"local s = Native.Demo.Counter(1) s.Add(Native.Demo.Counter.Make(1):Issue(1), 1)",
         "attempt to call a nil value (method 'Issue')"},
    };
    for (const auto& c : cases) {
        std::string err = ErrorOf(c.script);
        EXPECT_NE(err.find(c.message), std::string::npos) << c.script << "\n got: " << err;
    }
}

TEST_F(LuaBinderTest, CxxExceptionReachesPcallWithMessageAfterItsGuardRan) {
    for (std::string method : {"Fail", "FailToo"}) {  // bound at compile time, and as a callable
        // pcall returns false and then the message, which are r[0] and r[1].
        auto r =
            env.DoString("return pcall(function() Native.Demo.Counter(1):" + method + "() end)");
        EXPECT_FALSE(r[0].As<bool>());
        EXPECT_NE(r[1].As<std::string>().find("counter broke"), std::string::npos) << method;
        EXPECT_EQ(g_guards_alive, 0);
        // Uncaught, it reaches C++ as LuaError.
        EXPECT_NE(ErrorOf("Native.Demo.Counter(1):" + method + "()").find("counter broke"),
                  std::string::npos);
        EXPECT_EQ(g_guards_alive, 0);
    }
}

// Relies on Lua errors being raised as C++ exceptions. A longjmp would skip the destructor and
// leave the count above zero.
int CallWithGuard(lua_State* L) {
    Guard guard;
    // lua_call consumes the function it calls, so a copy is pushed and the argument stays in its
    // slot.
    lua_pushvalue(L, 1);
    lua_call(L, 0, 0);  // a Lua error here unwinds this frame
    return 0;
}

TEST_F(LuaBinderTest, LuaErrorAcrossCxxFramesRunsTheirDestructors) {
    lua_register(env.State(), "callWithGuard", CallWithGuard);
    // Two CallWithGuard frames are active when 'deep' is raised, so both Guards must be destroyed
    // on the way out to the pcall.
    auto r = env.DoString(
        "return pcall(callWithGuard, function() callWithGuard(function() error('deep') end) end)");
    EXPECT_FALSE(r[0].As<bool>());
    EXPECT_NE(r[1].As<std::string>().find("deep"), std::string::npos);
    EXPECT_EQ(g_guards_alive, 0);
    // A Lua error raised inside a C++ call back into Lua, through std::function.
    auto service = std::make_shared<Service>("svc");
    Lua::Push(env.State(), service);
    lua_setglobal(env.State(), "svc");
    // The error leaves the Lua callback, passes through the std::function and Service::Apply, and
    // has to arrive at the outer pcall with its text intact. Apply passes 3, hence "inner 3".
    r = env.DoString(
        "return pcall(function() return svc:Apply(function(v) error('inner ' .. v) end, 3) end)");
    EXPECT_FALSE(r[0].As<bool>());
    EXPECT_NE(r[1].As<std::string>().find("inner 3"), std::string::npos);
    // Values left behind by a failed call would pile up on the stack, so the height must be back
    // at zero.
    EXPECT_EQ(lua_gettop(env.State()), 0);
}

TEST_F(LuaBinderTest, CallablesAndSharedObjectsCrossBothWays) {
    auto service = std::make_shared<Service>("svc");
    Lua::Push(env.State(), service);
    lua_setglobal(env.State(), "svc");
    EXPECT_EQ(Eval<int>("return svc:Apply(function(v) return v + 1 end, 41)"), 42);
    EXPECT_EQ(Eval<int>("return svc:Doubler()(21)"), 42);
    EXPECT_EQ(Eval<int>("return svc:Redeem(svc:Issue(12))"), 12);
    EXPECT_EQ(Eval<std::string>("return svc.name"), "svc");
    // Only Apply counts, and it ran once; Doubler, Issue and Redeem leave the field alone.
    EXPECT_EQ(service->calls, 1);
    auto shared = env.Get<std::shared_ptr<Service>>("svc");
    EXPECT_EQ(shared, service);
    // A Lua function held by C++ as std::function.
    env.DoString("function triple(v) return v * 3 end");
    auto triple = env.Get<std::function<int(int)>>("triple");
    EXPECT_EQ(triple(5), 15);
    env.Dispose();
    // The std::function outlives the environment but can no longer run: calling it throws and does
    // not touch the closed state.
    EXPECT_THROW(triple(1), Lua::LuaEnvDisposedError);
    // The two owners left are the locals service and shared.
    EXPECT_EQ(service.use_count(), 2);  // the box released its share at close
}

TEST_F(LuaBinderTest, EngineObjectsUseOneCachedUserdataAndRaiseOnceDestroyed) {
    engine::ObjectHandle object = engine::SceneObject::Create("hero");
    auto mover = object->AddComponent<Mover>();
    lua_State* L = env.State();
    Lua::Push(L, mover.Get());
    lua_setglobal(L, "m");
    // Taken after the first push, which may allocate the userdata. The hundred pushes below must
    // find that one again, so the count may not move.
    size_t before = env.AllocationCount();
    for (int i = 0; i < 100; ++i) {
        Lua::Push(L, mover.Get());
        lua_pop(L, 1);
    }
    EXPECT_EQ(env.AllocationCount(), before);
    // The same object pushed through a base pointer must give the same userdata. lua_rawequal
    // ignores any __eq, so it compares identity.
    Lua::Push(L, static_cast<engine::Component*>(mover.Get()));
    lua_getglobal(L, "m");
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_settop(L, 0);

    EXPECT_EQ(Eval<int>("return m:Move(3) + m:Move(4)"), 10);
    env.DoString("m:StopAllRoutines()");  // a base's method bound at compile time
    EXPECT_NE(
        ErrorOf("Native.Demo.Counter(1).Add(m, 1)").find("Demo.Counter expected, got Game.Mover"),
        std::string::npos);
    EXPECT_EQ(Eval<std::string>("return m.gameObject.name"), "hero");
    EXPECT_DOUBLE_EQ(Eval<double>("return m.speed"), 1.5);
    // Writes a float from an integer, a bool property of the base class and a handle from an
    // engine object; the checks below read them back in C++.
    env.DoString("m.speed = 4 m.enabled = false m.target = m.gameObject");
    EXPECT_FLOAT_EQ(mover->speed, 4);
    EXPECT_FALSE(mover->Enabled());
    EXPECT_EQ(mover->target, object);
    EXPECT_NE(ErrorOf("m.target = 5").find("engine object expected, got number"),
              std::string::npos);
    EXPECT_EQ(env.Get<Mover*>("m"), mover.Get());

    // The global m still holds its userdata after this. Methods of the class and of its base, and
    // field reads, must now raise.
    engine::DestroyImmediate(object);
    for (const char* call : {"m:Move(1)", "m:StopAllRoutines()", "m:GetComponent('x')"})
        EXPECT_NE(ErrorOf(call).find("the object has been destroyed"), std::string::npos) << call;
    EXPECT_NE(ErrorOf("return m.speed").find("the object has been destroyed"), std::string::npos);
    // Asking for a handle gives an empty one and does not throw, and tostring below still works,
    // so a script can print a destroyed object.
    EXPECT_TRUE(env.Get<engine::Handle<Mover>>("m").IsNone());
    EXPECT_EQ(Eval<std::string>("return tostring(m)"), "Game.Mover (destroyed)");
}

class Sticker : public engine::AssetObject {
public:
    Sticker() : AssetObject("sticker") {}

protected:
    std::shared_ptr<engine::AssetObject> CloneAsset() const override { return nullptr; }
};

TEST_F(LuaBinderTest, AnyObjectFieldsReadAsTheObjectOrNil) {
    engine::ObjectHandle object = engine::SceneObject::Create("hero");
    auto mover = object->AddComponent<Mover>();
    auto sticker = std::make_shared<Sticker>();
    Lua::Push(env.State(), mover.Get());
    lua_setglobal(env.State(), "m");

    EXPECT_TRUE(Eval<bool>("return m.any == nil"));
    mover->any = object;
    EXPECT_EQ(Eval<std::string>("return m.any.name"), "hero");
    // An asset is held by shared_ptr and is not part of a scene, yet it reads through the same
    // field.
    mover->any = sticker;
    EXPECT_EQ(Eval<std::string>("return m.any.name"), "sticker");
    env.DoString("m.any = m");
    EXPECT_EQ(mover->any.Get(), mover.Get());
    env.DoString("m.any = m.gameObject");
    EXPECT_EQ(mover->any.Get(), object.Get());
    env.DoString("m.any = nil");
    EXPECT_FALSE(mover->any);
    EXPECT_NE(ErrorOf("m.any = 5").find("engine object expected, got number"), std::string::npos);

    engine::ObjectHandle gone = engine::SceneObject::Create("gone");
    mover->any = gone;
    engine::DestroyImmediate(gone);
    // A field that refers to a destroyed object reads as nil, whereas a userdata the script
    // already holds raises when it is used.
    EXPECT_TRUE(Eval<bool>("return m.any == nil"));
}

class Greeter : public Lua::TableAdapter {
public:
    using TableAdapter::TableAdapter;
    std::string Greet(const std::string& who) const {
        // Looks up the function in the table by name and passes the table as self, which is how
        // the script's Greet finds self.prefix.
        return CallMethod<std::string>("Greet", who);
    }
    void Wave() const { CallMethod("Wave"); }
};

TEST_F(LuaBinderTest, TablesImplementInterfaces) {
    env.DoString(
        "greeter = { prefix = 'hi ' } function greeter:Greet(w) return self.prefix .. w end");
    Greeter g(env.Get<Lua::LuaTable>("greeter"));
    EXPECT_EQ(g.Greet("bob"), "hi bob");
    EXPECT_TRUE(g.Has("Greet"));
    try {
        g.Wave();
        // FAIL returns from the test and throws nothing, so the catch below cannot swallow it.
        FAIL();
    } catch (const Lua::LuaError& e) {
        // The whole text is compared, so this error carries no chunk position or traceback.
        EXPECT_STREQ(e.what(), "no such function Wave");
    }
}

}  // namespace
