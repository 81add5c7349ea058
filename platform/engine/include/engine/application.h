// Application facade: version, platform, background and sleep settings, quit, URLs and deep
// links, system language, editor flag, screen size and frame-rate target. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class PlatformId { Android, IOS, Linux, Windows, MacOS };
const char* PlatformName(PlatformId id);

enum class SystemLanguage {
    Afrikaans,
    Arabic,
    Basque,
    Belarusian,
    Bulgarian,
    Catalan,
    Chinese,
    Czech,
    Danish,
    Dutch,
    English,
    Estonian,
    Faroese,
    Finnish,
    French,
    German,
    Greek,
    Hebrew,
    Hungarian,
    Icelandic,
    Indonesian,
    Italian,
    Japanese,
    Korean,
    Latvian,
    Lithuanian,
    Norwegian,
    Polish,
    Portuguese,
    Romanian,
    Russian,
    SerboCroatian,
    Slovak,
    Slovenian,
    Spanish,
    Swedish,
    Thai,
    Turkish,
    Ukrainian,
    Vietnamese,
    ChineseSimplified,
    ChineseTraditional,
    Hindi,
    Unknown,
};
// The enumerator's name ("ChineseSimplified", "English", "Unknown", ...).
const char* SystemLanguageName(SystemLanguage language);

// How the device reaches the internet now.
enum class NetworkReachability {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};

constexpr int kSleepNever = -1;          // screen never dims
constexpr int kSleepSystemSetting = -2;  // the device's own setting

class Application {
public:
    static const std::string& Version();  // default "1.0.0"
    static void SetVersion(std::string version);
    static const std::string& Identifier();  // package id; default "com.example.client"
    static void SetIdentifier(std::string id);
    static PlatformId Platform();  // default Android
    static void SetPlatform(PlatformId id);
    static bool IsEditor() { return false; }
    // True between Engine::Initialize and Engine::Shutdown.
    static bool IsPlaying();

    static bool RunInBackground();
    static void SetRunInBackground(bool run);
    static int SleepTimeout();  // seconds, or kSleepNever / kSleepSystemSetting (default)
    static void SetSleepTimeout(int timeout);
    static int TargetFrameRate();  // -1: platform default
    static void SetTargetFrameRate(int fps);

    // Asks the frame loop to stop (Engine::QuitRequested turns true).
    static void Quit();

    // Records the URL and passes it to the hook, when one is set.
    static void OpenURL(std::string_view url);
    static const std::vector<std::string>& OpenedUrls();
    static void SetOpenUrlHook(std::function<void(const std::string&)> hook);

    // URL the application was launched or last activated with ("" when none).
    static const std::string& LaunchUrl();
    static void SetLaunchUrl(std::string url);
    // The platform's deep-link activation: stores the URL, then tells every listener.
    static void ActivateDeepLink(std::string url);
    static int AddDeepLinkListener(std::function<void(const std::string&)> listener);
    static void RemoveDeepLinkListener(int id);

    static SystemLanguage GetSystemLanguage();  // default English
    static void SetSystemLanguage(SystemLanguage language);

    static int ScreenWidth();   // default 1080
    static int ScreenHeight();  // default 1920
    static void SetScreenSize(int width, int height);

    // Reachability as the platform reports it (default local area network); any thread.
    static NetworkReachability InternetReachability();
    static void SetInternetReachability(NetworkReachability reachability);
    // The device's own IPv4 addresses as text: the hook's answer when one is set, else the
    // addresses its host name resolves to.
    static std::vector<std::string> HostAddresses();
    static void SetHostAddressHook(std::function<std::vector<std::string>()> hook);
    // Called by Quit, before the frame loop stops; returns an id for RemoveQuitListener.
    static int AddQuitListener(std::function<void()> listener);
    static void RemoveQuitListener(int id);

    // Back to defaults (engine shutdown).
    static void Reset();
};

}  // namespace engine
