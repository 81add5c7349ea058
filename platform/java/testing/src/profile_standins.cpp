// Stand-ins of the album picker, the profile-picture activity and the main activity class.
#include "java/testing/profile_standins.h"

#include <mutex>
#include <thread>

#include "java/handles.h"
#include "java/registry.h"

namespace java::testing {
namespace {

// Plays the album picker and the profile activity for tests, recording calls in one shared state
// behind a mutex. Install resets that state, so SetAnswer has to follow it. FetchProfile then
// copies the chosen answer and the current listener into a new thread, which calls the listener
// back. Join waits for those threads and should come before checks on what they did.
struct StandinState {
    std::mutex mutex;
    ProfileAnswer answer;
    std::vector<AlbumCall> album_calls;
    std::vector<std::string> configs;
    int listener_sets = 0;
    InstancePtr listener;
    std::vector<std::thread> threads;
    bool off_thread = false;
};

StandinState& S() {
    static StandinState state;
    return state;
}

// Both arguments are read before anything is stored, so a call with a missing or wrongly typed one
// throws and leaves no record.
Value Album(const char* method, const Args& args) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.album_calls.push_back({method, Arg<std::string>(args, 0), Arg<std::string>(args, 1)});
    return {};
}

}  // namespace

void ProfileStandins::Install(bool with_activity) {
    // Waits for answer threads of an earlier install and clears its records and answer, so
    // repeated installs start alike.
    Uninstall();
    Registry::Install(kAlbumClass)
        .Static("OpenAlbum", [](const Args& args) { return Album("OpenAlbum", args); })
        .Static("OpenAlbumWithoutCompress",
                [](const Args& args) { return Album("OpenAlbumWithoutCompress", args); });
    Registry::Install(kBytesHolderClass).Field("Buffer", ValueKind::Bytes);
    // Has to be installed before the activity object is created below, since ClassRef throws for
    // an unknown class.
    Registry::Install("android.app.Activity");
    auto main = Registry::Install(kMainActivityClass);
    // Declared by kind so that it starts as null, which is what callers see when with_activity is
    // false.
    main.StaticField("currentActivity", ValueKind::Object);
    if (with_activity) {
        ClassRef(kMainActivityClass)
            .SetStatic("currentActivity", ClassRef("android.app.Activity").New().Ptr());
    }
    Registry::Install(kProfileActivityClass)
        .Static("setProfileInterface",
                [](const Args& args) {
                    auto& s = S();
                    std::lock_guard lock(s.mutex);
                    // Null is accepted and counted as well; a later fetch then runs its thread
                    // without calling anyone.
                    s.listener = Arg<InstancePtr>(args, 0);
                    ++s.listener_sets;
                    return Value();
                })
        .Static("FetchProfile", [](const Args& args) {
            auto& s = S();
            std::lock_guard lock(s.mutex);
            // Checked before the config is recorded, so a fetch with a null activity leaves no
            // trace, while one that throws or stays silent below is still listed.
            if (!Arg<InstancePtr>(args, 0)) Throw(kIllegalArgument, "activity is null");
            s.configs.push_back(Arg<std::string>(args, 1));
            if (s.answer.throw_on_fetch) Throw(kRuntimeException, "camera unavailable");
            if (!s.answer.answer) return Value();
            // Copies belonging to this fetch: a later SetAnswer or a new listener does not alter
            // an answer already under way.
            const auto answer = s.answer;
            const auto listener = s.listener;
            const auto caller = std::this_thread::get_id();
            s.threads.emplace_back([answer, listener, caller] {
                // Stays null when no buffer was chosen, and the listener then receives null as its
                // third argument.
                InstancePtr holder;
                if (answer.buffer) {
                    holder = ClassRef(kBytesHolderClass).New().Ptr();
                    holder->SetField("Buffer", *answer.buffer);
                }
                {
                    std::lock_guard lock(S().mutex);
                    S().off_thread = std::this_thread::get_id() != caller;
                }
                if (listener)
                    listener->Call("LocalImageCallBack", {answer.code, answer.msg, holder});
            });
            return Value();
        });
}

void ProfileStandins::Uninstall() {
    // Must come first: a running thread still looks up the bytes class and writes to the state
    // reset below.
    Join();
    for (const char* name : {kAlbumClass, kBytesHolderClass, kMainActivityClass,
                             kProfileActivityClass, "android.app.Activity"}) {
        Registry::Uninstall(name);
    }
    auto& s = S();
    std::lock_guard lock(s.mutex);
    // Back to the defaults of ProfileAnswer: code 1, "picked", no buffer.
    s.answer = {};
    s.album_calls.clear();
    s.configs.clear();
    s.listener_sets = 0;
    s.listener.reset();
    s.off_thread = false;
}

void ProfileStandins::SetAnswer(ProfileAnswer answer) {
    std::lock_guard lock(S().mutex);
    S().answer = std::move(answer);
}

// Must not be called from the listener's callback, because a thread cannot join itself.
void ProfileStandins::Join() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(S().mutex);
        // Taken out under the lock but joined outside it: the threads need the same mutex, so
        // joining while holding it could wait forever.
        threads.swap(S().threads);
    }
    for (auto& t : threads) t.join();
}

std::vector<AlbumCall> ProfileStandins::AlbumCalls() {
    std::lock_guard lock(S().mutex);
    return S().album_calls;
}

std::vector<std::string> ProfileStandins::FetchConfigs() {
    std::lock_guard lock(S().mutex);
    return S().configs;
}

int ProfileStandins::ListenerSets() {
    std::lock_guard lock(S().mutex);
    return S().listener_sets;
}

// Tells about the latest answer thread and is false until one has run, so call Join first.
bool ProfileStandins::AnsweredOffCallerThread() {
    std::lock_guard lock(S().mutex);
    return S().off_thread;
}

}  // namespace java::testing
