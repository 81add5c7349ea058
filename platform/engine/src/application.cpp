// Application facade state.
#include "engine/application.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "preferences_state.h"

namespace engine {
namespace detail {
// application_device.cpp
void NotifyQuitListeners();
void ResetDeviceState();
}  // namespace detail

namespace {

// The id is what a caller hands back to leave, since std::function objects cannot be compared with
// each other.
struct Listener {
    int id;
    std::function<void(const std::string&)> fn;
};

// The member initialisers are the start values, and Reset relies on them by assigning a fresh
// AppState. A new field therefore needs its default here.
struct AppState {
    std::string version = "1.0.0";
    std::string identifier = "com.example.client";
    PlatformId platform = PlatformId::Android;
    bool playing = false;
    bool run_in_background = false;
    int sleep_timeout = kSleepSystemSetting;
    int target_frame_rate = -1;
    // Grows with every OpenURL call until Reset.
    std::vector<std::string> opened_urls;
    std::function<void(const std::string&)> open_url_hook;
    std::string launch_url;
    std::vector<Listener> deep_link_listeners;
    int next_listener_id = 1;
    SystemLanguage language = SystemLanguage::English;
    int screen_width = 1080;
    int screen_height = 1920;
};

// Built on first use, so code running during static initialisation can call the facade. The object
// stays at one address, and Reset assigns into it instead of replacing it.
AppState& App() {
    static AppState s;
    return s;
}

// SystemLanguageName uses the enum value as index, so the order must follow SystemLanguage; value
// 10, for example, yields "English".
constexpr const char* kLanguageNames[] = {
    "Afrikaans",
    "Arabic",
    "Basque",
    "Belarusian",
    "Bulgarian",
    "Catalan",
    "Chinese",
    "Czech",
    "Danish",
    "Dutch",
    "English",
    "Estonian",
    "Faroese",
    "Finnish",
    "French",
    "German",
    "Greek",
    "Hebrew",
    "Hungarian",
    "Icelandic",
    "Indonesian",
    "Italian",
    "Japanese",
    "Korean",
    "Latvian",
    "Lithuanian",
    "Norwegian",
    "Polish",
    "Portuguese",
    "Romanian",
    "Russian",
    "SerboCroatian",
    "Slovak",
    "Slovenian",
    "Spanish",
    "Swedish",
    "Thai",
    "Turkish",
    "Ukrainian",
    "Vietnamese",
    "ChineseSimplified",
    "ChineseTraditional",
    "Hindi",
    "Unknown",
};
// Stops the build when the enum and the table differ in length, provided Unknown stays the last
// enumerator. Two swapped names would pass unnoticed.
static_assert(sizeof(kLanguageNames) / sizeof(kLanguageNames[0]) ==
              static_cast<size_t>(SystemLanguage::Unknown) + 1);

}  // namespace

const char* PlatformName(PlatformId id) {
    // Without a default label the compiler can warn about a newly added platform; the return after
    // the switch covers values that match no enumerator.
    switch (id) {
        case PlatformId::Android:
            return "Android";
        case PlatformId::IOS:
            return "IOS";
        case PlatformId::Linux:
            return "Linux";
        case PlatformId::Windows:
            return "Windows";
        case PlatformId::MacOS:
            return "MacOS";
    }
    return "Unknown";
}

const char* SystemLanguageName(SystemLanguage language) {
    // A negative value becomes a huge one as size_t, so a single comparison rejects both ends of
    // the range.
    auto i = static_cast<size_t>(language);
    return i < sizeof(kLanguageNames) / sizeof(kLanguageNames[0]) ? kLanguageNames[i] : "Unknown";
}

// The reference is to the stored string, so a later SetVersion or Reset changes what its holder
// sees. The other getters returning references behave alike.
const std::string& Application::Version() {
    return App().version;
}
void Application::SetVersion(std::string version) {
    App().version = std::move(version);
}
const std::string& Application::Identifier() {
    return App().identifier;
}
void Application::SetIdentifier(std::string id) {
    App().identifier = std::move(id);
}
PlatformId Application::Platform() {
    return App().platform;
}
void Application::SetPlatform(PlatformId id) {
    App().platform = id;
}
bool Application::IsPlaying() {
    return App().playing;
}
bool Application::RunInBackground() {
    return App().run_in_background;
}
void Application::SetRunInBackground(bool run) {
    App().run_in_background = run;
}
int Application::SleepTimeout() {
    return App().sleep_timeout;
}
void Application::SetSleepTimeout(int timeout) {
    App().sleep_timeout = timeout;
}
int Application::TargetFrameRate() {
    return App().target_frame_rate;
}
void Application::SetTargetFrameRate(int fps) {
    App().target_frame_rate = fps;
}
void Application::Quit() {
    // Listeners run before the engine is asked to quit. A std::exception from one of them is
    // logged there, so the request below is still made.
    detail::NotifyQuitListeners();
    Engine::RequestQuit();
}

void Application::OpenURL(std::string_view url) {
    AppState& a = App();
    // Recorded with or without a hook, so OpenedUrls shows the request even when nothing handles
    // it.
    a.opened_urls.emplace_back(url);
    if (a.open_url_hook) a.open_url_hook(a.opened_urls.back());
}
const std::vector<std::string>& Application::OpenedUrls() {
    return App().opened_urls;
}
void Application::SetOpenUrlHook(std::function<void(const std::string&)> hook) {
    App().open_url_hook = std::move(hook);
}

const std::string& Application::LaunchUrl() {
    return App().launch_url;
}
void Application::SetLaunchUrl(std::string url) {
    App().launch_url = std::move(url);
}

void Application::ActivateDeepLink(std::string url) {
    AppState& a = App();
    // Stored before the calls, so a listener that asks LaunchUrl already gets the new link.
    a.launch_url = std::move(url);
    auto listeners = a.deep_link_listeners;  // listeners may subscribe or leave while called
    // A listener may set another launch URL or activate a further link; the copy makes the
    // remaining listeners of this round still receive the same text.
    std::string current = a.launch_url;
    for (auto& l : listeners) {
        // Caught per listener, so one that throws a std::exception does not keep the link from
        // those after it.
        try {
            l.fn(current);
        } catch (const std::exception& e) {
            Log::Exception(e);
        }
    }
}

int Application::AddDeepLinkListener(std::function<void(const std::string&)> listener) {
    AppState& a = App();
    // Ids count up and are not handed out again after a removal; only Reset starts them at 1
    // again.
    int id = a.next_listener_id++;
    a.deep_link_listeners.push_back({id, std::move(listener)});
    return id;
}

void Application::RemoveDeepLinkListener(int id) {
    auto& l = App().deep_link_listeners;
    // An unknown id matches nothing and leaves the list as it was. Removal during ActivateDeepLink
    // takes effect from the next link on, as the current round works on its copy.
    l.erase(std::remove_if(l.begin(), l.end(), [id](const Listener& x) { return x.id == id; }),
            l.end());
}

SystemLanguage Application::GetSystemLanguage() {
    return App().language;
}
void Application::SetSystemLanguage(SystemLanguage language) {
    App().language = language;
}
int Application::ScreenWidth() {
    return App().screen_width;
}
int Application::ScreenHeight() {
    return App().screen_height;
}
void Application::SetScreenSize(int width, int height) {
    App().screen_width = width;
    App().screen_height = height;
}

// Drops listeners, the URL hook and the recorded URLs along with the settings. The device side
// keeps its own state object and has to be reset separately.
void Application::Reset() {
    App() = AppState{};
    detail::ResetDeviceState();
}

namespace detail {
// Sets the flag that Application::IsPlaying reports; it lies in detail because the facade itself
// has only the getter.
void SetPlaying(bool playing) {
    App().playing = playing;
}
}  // namespace detail

}  // namespace engine
