// The start-up sequence of the launcher component Morv::Launch, from its first frame to the logo
// scene: step reports, deep links, launch texts, the first-run privacy form, the entrance with
// its tries, the forced-update check, the bundle update with the consent dialog above 100 MiB,
// the hot-update code, and the logo scene. Install() hands it to Launch. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <engine/handle.h>
#include <engine/task.h>
#include <launcher/launch.h>

namespace Morv {

class LaunchSequence {
public:
    // Consent threshold (100 MiB): a larger update asks the player first.
    static constexpr std::int64_t kConsentBytes = 104857600;
    static constexpr int kEntranceTries = 3;
    static constexpr double kEntranceRetryWaitSeconds = 3.0;
    static constexpr const char* SPLASH_IMG_PATH = "Assets/Res/Splash/mini_game_09.png";
    static constexpr const char* SPLASH_BUNDLENAME_KEY = "SplashBundleName";
    static constexpr const char* LOGO_SCENE_PATH =
        "Assets/wexa/WexaD1/Built-in/SceneLogo/Morv_Logo.scene";
    static constexpr const char* LOGO_SCENE_NAME = "Morv_Logo";
    static constexpr const char* kPrivacyPackageIds[2] = {"2080001", "2080051"};
    static constexpr const char* kPublisherSdkClass = "com.vantu.sdk.open.SDKOpenApi";
    static constexpr const char* kBridgeClass = "com.plimb.tovr.PlatformBridge";
    static constexpr const char* kDllAssetFolder = "Assets/Res/Dlls/";

    // Makes Launch add the bundle component at its creation and run Run() at its start; also
    // registers the bundle component type.
    static void Install();

    // The whole sequence (deep links to the entrance, then InitVerRes).
    static engine::Task<void> Run(engine::Handle<Launch> launch);
    // First run of a package that needs the privacy form; Java-side errors give false.
    static bool NeedCheckPrivacySettiongs();
    // At most three entrance requests; action runs after a stored reply. Fails when no reply came.
    static engine::Task<void> RequestEntrance(std::function<void()> action);
    // The content-delivery root (entrance, else the built-in "cdn_url"), then LoadRes.
    static engine::Task<void> InitVerRes(engine::Handle<Launch> launch);
    // Version check, bundle update, hot-update code and the logo scene.
    static engine::Task<void> LoadRes(engine::Handle<Launch> launch, std::string rootPath);
    // Shows the consent box for size bytes and completes once the player confirmed.
    static engine::Task<void> ShowHotFixMessage(std::int64_t size);
    static engine::Task<void> DownloadRes(engine::Handle<Launch> launch);
    static engine::Task<void> OnDownloadOver();
    static void ShowLoadResFail() {}
    // The download progress as the loading screen shows it: value and "{d}m/{t}m" label.
    static std::pair<float, std::string> DownloadProgress(float downloaded, float total);
    // The consent box's text for size bytes.
    static std::string HotFixText(std::int64_t size);

    // Hot-update code: metadata files in order, then the assembly from its bundle (whose
    // signature the platform loader verifies; a refused library fails the call).
    static engine::Task<void> LoadDlls();
    static engine::Task<std::optional<std::vector<std::uint8_t>>> LoadBytesLocalFile(
        std::string path);
};

// Wait object of the consent box: shows it at creation and keeps waiting until confirmed.
class HotFixConfirm : public engine::WaitObject {
public:
    explicit HotFixConfirm(std::int64_t size);
    bool KeepWaiting() override { return !m_Confirm; }
    bool m_Confirm = false;

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace Morv
