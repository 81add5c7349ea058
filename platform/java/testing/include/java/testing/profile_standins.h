// Installable stand-ins of the app's Android picture classes: the album picker, the
// profile-picture activity (answers from its own thread with what the test chose) and an
// activity class whose static "currentActivity" is an activity object. Every call is recorded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "java/value.h"

namespace java::testing {

inline constexpr const char* kAlbumClass = "com.zeph.zephalbum.ZephAlbum";
inline constexpr const char* kProfileActivityClass =
    "com.zeph.hesk.sdkfileserver.profile.ZephProfileActivity";
inline constexpr const char* kMainActivityClass = "com.zeph.game.MainActivity";
// Class of the object carrying the picture bytes in its field "Buffer".
inline constexpr const char* kBytesHolderClass = "com.zeph.hesk.sdkfileserver.profile.BytesObj";

// What the profile activity answers through LocalImageCallBack.
struct ProfileAnswer {
    std::int32_t code = 1;
    std::string msg = "picked";
    std::optional<Bytes> buffer;  // none: a null bytes object
    bool answer = true;           // false: FetchProfile answers nothing
    bool throw_on_fetch = false;  // FetchProfile raises a Java exception
};

struct AlbumCall {
    std::string method;
    std::string object_name;
    std::string method_name;
};

class ProfileStandins {
public:
    // Installs the four classes; the main activity's "currentActivity" holds an activity unless
    // with_activity is false.
    static void Install(bool with_activity = true);
    static void Uninstall();

    static void SetAnswer(ProfileAnswer answer);
    // Waits until every answer thread has finished.
    static void Join();

    static std::vector<AlbumCall> AlbumCalls();
    // Config texts FetchProfile received, in order.
    static std::vector<std::string> FetchConfigs();
    static int ListenerSets();
    // Thread id (as text) of the latest answer, and whether it differed from the caller's.
    static bool AnsweredOffCallerThread();
};

}  // namespace java::testing
