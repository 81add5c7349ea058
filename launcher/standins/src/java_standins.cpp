// Stand-ins of the publisher's SDK, the app's bridge class and android.os.Process.
#include "launcher/java_standins.h"

#include <unistd.h>

#include <engine/application.h>
#include <java/registry.h>
#include <java/testing/process_standin.h>

namespace Morv::standins {
namespace {

// Installs replacements for four Java classes that answer from one shared state object and write
// down the calls they get. The registry's handlers hold only a weak reference to that state, so
// the caller must keep the returned pointer for as long as calls may arrive; later calls to the
// SDK and bridge classes throw a Java exception. Those handlers record a call before answering, so
// calls that end in an exception are listed too. The state guards its fields with one mutex and
// gives out copies.
constexpr const char* kOpenApi = "com.vantu.sdk.open.SDKOpenApi";
constexpr const char* kMetaUtils = "com.vantu.sdk.common.utils.MetaUtils";
constexpr const char* kBridge = "com.plimb.tovr.PlatformBridge";
// Taken from the testing library that installs this class, so recording and uninstalling use the
// same name.
constexpr const char* kProcess = java::testing::kProcessClass;

// Tries the value as each type in turn; one that matches none of them and is not null becomes
// "<value>", so recording does not fail on it.
std::string ArgText(const java::Value& value) {
    if (auto s = value.AsString()) return *s;
    if (auto i = value.AsInt()) return std::to_string(*i);
    if (auto l = value.AsLong()) return std::to_string(*l);
    if (auto b = value.AsBool()) return *b ? "true" : "false";
    if (value.IsNull()) return "null";
    return "<value>";
}

JavaCall MakeCall(const char* cls, const std::string& method, const java::Args& args) {
    JavaCall call{cls, method, {}};
    for (const auto& a : args) call.args.push_back(ArgText(a));
    return call;
}

bool Fails(const LauncherJavaState& state, const std::string& method) {
    // The loop's range is a member of the returned copy, which keeps that whole copy alive until
    // the loop ends.
    for (const auto& m : state.GetConfig().failingMethods)
        if (m == method) return true;
    return false;
}

}  // namespace

// Returns a copy, so the caller can read it without the lock. Two calls in a row may see different
// values if another thread updates between them.
LauncherJavaState::Config LauncherJavaState::GetConfig() const {
    std::lock_guard lock(mutex_);
    return config_;
}

void LauncherJavaState::Update(const std::function<void(Config&)>& change) {
    std::lock_guard lock(mutex_);
    // Runs with the mutex held, and the mutex is not recursive: the function must not call back
    // into this state's methods, or it would deadlock.
    change(config_);
}

std::vector<JavaCall> LauncherJavaState::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<JavaCall> LauncherJavaState::CallsTo(const std::string& method) const {
    std::lock_guard lock(mutex_);
    std::vector<JavaCall> out;
    for (const auto& c : calls_)
        if (c.method == method) out.push_back(c);
    return out;
}

void LauncherJavaState::ClearCalls() {
    std::lock_guard lock(mutex_);
    // Clears only the record; the count of GetEnterGame polls goes on.
    calls_.clear();
}

void LauncherJavaState::Record(JavaCall call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

int LauncherJavaState::NextEnterGamePoll() {
    std::lock_guard lock(mutex_);
    // Counts before returning, so the first poll gets 1 and a threshold of 1 is met at once.
    return ++enterGamePolls_;
}

std::shared_ptr<LauncherJavaState> InstallLauncherJavaClasses(LauncherJavaState::Config config) {
    // Each installation starts with a new state, so recorded calls and the poll count begin empty.
    auto state = std::make_shared<LauncherJavaState>();
    state->Update([&](LauncherJavaState::Config& c) { c = std::move(config); });
    // A shared pointer inside the handlers would keep the state alive for as long as they stay in
    // the registry.
    std::weak_ptr<LauncherJavaState> weak = state;
    auto self = [weak]() {
        auto s = weak.lock();
        // Throws as a Java exception, so the calling code meets it the way it meets other Java
        // failures.
        if (!s) java::Throw(java::kRuntimeException, "launcher stand-in state is gone");
        return s;
    };

    java::Registry::Install(kOpenApi)
        .Static("isFirstRun",
                [self](const java::Args& args) -> java::Value {
                    auto s = self();
                    s->Record(MakeCall(kOpenApi, "isFirstRun", args));
                    return s->GetConfig().firstRun;
                })
        .Static("launchImage", [self](const java::Args& args) -> java::Value {
            auto s = self();
            s->Record(MakeCall(kOpenApi, "launchImage", args));
            auto image = s->GetConfig().launchImage;
            // An empty value stands for Java's null, which is how a missing image is reported.
            if (!image) return {};
            return *image;
        });

    java::Registry::Install(kMetaUtils)
        .Static("pid", [self](const java::Args& args) -> java::Value {
            auto s = self();
            s->Record(MakeCall(kMetaUtils, "pid", args));
            auto pid = s->GetConfig().pid;
            // The call is already recorded here, so a test can see the attempt although it throws.
            if (!pid) java::Throw(java::kRuntimeException, "meta-data pid is not set");
            return *pid;
        });

    // Wraps a bridge method so that recording and the configured failure work alike for each one.
    // The name and body are captured by value because the handler outlives this function.
    auto bridge = [self](std::string method, std::function<java::Value(const java::Args&)> body) {
        return [self, method, body](const java::Args& args) -> java::Value {
            auto s = self();
            s->Record(MakeCall(kBridge, method, args));
            // Checked before the body runs, so a failing GetEnterGame does not advance the poll
            // count.
            if (Fails(*s, method)) java::Throw(java::kRuntimeException, method + " failed");
            return body(args);
        };
    };
    java::Registry::Install(kBridge)
        .Static("GetDeviceId", bridge("GetDeviceId",
                                      [self](const java::Args&) -> java::Value {
                                          return self()->GetConfig().deviceId;
                                      }))
        .Static("Test1", bridge("Test1", [](const java::Args&) -> java::Value { return "test1"; }))
        .Static("CountReportEvent", bridge("CountReportEvent",
                                           [](const java::Args& args) -> java::Value {
                                               // Both arguments are read as strings and the results
                                               // dropped; the reads serve only to check the call.
                                               java::Arg<std::string>(args, 0);
                                               java::Arg<std::string>(args, 1);
                                               return {};
                                           }))
        .Static("TrackUpdateBegin",
                bridge("TrackUpdateBegin", [](const java::Args&) -> java::Value { return {}; }))
        .Static("TrackUpdateEnd",
                bridge("TrackUpdateEnd", [](const java::Args&) -> java::Value { return {}; }))
        .Static("SdkCall", bridge("SdkCall",
                                  [](const java::Args& args) -> java::Value {
                                      // Checks the three string arguments in the same way.
                                      for (std::size_t i = 0; i < 3; ++i)
                                          java::Arg<std::string>(args, i);
                                      return {};
                                  }))
        .Static("GetEnterGame", bridge("GetEnterGame", [self](const java::Args&) -> java::Value {
                    auto s = self();
                    // With a threshold of 3 the first two polls answer false and the third true.
                    // Each of the two calls takes the lock for itself, one after the other.
                    return s->NextEnterGamePoll() >= s->GetConfig().enterGameAfterPolls;
                }));

    java::testing::InstallProcess({{},
                                   [self] {
                                       // Copied out before it is called, so it runs without the
                                       // state's lock and may use the state itself.
                                       auto kill = self()->GetConfig().onKillOwnProcess;
                                       if (kill) {
                                           kill();
                                       } else {
                                           engine::Application::Quit();
                                       }
                                   },
                                   [self](std::string_view method, const java::Args& args) {
                                       self()->Record(
                                           MakeCall(kProcess, std::string(method), args));
                                   }});
    return state;
}

void UninstallLauncherJavaClasses() {
    for (const char* name : {kOpenApi, kMetaUtils, kBridge, kProcess})
        java::Registry::Uninstall(name);
}

}  // namespace Morv::standins
