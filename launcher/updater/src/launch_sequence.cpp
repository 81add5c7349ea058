// The start-up sequence: from the launcher's start to the logo scene.
#include "updater/launch_sequence.h"

#include <algorithm>
#include <cctype>

#include <engine/application.h>
#include <engine/log.h>
#include <engine/preferences.h>
#include <engine/scene.h>
#include <engine/scene_object.h>
#include <engine/text_assets.h>
#include <java/handles.h>
#include <java/value.h>
#include <launcher/d.h>
#include <launcher/deep_link.h>
#include <launcher/drell_sdk.h>
#include <launcher/entrance.h>
#include <launcher/errors.h>
#include <launcher/launch_loading.h>
#include <launcher/text_format.h>
#include <launcher/ver_force_update.h>
#include <text/ascii.h>

#include "updater/assets.h"
#include "updater/bundles.h"
#include "updater/helper.h"

namespace Morv {

using Game::Utils::VerForceUpdateUtils;

namespace {

// Runs start-up as a chain of awaited steps: loading screen and texts, a privacy wait where
// needed, the entrance request, the content root, the bundle update, the hot-update code and last
// the logo scene. The order matters, because later steps read static state left by earlier ones,
// such as the entrance's values and the update size in AB::Bundles. Failures that start-up cannot
// get past are thrown as LauncherError and leave through Run's task. A forced version update ends
// the chain early without an error. This check looks at the first eight characters in lower case,
// enough for the longer of the two prefixes.
bool IsWebUrl(const std::string& url) {
    const std::string lower = text::Lower(url.substr(0, 8));
    return lower.starts_with("http://") || lower.starts_with("https://");
}

const char* TrueFalse(bool value) {
    return value ? "True" : "False";
}

// Polled by Run's privacy wait; the answer comes from the Java side.
bool EnterGame() {
    return java::ClassRef(LaunchSequence::kBridgeClass).CallStatic<bool>("GetEnterGame");
}

// Stores the file name of the bundle holding assetPath under key, when the manifest knows it.
void RememberBundleFile(const char* assetPath, const char* key) {
    // The lookup uses the lower-case path. When the entry or its record is missing, the preference
    // keeps the value of an earlier start.
    const AB::BundleName* entry = AB::Bundles::GetBundleName(text::Lower(assetPath), true);
    if (entry == nullptr) return;
    auto record = AB::Bundles::GetBundleData(entry->bundleName);
    if (!record) return;
    engine::Preferences::SetString(key, record->resourceName);
    engine::Preferences::Save();
}

}  // namespace

// Shows the box at construction. The first handler does nothing, and the second sets m_Confirm, so
// dismissing through the first does not count as consent.
HotFixConfirm::HotFixConfirm(std::int64_t size) {
    // The box may outlive the wait (a stopped sequence): its button then changes nothing.
    std::weak_ptr<bool> alive = alive_;
    LaunchLoading::ShowMessage(
        Launch::GetLanString("Update_Dynamic_Title"), LaunchSequence::HotFixText(size),
        Launch::GetLanString("MENU_cancel_cap"), Launch::GetLanString("MENU_confirm_cap"), [] {},
        [this, alive] {
            // The handler holds a plain this pointer. Once the object is gone alive_ has expired,
            // and the pointer must not be touched.
            if (!alive.expired()) m_Confirm = true;
        });
}

namespace {

// The updater's part of the launcher's start: the bundle component, then the sequence.
class UpdaterStartup : public IStartup {
public:
    void Created(Launch& launch) override { launch.Owner().AddComponent<AB::Bundles>(); }
    engine::Task<void> Run(engine::Handle<Launch> launch) override {
        return LaunchSequence::Run(launch);
    }
};

}  // namespace

// The component type is registered before the startup whose Created adds it. The startup object is
// static because the launcher is handed its address.
void LaunchSequence::Install() {
    AB::Bundles::RegisterType();
    static UpdaterStartup startup;
    Launch::SetStartup(&startup);
}

engine::Task<void> LaunchSequence::Run(engine::Handle<Launch> launch) {
    ProcessDeepLinkMgr::Init();
    auto background = LaunchLoading::LoadBackgroundImg();
    co_await std::move(background);
    // Loaded ahead of the update check, whose message box takes its title, text and buttons from
    // GetLanString.
    auto texts = launch->LoadLoadingLan();
    co_await std::move(texts);

    const bool need = NeedCheckPrivacySettiongs();
    D::Error(std::string("NeedCheckPrivacySettiongs:") + TrueFalse(need));
    if (need) {
        DrellSDK::GameStep(EGameStep::CheckPrivacySettiongs_st);
        D::Error("ShowPrivacyOptionsForm:st");
        // Start-up stays here until the Java side reports that the game may be entered.
        auto formDone = engine::WaitUntil(EnterGame);
        co_await formDone;
        D::Error("ShowPrivacyOptionsForm:ed");
        DrellSDK::GameStep(EGameStep::CheckPrivacySettiongs_ed);
    }

    DrellSDK::GameStep(EGameStep::Entrance_st);
    auto entrance = RequestEntrance(nullptr);
    co_await std::move(entrance);
    DrellSDK::GameStep(EGameStep::Entrance_ed);
    auto init = InitVerRes(launch);
    co_await std::move(init);
}

// True on a first run of one of the two listed package ids. A JavaException, for instance from a
// missing class, is logged and counts as no check needed, so it does not stop start-up.
bool LaunchSequence::NeedCheckPrivacySettiongs() {
    try {
        java::ClassRef sdk(kPublisherSdkClass);
        bool firstRun = false;
        try {
            firstRun = sdk.CallStatic<bool>("isFirstRun");
        } catch (...) {
            // The class reference is released on the failing path too, then the exception goes on
            // to the outer handler.
            sdk.Release();
            throw;
        }
        sdk.Release();
        D::Error(std::string("isFirstRun:") + TrueFalse(firstRun));
        if (!firstRun) return false;
        const std::string pid = Entrance::GetPid();
        D::Error("pid:" + pid);
        return pid == kPrivacyPackageIds[0] || pid == kPrivacyPackageIds[1];
    } catch (const java::JavaException& e) {
        D::Error(e.what());
        return false;
    }
}

// Repeats the request until it clears NeedDoEntranceReq or the tries run out. If the flag is
// already clear on entry, nothing is sent and the action is not called.
engine::Task<void> LaunchSequence::RequestEntrance(std::function<void()> action) {
    int tries = 0;
    while (Entrance::NeedDoEntranceReq && tries < kEntranceTries) {
        ++tries;
        auto request = Entrance::EntranceReq();
        co_await std::move(request);
        if (!Entrance::NeedDoEntranceReq) {
            if (action) action();
            // Raised from None alone, so that progress already further along is not set back.
            if (LaunchLoading::LoginProgress() == LoginProgress::None)
                LaunchLoading::LoginProgress(LoginProgress::EntranceFetched);
        }
        // The first failure is followed by another try at once and unseen. From the second on, the
        // network mark is shown for the waiting time, also after the last try, before the
        // exception.
        if (tries >= 2 && Entrance::NeedDoEntranceReq) {
            LaunchLoading::ToggleNetworkErrorMark(true, {});
            auto markTime = engine::WaitSeconds(kEntranceRetryWaitSeconds);
            co_await markTime;
            LaunchLoading::ToggleNetworkErrorMark(false, {});
        }
    }
    if (Entrance::NeedDoEntranceReq)
        throw LauncherError("no entrance reply after " + std::to_string(kEntranceTries) + " tries");
}

engine::Task<void> LaunchSequence::InitVerRes(engine::Handle<Launch> launch) {
    LaunchLoading::ShowVerInfo();
    // A missing value and an empty one are treated alike: both lead to the built-in address.
    std::string root = Entrance::GetEntranceInfo(EntranceKey::CDNUrl).value_or("");
    // The content-delivery root is a web address; anything else (a local folder, another scheme)
    // would serve this application's code from wherever it points.
    if (!root.empty() && !IsWebUrl(root)) {
        D::Error("the entrance's cdn_url \"" + root + "\" is not an http(s) URL and is refused");
        root.clear();
    }
    if (root.empty()) {
        auto builtin = engine::TextAssets::Load(EntranceKey::CDNUrl);
        if (!builtin) throw LauncherError("the built-in text asset \"cdn_url\" is missing");
        // A text asset may end in a line break, which would otherwise land in the middle of each
        // address built from it.
        root = std::string(text::TrimEnd(builtin->text));
        if (!IsWebUrl(root))
            throw LauncherError("the built-in cdn_url \"" + root + "\" is not an http(s) URL");
        D::Error("EntranceKey.CDNUrl is null or empty----------Use Local CDN Url    " + root);
    }
    // The platform name is appended without a separator, so the root has to bring its own slash:
    // "res/" and "android" give "res/android". A platform without a name adds nothing.
    auto load = LoadRes(launch, root + AB::Helper::GetPlatformName().value_or(""));
    co_await std::move(load);
}

engine::Task<void> LaunchSequence::LoadRes(engine::Handle<Launch> launch, std::string rootPath) {
    // Set before Initialize, because the helper builds the remote manifest and bundle paths from
    // it.
    AB::Assets::AssetRootPath = rootPath;

    DrellSDK::GameStep(EGameStep::CheckVer);
    Launch::IsNeedVerForceUpdate = VerForceUpdateUtils::IsNeedForceVerUpdate(false);
    DrellSDK::GameStep(EGameStep::VerDownFnish);
    // A forced version update ends the sequence before a bundle is looked at; neither the code nor
    // the logo scene is loaded.
    if (Launch::IsNeedVerForceUpdate) {
        VerForceUpdateUtils::ShowVerUpdatePanel();
        co_return;
    }

    auto init = AB::Assets::Initialize(true, true, true, true);
    co_await std::move(init);
    DrellSDK::GameStep(EGameStep::AssetUpdate);

    // Initialize has worked out the size by now. Zero skips the download, 1 to kConsentBytes
    // downloads without asking, and more asks first.
    const std::int64_t size = AB::Bundles::State().m_UpdateSize;
    if (size > kConsentBytes) {
        if (launch->IsShowLoadResFail) co_return;
        auto consent = ShowHotFixMessage(size);
        co_await std::move(consent);
    }
    if (size >= 1) {
        auto download = DownloadRes(launch);
        co_await std::move(download);
    }
    // Done after the download and also when there was nothing to download.
    RememberBundleFile(Launch::LOADINGLAN_PATH, Launch::LOADINGLAN_BUNDLENAME_SAVE);
    RememberBundleFile(SPLASH_IMG_PATH, SPLASH_BUNDLENAME_KEY);
    if (size > kConsentBytes) LaunchLoading::ShowLoading(0, true, {}, true);
    DrellSDK::GameStep(EGameStep::AssetUpdateFinish);

    // In the editor the hot-update assembly is not loaded from a bundle.
    if (!engine::Application::IsEditor()) {
        auto dlls = LoadDlls();
        co_await std::move(dlls);
    }
    auto logo = Launch::LoadScene(LOGO_SCENE_PATH);
    co_await std::move(logo);
    // The hand-over is the logo scene; without it the host never starts.
    if (engine::Scenes::FindScene(LOGO_SCENE_NAME) == nullptr)
        throw LauncherError(std::string("the logo scene ") + LOGO_SCENE_NAME +
                            " could not be loaded");
}

// Sizes below 1024 bytes count as 1024, about 0.00098 MiB, so that three decimals do not show a
// plain zero. 5242880 bytes give 5.000.
std::string LaunchSequence::HotFixText(std::int64_t size) {
    const float mib = static_cast<float>(std::max<std::int64_t>(size, 1024)) / 1024.0f / 1024.0f;
    return ReplacePlaceholders(Launch::GetLanString("Update_Dynamic_Desc"),
                               {FixedDecimals(mib, 3)});
}

engine::Task<void> LaunchSequence::ShowHotFixMessage(std::int64_t size) {
    // The coroutine shares ownership for the length of the wait. If the sequence is stopped, the
    // object goes and a later press on the box has no effect.
    auto confirm = std::make_shared<HotFixConfirm>(size);
    auto confirmed = engine::Wait(confirm);
    co_await confirmed;
}

// The label shows MiB, but the bar is full at nine tenths of the total. 45 of 100 MiB give
// "45.00m/100.00m" and 45 / 90 * 100 = 50; the complete download gives about 111. The total must
// be above zero.
std::pair<float, std::string> LaunchSequence::DownloadProgress(float downloaded, float total) {
    const float d = downloaded / 1048576.0f;
    const float t = total / 1048576.0f;
    std::string label = FixedDecimals(d, 2) + "m/" + FixedDecimals(t, 2) + "m";
    const float value = downloaded / (total * 0.9f) * 100.0f;
    return {value, std::move(label)};
}

engine::Task<void> LaunchSequence::DownloadRes(engine::Handle<Launch> launch) {
    auto upgrade = AB::Bundles::UpgradeChangedBundles(
        [](float downloaded, float total) {
            auto [value, label] = DownloadProgress(downloaded, total);
            LaunchLoading::UpdateLoading(value, label);
        },
        [launch] {
            // The launcher may be gone when the batch ends, hence the test of the handle. The
            // routine is started on its own, and the download does not wait for it.
            if (launch) launch->StartRoutine(OnDownloadOver());
        });
    co_await std::move(upgrade);
}

engine::Task<void> LaunchSequence::OnDownloadOver() {
    auto frameEnd = engine::WaitEndOfFrame();
    co_await frameEnd;
}

}  // namespace Morv
