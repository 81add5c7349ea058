// The loading screen: progress bar with simulated progress, rotating tips, version line,
// network-error mark with a code, links, customer-support buttons and a two-button message box.
// Nearly all operations are static and act on the live screen LaunchLoading::ins, doing nothing
// while there is none. Also LaunchLoadingFailed, TAspectRatioFitter and TText.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <engine/component.h>
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/task.h>

#include "launcher/ui.h"

namespace Morv {

enum class LoginProgress : std::int32_t {
    None = 0,
    EntranceFetched = 1,
    GatewayConnected = 2,
    AuthSucceed = 3,
    GameServerLoginSucceed = 4,
};

class LaunchLoading : public engine::Component {
public:
    static constexpr const char* SPLASH_IMG_PATH = "Assets/Res/Splash/mini_game_09.png";
    static constexpr const char* SPLASH_BUNDLENAME_KEY = "SplashBundleName";

    // The message box's widgets, set in the scene.
    struct LogoMessage {
        engine::ObjectHandle _showMessageObj;
        engine::Handle<UI::Text> _messageTitle;
        engine::Handle<UI::Text> _messageText;
        engine::Handle<UI::Text> _cancelText;
        engine::Handle<UI::Text> _confirmText;
        engine::ObjectHandle _cancelBtn;
        engine::ObjectHandle _confirmBtn;
        engine::ObjectHandle _closeBtn;
    };

    engine::Handle<UI::RawImage> m_bgimage;
    engine::Handle<UI::Slider> m_Slider;
    engine::Handle<UI::Text> m_Label;
    engine::ObjectHandle m_NetworkErrorMark;
    engine::ObjectHandle tips_btn;
    engine::ObjectHandle tips_window;
    engine::ObjectHandle close_tips_window_btn;
    engine::ObjectHandle _oskirNewBtn;
    engine::ObjectHandle _oskirBtn;
    engine::Handle<UI::RawImage> back_ground;
    engine::Handle<UI::Text> loadingTipsText;
    engine::Handle<UI::Text> m_VersionText;
    engine::ObjectHandle loadingURLBtn;
    engine::Handle<UI::Text> loadingURLText;
    engine::ObjectHandle termsURLBtn;
    engine::Handle<UI::Text> termsURLText;
    bool _isShowOskir = false;
    std::string currResBuildInfo;
    bool isShowEndLoadingTipsActive = false;
    bool isShowLoadingTipsActive = false;
    bool isShowLoadingInitDone = false;
    std::int32_t randomTotalWeight = 0;
    float showLoadingTipsTime = 0;
    LogoMessage message;
    std::function<void()> _onCancel;
    std::function<void()> _onConfirm;
    float Loading_Tips_Time = 3.0f;

    static engine::Handle<LaunchLoading> ins;
    static std::int64_t _loadingBeginTime;
    static bool _hasSendBI;
    static float _fakeProgress;
    static std::int32_t _maxFakeProgress;

    // Puts the publisher's launch picture on the background; always completes normally.
    static engine::Task<void> LoadBackgroundImg();
    static void SetBackgroundImg(std::shared_ptr<UI::Texture> texture);
    static void ShowVerInfo(const std::string& resBuildInfo = {});
    static void ShowLoading(float progress, bool resetFakeProgress, const std::string& label,
                            bool issinglelogo);
    static void UpdateLoading(float progress, const std::string& label);
    static float Progress();
    static void Progress(float value);
    static void ClearProgress();
    static Morv::LoginProgress LoginProgress() { return loginProgress_; }
    static void LoginProgress(Morv::LoginProgress value) { loginProgress_ = value; }
    static void ToggleNetworkErrorMark(bool show, const std::string& codeStr = {});
    static void HideLoading(bool isDestory);
    static void LoadingTipsActive(bool active);
    static void SetCustomTipText(const std::string& msg);
    static void ShowMessage(const std::string& title, const std::string& message,
                            const std::string& cancelText, const std::string& confirmText,
                            std::function<void()> onCancel, std::function<void()> onConfirm);

    void InitOskirCallBack(bool active, std::function<void()> callback);
    void ChangeShowOskirNew(std::function<void()> callback);
    void ShowRandomLoadingTips();

    // Seeds the tip draw (deterministic runs).
    static void SetRandomSeed(std::uint32_t seed);
    static void RegisterType();
    // Static state back to process start (engine restart, tests).
    static void ResetState();

protected:
    void OnCreated() override;
    void Update() override;

private:
    static engine::Task<void> WaitForLaunchTexts(engine::Handle<LaunchLoading> self);
    void OnLaunchTextsLoaded();
    void OnCancelClicked();
    void OnConfirmClicked();
    static void ClearFakeProgress();
    static void OpenPage(const char* path);

    static Morv::LoginProgress loginProgress_;
    static std::mt19937& Random();
};

class LaunchLoadingFailed : public engine::Component {
public:
    engine::ObjectHandle _serviceObj;
    engine::Handle<UI::Text> _serviceText;
    engine::ObjectHandle _serviceBtn;
    float _time = 45;

    static engine::Handle<LaunchLoadingFailed> ins;
    static bool isStopIEnum;

    static void ShowServiceObj(bool show);
    static void RegisterType();

protected:
    void OnCreated() override;
    void Update() override;
};

// Keeps the background picture covering the screen, cut at two edges.
class TAspectRatioFitter : public engine::Component {
public:
    enum class AspectMode {
        None,
        WidthControlsHeight,
        HeightControlsWidth,
        FitInParent,
        EnvelopeParent
    };
    static constexpr float kAspectRatio = 0.4318066f;

    float aspectRatio = 1;
    AspectMode aspectMode = AspectMode::None;
    // The widget's placement: anchors, offsets (left/bottom, right/top) and local position.
    engine::Vector2 anchorMin{0.5f, 0.5f};
    engine::Vector2 anchorMax{0.5f, 0.5f};
    engine::Vector2 offsetMin{};
    engine::Vector2 offsetMax{};
    engine::Vector3 localPosition{};

    // Places the widget for the current screen size.
    void Fit();
    static void RegisterType();

protected:
    void OnCreated() override;
};

// A text widget with no behaviour of its own.
class TText : public UI::Text {
public:
    static void RegisterType();
};

// Registers every launcher component and widget type with the engine (once).
void RegisterLauncherTypes();

}  // namespace Morv
