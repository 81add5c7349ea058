// Interface proxies: Java calls reach the callables with their arguments, results come back,
// unknown methods and thrown errors become Java exceptions.
#include <gtest/gtest.h>

#include <java/handles.h>
#include <java/interface_proxy.h>

namespace {

TEST(InterfaceProxy, CallsReachTheCallablesAndErrorsBecomeJavaExceptions) {
    java::InterfaceProxy proxy("com.example.Listener");
    std::int32_t seen = 0;
    proxy.On("OnCode", [&](const java::Args& args) {
        seen = java::Arg<std::int32_t>(args, 0);
        return java::Value(java::Arg<std::string>(args, 1) + "!");
    });
    proxy.On("Fail", [](const java::Args&) -> java::Value { throw std::runtime_error("boom"); });

    const auto object = proxy.Object();
    EXPECT_EQ(object.ClassName(), "com.example.Listener");
    EXPECT_EQ(object.Call<std::string>("OnCode", std::int32_t{7}, std::string("hi")), "hi!");
    EXPECT_EQ(seen, 7);
    try {
        object.Call("Fail");
        FAIL() << "no exception";
    } catch (const java::JavaException& e) {
        EXPECT_EQ(e.JavaClassName(), java::kRuntimeException);
    }
    try {
        object.Call("Missing");
        FAIL() << "no exception";
    } catch (const java::JavaException& e) {
        EXPECT_EQ(e.JavaClassName(), java::kNoSuchMethod);
    }
    // A method added later is found by later calls.
    proxy.On("Later", [](const java::Args&) { return java::Value(true); });
    EXPECT_TRUE(object.Call<bool>("Later"));
}

}  // namespace
