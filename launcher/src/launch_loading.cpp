// Loading screen: simulated progress, tips, version line, error mark, links and message box.
#include "launcher/launch_loading.h"

#include <algorithm>

#include <engine/application.h>
#include <engine/scene_object.h>
#include <engine/time.h>
#include <engine/type_registry.h>
#include <java/handles.h>

#include "launcher/d.h"
#include "launcher/entrance.h"
#include "launcher/launch.h"
#include "launcher/settings.h"
#include "launcher/text_format.h"
#include "launcher/wexa_config.h"

namespace Morv {
namespace {

// Runs the loading screen, its message box, the failure panel and the fitting of the background.
// Static calls reach the live screen through ins and leave the widgets alone when there is none.
// ShowLoading raises a ceiling, Update moves the simulated progress towards it step by step, and
// UpdateLoading draws the value. OnCreated wires the first buttons and starts a routine that waits
// for the launch texts before it enables the rest. The progress fields are static and outlive a
// screen, so they need ClearProgress or ResetState.
void SetObjectActive(const engine::ObjectHandle& object, bool active) {
    if (auto* o = object.Get()) o->SetActive(active);
}

template <class W>
void SetWidgetActive(const engine::Handle<W>& widget, bool active) {
    if (auto* w = widget.Get()) w->Owner().SetActive(active);
}

void SetText(const engine::Handle<UI::Text>& widget, const std::string& text) {
    if (auto* w = widget.Get()) w->text = text;
}

// Replaces the click actions of a button object; nothing when it has no button widget.
void OnClick(const engine::ObjectHandle& object, std::function<void()> action) {
    auto* o = object.Get();
    if (o == nullptr) return;
    auto button = o->GetComponent<UI::Button>();
    if (!button) return;
    button->RemoveAllListeners();
    button->AddListener(std::move(action));
}

}  // namespace

engine::Handle<LaunchLoading> LaunchLoading::ins;
std::int64_t LaunchLoading::_loadingBeginTime = -1;
// Set the first time Progress reaches 100, so the simulated progress is cleared there once; only
// ResetState lifts it.
bool LaunchLoading::_hasSendBI = false;
// Simulated percent, moved by Update while it is below _maxFakeProgress.
float LaunchLoading::_fakeProgress = 0;
std::int32_t LaunchLoading::_maxFakeProgress = 0;
Morv::LoginProgress LaunchLoading::loginProgress_ = Morv::LoginProgress::None;

std::mt19937& LaunchLoading::Random() {
    // Created on first use and shared by all tips; SetRandomSeed makes the draws repeatable.
    static std::mt19937 random{std::random_device{}()};
    return random;
}

void LaunchLoading::SetRandomSeed(std::uint32_t seed) {
    Random().seed(seed);
}

// Clears the static state and the handles but destroys no screen or panel.
void LaunchLoading::ResetState() {
    ins.Reset();
    _loadingBeginTime = -1;
    _hasSendBI = false;
    _fakeProgress = 0;
    _maxFakeProgress = 0;
    loginProgress_ = Morv::LoginProgress::None;
    LaunchLoadingFailed::ins.Reset();
    LaunchLoadingFailed::isStopIEnum = false;
}

void LaunchLoading::ClearFakeProgress() {
    _fakeProgress = 0;
    _maxFakeProgress = 0;
}

// ---- life cycle ----

void LaunchLoading::OnCreated() {
    // Only one screen may live: an earlier one is destroyed before ins moves to this one.
    if (LaunchLoading* earlier = ins.Get(); earlier != nullptr && earlier != this)
        engine::Destroy(earlier->OwnerHandle());
    ins = engine::Handle<LaunchLoading>(this);
    loginProgress_ = Morv::LoginProgress::None;
    m_NetworkErrorMark = Owner().FindChild("Disconnected");
    // The click actions hold a copy of this handle and not the screen, so they stay valid if the
    // screen goes away first.
    engine::ObjectHandle window = tips_window;
    OnClick(tips_btn, [window] { SetObjectActive(window, true); });
    OnClick(close_tips_window_btn, [window] { SetObjectActive(window, false); });
    OnClick(loadingURLBtn, [] { OpenPage("/s1/privacyPolicy.html"); });
    OnClick(termsURLBtn, [] { OpenPage("/s1/Terms.html"); });
    // Must follow the assignment of ins, through which ShowVerInfo finds the screen.
    ShowVerInfo();
    Owner().SetActive(true);
    // Hidden until the launch texts arrive; before that a lookup would return bare keys.
    SetWidgetActive(loadingURLText, false);
    SetWidgetActive(termsURLText, false);
    SetWidgetActive(loadingTipsText, false);
    StartRoutine(WaitForLaunchTexts(engine::Handle<LaunchLoading>(this)));
}

engine::Task<void> LaunchLoading::WaitForLaunchTexts(engine::Handle<LaunchLoading> self) {
    co_await engine::WaitUntil([] { return Launch::LoadingLanDict != nullptr; });
    // The screen may have been destroyed during the wait, so the handle is asked again.
    if (auto* screen = self.Get()) screen->OnLaunchTextsLoaded();
}

void LaunchLoading::OnLaunchTextsLoaded() {
    engine::Handle<LaunchLoading> self(this);
    auto cancel = [self] {
        if (auto* s = self.Get()) s->OnCancelClicked();
    };
    // The message box buttons get their actions only here, once the texts are loaded.
    OnClick(message._cancelBtn, cancel);
    OnClick(message._closeBtn, cancel);
    OnClick(message._confirmBtn, [self] {
        if (auto* s = self.Get()) s->OnConfirmClicked();
    });
    SetObjectActive(loadingURLBtn, true);
    SetObjectActive(termsURLBtn, true);
    SetText(loadingURLText, Launch::GetLanString("PLAYER_settings_btn_service"));
    SetText(termsURLText, Launch::GetLanString("PLAYER_settings_btn_terms"));
    SetWidgetActive(loadingURLText, true);
    SetWidgetActive(termsURLText, true);
    SetWidgetActive(loadingTipsText, true);
    LoadingTipsActive(true);
}

void LaunchLoading::Update() {
    // Each call adds 0.7, or 0.5 when smooth. With a ceiling of 30 the value passes 29.4 after 42
    // calls and stops at 30.1 after 43, so it can overshoot by less than one step.
    if (_fakeProgress < static_cast<float>(_maxFakeProgress)) {
        bool smooth = WexaD2Config::I && WexaD2Config::I->IsLoadSmooth;
        _fakeProgress += smooth ? 0.5f : 0.7f;
        UpdateLoading(_fakeProgress, "");
    }
    // Happens once per screen. Clearing the tips flag before the check below keeps a random tip
    // from replacing the final text in the same call.
    if (_fakeProgress >= 100 && !isShowEndLoadingTipsActive) {
        isShowEndLoadingTipsActive = true;
        isShowLoadingTipsActive = false;
        SetCustomTipText(Launch::GetLanString("Resource_Generate"));
    }
    if (isShowLoadingTipsActive &&
        engine::Time::GameTime() >= static_cast<double>(showLoadingTipsTime) + Loading_Tips_Time)
        ShowRandomLoadingTips();
}

// ---- progress ----

void LaunchLoading::ShowVerInfo(const std::string&) {
    LaunchLoading* screen = ins.Get();
    if (screen == nullptr) return;
    // Without an entry the text simply ends after RES:.
    SetText(screen->m_VersionText, "VERSION:" + engine::Application::Version() + " RES:" +
                                       Entrance::GetEntranceInfo("flag_debug").value_or(""));
}

void LaunchLoading::ShowLoading(float progress, bool resetFakeProgress, const std::string&,
                                bool issinglelogo) {
    LaunchLoading* screen = ins.Get();
    if (screen == nullptr) return;
    screen->Owner().SetActive(true);
    SetObjectActive(screen->loadingURLBtn, true);
    SetObjectActive(screen->termsURLBtn, true);
    // Only a reset with progress 0 starts over. Otherwise the ceiling can only rise: at 40, a call
    // with 25 changes nothing and 60.9 makes it 60. The bar itself follows in Update.
    if (resetFakeProgress && progress == 0) {
        ClearFakeProgress();
        if (auto* slider = screen->m_Slider.Get()) slider->SetValue(0);
    } else if (progress > static_cast<float>(_maxFakeProgress)) {
        _maxFakeProgress = static_cast<std::int32_t>(progress);
    }
    SetWidgetActive(screen->m_Slider, issinglelogo);
}

void LaunchLoading::UpdateLoading(float progress, const std::string& label) {
    LaunchLoading* screen = ins.Get();
    if (screen == nullptr) return;
    // The simulated value can step past the end, from 99.4 to 100.1 for instance.
    float capped = std::min(progress, 100.0f);
    if (auto* slider = screen->m_Slider.Get()) slider->SetValue(capped);
    SetText(screen->m_Label, label.empty() ? FixedDecimals(capped, 2) + "%" : label);
}

float LaunchLoading::Progress() {
    LaunchLoading* screen = ins.Get();
    if (screen == nullptr || !screen->m_Slider) return 0;
    return screen->m_Slider->Value();
}

void LaunchLoading::Progress(float value) {
    LaunchLoading* screen = ins.Get();
    if (screen == nullptr || !screen->m_Slider) return;
    // A real value behind the simulated one is ignored, so the bar does not jump back.
    if (value < _fakeProgress) return;
    screen->m_Slider->SetValue(value);
    if (value != 0 && value >= 100 && !_hasSendBI) {
        _hasSendBI = true;
        // With value and ceiling both at 0, Update stops moving the bar until ShowLoading raises
        // the ceiling again.
        ClearFakeProgress();
    }
}

void LaunchLoading::ClearProgress() {
    LaunchLoading* screen = ins.Get();
    if (screen == nullptr) return;
    // Has to come first: Progress(0) is refused while the simulated value is above 0.
    ClearFakeProgress();
    Progress(0);
    loginProgress_ = Morv::LoginProgress::None;
    screen->isShowLoadingTipsActive = true;
}

// ---- marks, tips, visibility ----

void LaunchLoading::ToggleNetworkErrorMark(bool show, const std::string& codeStr) {
    LaunchLoading* screen = ins.Get();
    if (screen == nullptr) return;
    engine::SceneObject* mark = screen->m_NetworkErrorMark.Get();
    if (mark == nullptr) return;
    mark->SetActive(show);
    if (!show) return;
    if (auto* code = mark->FindChild("Code").Get()) {
        if (auto text = code->GetComponent<UI::Text>()) {
            // Without a code of its own, the mark shows the number of the current login step.
            text->text = codeStr.empty() ? std::to_string(static_cast<std::int32_t>(loginProgress_))
                                         : codeStr;
        }
    }
}

void LaunchLoading::HideLoading(bool isDestory) {
    if (LaunchLoading* screen = ins.Get()) {
        screen->Owner().SetActive(false);
        if (isDestory) engine::Destroy(screen->OwnerHandle(), 1.0);
    }
    // Set even when there is no screen; the failure panel reads it in its next Update and hides
    // its service object.
    LaunchLoadingFailed::isStopIEnum = true;
    loginProgress_ = Morv::LoginProgress::None;
}

void LaunchLoading::LoadingTipsActive(bool active) {
    LaunchLoading* screen = ins.Get();
    // Asking for the present state changes nothing, so repeated calls do not draw a new tip.
    if (screen == nullptr || screen->isShowLoadingTipsActive == active) return;
    screen->isShowLoadingTipsActive = active;
    if (active) screen->ShowRandomLoadingTips();
}

void LaunchLoading::SetCustomTipText(const std::string& msg) {
    if (LaunchLoading* screen = ins.Get()) SetText(screen->loadingTipsText, msg);
}

void LaunchLoading::ShowRandomLoadingTips() {
    // Stamped before the texts are looked up, so Update waits a full interval even when there was
    // no tip to show.
    showLoadingTipsTime = static_cast<float>(engine::Time::GameTime());
    const LanguageTexts* texts = nullptr;
    if (Launch::LoadingLanDict) texts = Launch::LoadingLanDict->Find(Launch::CurrentLanguage());
    // The first nine texts of a language are its tips; a shorter table offers what it has.
    std::size_t count = texts == nullptr ? 0 : std::min<std::size_t>(texts->size(), 9);
    if (count == 0) {
        SetText(loadingTipsText, "");
        return;
    }
    // Both bounds are included, hence count - 1; the empty case has returned above, where the
    // subtraction would wrap around.
    std::uniform_int_distribution<std::size_t> draw(0, count - 1);
    SetText(loadingTipsText, texts->EntryAt(draw(Random())).second);
}

void LaunchLoading::OpenPage(const char* path) {
    D::Log("OpenUrl");
    engine::Application::OpenURL("https://" + LauncherConfig::Current().publisherPagesHost + path);
}

// ---- message box ----

void LaunchLoading::ShowMessage(const std::string& title, const std::string& text,
                                const std::string& cancelText, const std::string& confirmText,
                                std::function<void()> onCancel, std::function<void()> onConfirm) {
    LaunchLoading* screen = ins.Get();
    if (screen == nullptr) return;
    // There is one box: a new message replaces the actions of an earlier one, which are then
    // dropped without being run.
    screen->_onCancel = std::move(onCancel);
    screen->_onConfirm = std::move(onConfirm);
    LogoMessage& box = screen->message;
    SetText(box._messageTitle, title);
    SetText(box._messageText, text);
    SetText(box._cancelText, cancelText);
    SetText(box._confirmText, confirmText);
    SetObjectActive(box._showMessageObj, true);
}

void LaunchLoading::OnCancelClicked() {
    SetObjectActive(message._showMessageObj, false);
    // The action is taken out before it runs, so it runs at most once. It may call ShowMessage
    // itself: the box is already hidden and the newly stored action is not wiped afterwards.
    auto action = std::exchange(_onCancel, nullptr);
    if (action) action();
}

void LaunchLoading::OnConfirmClicked() {
    SetObjectActive(message._showMessageObj, false);
    // Same order as for cancel, for the same reason.
    auto action = std::exchange(_onConfirm, nullptr);
    if (action) action();
}

// ---- customer-support buttons ----

void LaunchLoading::InitOskirCallBack(bool active, std::function<void()> callback) {
    // Remembered for ChangeShowOskirNew, which shows its button only if this was last called with
    // true.
    _isShowOskir = active;
    SetObjectActive(_oskirBtn, active);
    OnClick(_oskirBtn, std::move(callback));
}

void LaunchLoading::ChangeShowOskirNew(std::function<void()> callback) {
    SetObjectActive(_oskirNewBtn, _isShowOskir);
    OnClick(_oskirNewBtn, std::move(callback));
}

// ---- background ----

void LaunchLoading::SetBackgroundImg(std::shared_ptr<UI::Texture> texture) {
    LaunchLoading* screen = ins.Get();
    if (screen == nullptr || !screen->m_bgimage) return;
    screen->m_bgimage->texture = std::move(texture);
}

engine::Task<void> LaunchLoading::LoadBackgroundImg() {
    try {
        java::ClassRef api("com.vantu.sdk.open.SDKOpenApi");
        java::Value picture = api.Invoke("launchImage", {});
        api.Release();
        // Anything other than a byte array is ignored and leaves the background alone.
        if (const java::Bytes* bytes = picture.AsBytes()) {
            auto texture = std::make_shared<UI::Texture>();
            texture->image.width = 884;
            texture->image.height = 2048;
            bool decoded = false;
            // An own try block, so that a picture that cannot be decoded is logged while a failed
            // call stays silent.
            try {
                texture->image = assets::DecodeImage(*bytes);
                decoded = true;
            } catch (const std::exception&) {
            }
            if (decoded) {
                texture->filterMode = UI::FilterMode::Bilinear;
                texture->wrapMode = UI::WrapMode::Clamp;
                texture->mipMapBias = -0.5f;
                texture->uploaded = true;
                SetBackgroundImg(std::move(texture));
            } else {
                D::Error("load logo fail!!!!!");
            }
        }
    } catch (const std::exception&) {
        // No publisher SDK or no screen: the background stays as it is.
    }
    // Makes this a coroutine although it never waits; the work is done in one go.
    co_return;
}

// ---- LaunchLoadingFailed ----

engine::Handle<LaunchLoadingFailed> LaunchLoadingFailed::ins;
bool LaunchLoadingFailed::isStopIEnum = false;

void LaunchLoadingFailed::OnCreated() {
    if (LaunchLoadingFailed* earlier = ins.Get(); earlier != nullptr && earlier != this)
        engine::Destroy(earlier->OwnerHandle());
    ins = engine::Handle<LaunchLoadingFailed>(this);
    // Clears a stop left by an earlier HideLoading, which would hide the new panel's service
    // object at once.
    isStopIEnum = false;
}

void LaunchLoadingFailed::Update() {
    // Checked on each update, so showing the service object after a stop lasts only until the next
    // one.
    if (isStopIEnum) SetObjectActive(_serviceObj, false);
}

void LaunchLoadingFailed::ShowServiceObj(bool show) {
    if (LaunchLoadingFailed* panel = ins.Get()) SetObjectActive(panel->_serviceObj, show);
}

// ---- background fitter ----

void TAspectRatioFitter::OnCreated() {
    aspectRatio = kAspectRatio;
    Fit();
}

void TAspectRatioFitter::Fit() {
    // The casts keep the fraction, and a reported height of 0 counts as 1 to avoid dividing by
    // zero.
    float screen = static_cast<float>(engine::Application::ScreenWidth()) /
                   static_cast<float>(std::max(1, engine::Application::ScreenHeight()));
    // The picture covers the screen and spills over on one axis. With a ratio of 0.5 and a screen
    // of 1000 by 1600, 0.625 is larger, so the width is matched and the height becomes 2000.
    if (screen > aspectRatio) {
        aspectMode = AspectMode::WidthControlsHeight;
        offsetMin.x = 0;
        offsetMax.x = 0;
        // Stretched from side to side and centred vertically; the other branch does the reverse.
        anchorMin = {0, 0.5f};
        anchorMax = {1, 0.5f};
    } else {
        aspectMode = AspectMode::HeightControlsWidth;
        offsetMin.y = 0;
        offsetMax.y = 0;
        anchorMin = {0.5f, 0};
        anchorMax = {0.5f, 1};
    }
    localPosition = {0, 0, 0};
}

}  // namespace Morv
