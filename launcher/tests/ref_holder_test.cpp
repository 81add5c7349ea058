// Reference holder and the instantiation hook.
#include <engine/log.h>
#include <engine/scene_object.h>

#include "launcher/inject_object.h"
#include "launcher/ref_holder.h"
#include "launcher/resource_interface.h"
#include "launcher_env.h"

namespace Morv::test {
namespace {

struct Service {
    // This text is the key under which the holder files the type. ServiceCopy below carries the
    // same text, so an object stored as one is found when asking for the other.
    static constexpr std::string_view kRefTypeName = "Tests.Service";
    virtual ~Service() = default;
    int value = 0;
};
struct OtherService {
    static constexpr std::string_view kRefTypeName = "Tests.OtherService";
};
struct DerivedService : Service {
    static constexpr std::string_view kRefTypeName = "Tests.DerivedService";
};

// A second definition of Service, as another library (the host) would compile it.
struct ServiceCopy {
    // Equal to Service::kRefTypeName on purpose, while the C++ type is unrelated. The members also
    // match Service in order and type, because the holder hands the object out as a Service.
    static constexpr std::string_view kRefTypeName = "Tests.Service";
    virtual ~ServiceCopy() = default;
    int value = 0;
};

// A loader as a host would register it.
class HostLoader : public ResourceInterface {
public:
    // This loader and the stream loader finish with null; only RefLoadTextAsync returns something
    // a test can check.
    engine::Task<std::shared_ptr<void>> LoadResourceAsync(std::string, std::string, bool,
                                                          GameFramework::IAssetContext*,
                                                          std::int32_t) override {
        co_return nullptr;
    }
    engine::Task<std::shared_ptr<std::istream>> RefLoadTextStreamAsync(
        std::string, bool, GameFramework::IAssetContext*, std::int32_t) override {
        co_return nullptr;
    }
    // Packs the path, the context's token and the priority into the result, so one string
    // comparison shows that all three arguments arrived. A null context is written as -1, which
    // can't be mistaken for the 42 of Context.
    engine::Task<std::string> RefLoadTextAsync(std::string path, bool,
                                               GameFramework::IAssetContext* context,
                                               std::int32_t priority) override {
        co_return path + "#" + std::to_string(context ? context->Token() : -1) + "#" +
            std::to_string(priority);
    }
};

struct Context : GameFramework::IAssetContext {
    std::int32_t Token() const override { return 42; }
};

TEST(LaunchRefHolder, StoresOneObjectPerExactType) {
    // The holder is static state shared by all tests in the process, so each test that uses it
    // directly empties it at both ends.
    LaunchRefHolder::Clear();
    EXPECT_EQ(LaunchRefHolder::GetRefHoldObj<ResourceInterface>(), nullptr);

    auto x = std::make_shared<Service>();
    auto y = std::make_shared<Service>();
    LaunchRefHolder::SetRef(x);
    // The second object of the same type replaces the first without an error; the check below
    // expects y, not x.
    LaunchRefHolder::SetRef(y);
    EXPECT_EQ(LaunchRefHolder::GetRefHoldObj<Service>(), y);

    // Stored under its own class, a derived object is not found by its base, nor the other way.
    auto derived = std::make_shared<DerivedService>();
    // The template argument is deduced from the pointer, so the key is Tests.DerivedService and
    // the entry for Service still holds y.
    LaunchRefHolder::SetRef(derived);
    EXPECT_EQ(LaunchRefHolder::GetRefHoldObj<DerivedService>(), derived);
    EXPECT_EQ(LaunchRefHolder::GetRefHoldObj<Service>(), y);
    // Naming Service explicitly converts the pointer first and files it under Tests.Service, which
    // pushes y out.
    LaunchRefHolder::SetRef<Service>(derived);  // stored under the base type on purpose
    EXPECT_EQ(LaunchRefHolder::GetRefHoldObj<Service>().get(), derived.get());
    LaunchRefHolder::Clear();
}

TEST(LaunchRefHolder, WrongKindAndMissingTypeAreErrors) {
    LaunchRefHolder::Clear();
    // This overload takes the key and the object separately, so a mismatched pair can be stored.
    // The mismatch shows only when the object is read back, as InvalidCastError.
    LaunchRefHolder::SetRef(TypeOf<Service>(), RefObject::Of(std::make_shared<OtherService>()));
    EXPECT_THROW(LaunchRefHolder::GetRefHoldObj<Service>(), InvalidCastError);
    // An empty key, in contrast, is refused at once when storing.
    EXPECT_THROW(LaunchRefHolder::SetRef(RefType{}, RefObject::Of(std::make_shared<Service>())),
                 ArgumentError);
    LaunchRefHolder::Clear();
}

TEST(LaunchRefHolder, TypeIdentityIsTheNameNotTheCppType) {
    LaunchRefHolder::Clear();
    auto held = std::make_shared<ServiceCopy>();
    held->value = 7;
    LaunchRefHolder::SetRef(held);
    auto seen = LaunchRefHolder::GetRefHoldObj<Service>();
    ASSERT_NE(seen, nullptr);
    // The two pointer types are unrelated and can't be compared directly, so both go through
    // void*. Equality proves that the holder returned the stored object itself and not a copy.
    EXPECT_EQ(static_cast<void*>(seen.get()), static_cast<void*>(held.get()));
    LaunchRefHolder::Clear();
}

class RegisteredLoaderTest : public LauncherTest {};

TEST_F(RegisteredLoaderTest, CallersReachTheHostLoaderAndPassTheContextThrough) {
    // The base type must be named here: with a deduced type the loader would be filed under
    // another key, and the lookup by ResourceInterface below would not find it.
    LaunchRefHolder::SetRef<ResourceInterface>(std::make_shared<HostLoader>());
    auto loader = LaunchRefHolder::GetRefHoldObj<ResourceInterface>();
    ASSERT_NE(loader, nullptr);
    std::string text;
    Context context;
    // Loader, context and output pointer are parameters rather than captures, because a coroutine
    // copies its parameters into its own frame, while captures stay behind in the lambda object.
    auto run = [](std::shared_ptr<ResourceInterface> l, GameFramework::IAssetContext* c,
                  std::string* out) -> engine::Task<void> {
        *out = co_await l->RefLoadTextAsync("Assets/Lua/a.txt", true, c, 3);
    };
    engine::StartTask(run(loader, &context, &text));
    // The text starts empty and the loader's result never is, so a non-empty text serves as the
    // sign that the task has finished.
    ASSERT_TRUE(RunUntil([&] { return !text.empty(); }, 10));
    EXPECT_EQ(text, "Assets/Lua/a.txt#42#3");
}

TEST_F(RegisteredLoaderTest, InjectHookLogsAndReturnsTheObject) {
    engine::LogCapture log;
    auto object = engine::SceneObject::Create("Hero");
    EXPECT_EQ(Inject::InjectObject::OnInstantiate(object), object);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "InjectObject OnInstantiate Hero"));
    // An empty handle is accepted too: it is logged with an empty name and comes back as an empty
    // handle.
    EXPECT_EQ(Inject::InjectObject::OnInstantiate({}), engine::ObjectHandle());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "InjectObject OnInstantiate "));
}

}  // namespace
}  // namespace Morv::test
