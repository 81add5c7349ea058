// Java-side exceptions of the bridge: missing members, mismatched signatures, thrown exceptions.
#include <gtest/gtest.h>

#include <functional>

#include "java/handles.h"

namespace {

using java::Arg;
using java::Args;
using java::ClassRef;
using java::Instance;
using java::Registry;
using java::Value;

// Installs one fake Java class before each test and clears the registry after it, so each test
// starts from the same members and values. The first test runs a table of failing calls through a
// single try block and compares the exception's class, message and what() text. The second checks
// that refused stores and a thrown exception leave values and later calls intact, and the third
// tells misuse of a handle apart from Java-side errors.
class BridgeErrors : public ::testing::Test {
protected:
    void SetUp() override {
        Registry::Install("com.example.Bridge")
            .Static("GetEnterGame", [](const Args&) { return Value(true); })
            .Static("Fail",
                    [](const Args&) -> Value {
                        // The lambda has no return statement, so without its written return type
                        // it would be deduced as returning void.
                        java::Throw("java.lang.IllegalStateException", "not ready");
                    })
            .Static("Crash", [](const Args&) -> Value { throw std::runtime_error("native boom"); })
            .Static("Need", [](const Args& a) { return Value(Arg<std::int32_t>(a, 0)); })
            .StaticField("Count", Value(std::int32_t{1}))
            .Method("Ping", [](Instance&, const Args&) { return Value(); })
            .Field("state", Value(false));
    }
    void TearDown() override { Registry::Clear(); }
};

struct ErrorCase {
    const char* name;
    // Some of the lambdas capture `bridge` by reference, which a plain function pointer could not
    // hold; they must run while that local is alive.
    std::function<void()> call;
    const char* java_class;
    const char* message_part;
};

TEST_F(BridgeErrors, RaiseTheBridgesJavaException) {
    // Makes a new ClassRef at each use, inside the case's own try block, so no case depends on a
    // handle used by another.
    auto bridge = [] { return ClassRef("com.example.Bridge"); };
    // A type mismatch on a result or field is expected as a missing member: Count holds an int32,
    // so reading it as a string gives kNoSuchField. A wrong argument gives kIllegalArgument
    // instead.
    const ErrorCase cases[] = {
        {"missing class", [] { ClassRef("com.example.Missing"); }, java::kClassNotFound,
         "com.example.Missing"},
        {"missing static method", [&] { bridge().CallStatic<bool>("isFirstRun"); },
         java::kNoSuchMethod, "isFirstRun"},
        {"result of another type", [&] { bridge().CallStatic<std::int32_t>("GetEnterGame"); },
         java::kNoSuchMethod, "GetEnterGame"},
        {"missing static field", [&] { bridge().GetStatic<std::int32_t>("Other"); },
         java::kNoSuchField, "Other"},
        {"static field of another type", [&] { bridge().GetStatic<std::string>("Count"); },
         java::kNoSuchField, "Count"},
        {"store of another type", [&] { bridge().SetStatic("Count", "x"); }, java::kNoSuchField,
         "Count"},
        {"missing instance method", [&] { bridge().New().Call("Pong"); }, java::kNoSuchMethod,
         "Pong"},
        {"missing instance field", [&] { bridge().New().Get<bool>("other"); }, java::kNoSuchField,
         "other"},
        {"constructor arguments without constructor", [&] { bridge().New(1); }, java::kNoSuchMethod,
         "constructor"},
        {"method throws", [&] { bridge().CallStatic("Fail"); }, "java.lang.IllegalStateException",
         "not ready"},
        {"native error inside method", [&] { bridge().CallStatic("Crash"); },
         java::kRuntimeException, "native boom"},
        {"argument missing", [&] { bridge().CallStatic("Need"); }, java::kIllegalArgument,
         "argument 0"},
        {"argument of another type", [&] { bridge().CallStatic("Need", "one"); },
         java::kIllegalArgument, "argument 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // Reached only when the call returned normally. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const java::JavaException& e) {
            EXPECT_EQ(e.JavaClassName(), c.java_class);
            EXPECT_NE(e.Message().find(c.message_part), std::string::npos) << e.Message();
            EXPECT_EQ(std::string(e.what()), std::string(c.java_class) + ": " + e.Message());
        } catch (const std::exception& e) {
            // Takes a native error that came through untranslated, such as the runtime_error
            // thrown by Crash.
            ADD_FAILURE() << "other error: " << e.what();
        }
    }
}

TEST_F(BridgeErrors, FailedCallsLeaveStateUntouched) {
    ClassRef bridge("com.example.Bridge");
    // The value is a float and the field an int32, so the store must be refused before anything is
    // written; the next line still reads 1.
    EXPECT_THROW(bridge.SetStatic("Count", 2.5f), java::JavaException);
    EXPECT_EQ(bridge.GetStatic<std::int32_t>("Count"), 1);
    auto obj = bridge.New();
    // An int is not converted to bool here, even though 1 would fit.
    EXPECT_THROW(obj.Set("state", 1), java::JavaException);
    EXPECT_FALSE(obj.Get<bool>("state"));
    // After a Java exception the class still answers.
    EXPECT_THROW(bridge.CallStatic("Fail"), java::JavaException);
    EXPECT_TRUE(bridge.CallStatic<bool>("GetEnterGame"));
}

TEST_F(BridgeErrors, MisuseOfAHandleIsNotAJavaException) {
    ClassRef bridge("com.example.Bridge");
    bridge.Release();
    bool java_side = false;
    try {
        // The JavaException handler stands first, so it takes that exception even where
        // BridgeError would match as well.
        bridge.CallStatic<bool>("GetEnterGame");
    } catch (const java::JavaException&) {
        java_side = true;
    } catch (const java::BridgeError&) {
    }
    EXPECT_FALSE(java_side);
    EXPECT_THROW(java::ObjectRef().Call("Ping"), java::BridgeError);
}

}  // namespace
