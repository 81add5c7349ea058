// Forced-update decision from the entrance's minimum version, the panel and its two actions.
#include <unistd.h>

#include <engine/application.h>
#include <engine/engine.h>
#include <engine/log.h>
#include <engine/scene_object.h>

#include "launcher/app_info.h"
#include "launcher/entrance.h"
#include "launcher/java_standins.h"
#include "launcher/launch.h"
#include "launcher/launch_loading.h"
#include "launcher/loading_screen_builder.h"
#include "launcher/ver_force_update.h"
#include "launcher_env.h"

namespace Morv::test {
namespace {

using Game::Utils::VerForceUpdateUtils;

class ForceUpdateTest : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        AppInfos::CheckInstance();
        java_ = standins::InstallLauncherJavaClasses();
        java_->Update([this](auto& c) { c.onKillOwnProcess = [this] { ++kills_; }; });
    }
    void TearDown() override {
        // The kill hook captures this fixture, so the classes are removed before the fixture goes
        // away.
        standins::UninstallLauncherJavaClasses();
        LauncherTest::TearDown();
    }
    std::shared_ptr<standins::LauncherJavaState> java_;
    // Number of times the code under test tried to end its own process.
    int kills_ = 0;
};

TEST_F(ForceUpdateTest, DecisionFollowsTheMinimumCompatibleVersion) {
    struct Case {
        const char* installed;
        std::optional<const char*> minimum;  // none: the entrance has no value
        bool demanded;                       // Launch::IsNeedVerUpdate
        bool expected;
    };
    // An update is forced when Launch demands it or when the installed version is lower over the
    // common length. 1.2 against 1.2.1 compares only 1.2 and is equal; an empty version has no
    // parts and is equal to anything. 1.4.0 is below 1.10.0 because parts compare as numbers, 4 <
    // 10. With a missing or empty minimum, 0.9 is still forced but 1.0.0 is not.
    const Case cases[] = {
        {"1.2.10", "1.2.9", false, false}, {"1.2", "1.2.1", false, false},
        {"0.9.9", "3", false, true},       {"2.0.0", "2.0.0", true, true},
        {"", "1.0.0", false, false},       {"0.9", std::nullopt, false, true},
        {"0.9", "", false, true},          {"1.0.0", std::nullopt, false, false},
        {"1.4.0", "1.10.0", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " vs " + c.minimum.value_or("<none>"));
        engine::Application::SetVersion(c.installed);
        // Removes the minimum set by the previous case; without this, the cases with no minimum
        // would be judged by an old one.
        Entrance::ResetState();
        if (c.minimum) Entrance::SetEntranceInfo("min_compatible_version", *c.minimum);
        Launch::IsNeedVerUpdate = c.demanded;
        // False asks for the decision alone; the next test passes true and expects the message
        // panel to be showing afterwards.
        EXPECT_EQ(VerForceUpdateUtils::IsNeedForceVerUpdate(false), c.expected);
    }
}

TEST_F(ForceUpdateTest, PanelOffersTheStoreAndBothButtonsEndTheProcess) {
    engine::SceneObject::Create("Launch")->AddComponent<Launch>();
    auto parts = BuildLoadingScreen();
    auto table = std::make_shared<LoadingLanTable>();
    LanguageTexts en;
    en.Set("SOCIAL_channel_name_notification", "Notice");
    en.Set("Context_1", "Please update");
    en.Set("MENU_cancel_cap", "Quit");
    en.Set("MENU_confirm_cap", "Update");
    table->Set("en", en);
    // The panel's texts are looked up in this table by language, so the table and the system
    // language are both in place before the panel is shown.
    Launch::LoadingLanDict = table;
    engine::Application::SetSystemLanguage(engine::SystemLanguage::English);
    engine::Engine::RunFrames(2);

    // 0.1.0 is below 1.0.0 in the first part, so the update is forced without Launch demanding it.
    engine::Application::SetVersion("0.1.0");
    Entrance::SetEntranceInfo("min_compatible_version", "1.0.0");
    ASSERT_TRUE(VerForceUpdateUtils::IsNeedForceVerUpdate(true));
    auto& box = parts.screen->message;
    ASSERT_TRUE(box._showMessageObj->ActiveSelf());
    EXPECT_EQ(box._messageTitle->text, "Notice");
    EXPECT_EQ(box._messageText->text, "Please update");
    EXPECT_EQ(box._cancelText->text, "Quit");
    EXPECT_EQ(box._confirmText->text, "Update");

    // Confirming does two things: it opens the store page, here the default one since this test
    // sets no force_update_url, and then ends the process.
    box._confirmBtn->GetComponent<UI::Button>()->Click();
    EXPECT_EQ(engine::Application::OpenedUrls(),
              std::vector<std::string>{VerForceUpdateUtils::DefaultForceUrl()});
    EXPECT_EQ(kills_, 1);
    auto kill = java_->CallsTo("killProcess");
    ASSERT_EQ(kill.size(), 1u);
    // Java call arguments are recorded as text, so the process id is compared as a string. It must
    // be this process's own id.
    EXPECT_EQ(kill[0].args.at(0), std::to_string(::getpid()));

    // The kill was only counted, so the panel can be shown again for the second button.
    VerForceUpdateUtils::ShowVerUpdatePanel();
    box._closeBtn->GetComponent<UI::Button>()->Click();  // closing is cancelling
    // The count rises from 1 to 2 while the list of opened URLs stays at one: cancelling quits
    // without visiting the store.
    EXPECT_EQ(kills_, 2);
    EXPECT_EQ(engine::Application::OpenedUrls().size(), 1u);
}

TEST_F(ForceUpdateTest, OnlyWebAndStoreUrlsAreOpened) {
    EXPECT_EQ(VerForceUpdateUtils::DefaultForceUrl(),
              "https://apps.store.example/store/apps/details?id=com.ferngale.gp.eu");
    // The scheme is matched without regard to case, and http, https and market are accepted. A URL
    // with a blank in it, or with nothing after the scheme, is refused even when the scheme is
    // allowed.
    const std::pair<const char*, bool> cases[] = {
        {"https://shop.example/app", true},
        {"HTTP://shop.example/app", true},
        {"market://details?id=com.ferngale.gp.eu", true},
        {"javascript:alert(1)", false},
        {"file:///data/evil.apk", false},
        {"intent://scan/#Intent;end", false},
        {"https://a.example/x y", false},
        {"https://", false},
        {"tovr://open?env=dev", false},
    };
    for (const auto& [url, openable] : cases) {
        SCOPED_TRACE(url);
        EXPECT_EQ(VerForceUpdateUtils::IsOpenableUrl(url), openable);
        Entrance::SetEntranceInfo("force_update_url", url);
        engine::LogCapture log;
        // Opened URLs pile up over the loop, so each case compares with the count before its own
        // click.
        std::size_t before = engine::Application::OpenedUrls().size();
        VerForceUpdateUtils::OnClickOKBtn();
        // Exactly one page opens in either case: a refused URL is replaced by the default rather
        // than dropped. This must hold before back() is read.
        ASSERT_EQ(engine::Application::OpenedUrls().size(), before + 1);
        EXPECT_EQ(engine::Application::OpenedUrls().back(),
                  openable ? std::string(url) : VerForceUpdateUtils::DefaultForceUrl());
        // The error is logged exactly when the URL is refused.
        EXPECT_EQ(log.Contains(engine::LogLevel::Error, "not an http(s) or store URL"), !openable);
    }
    // An empty setting counts as no setting and gives the default.
    Entrance::SetEntranceInfo("force_update_url", "");
    EXPECT_EQ(VerForceUpdateUtils::forceUrl(), VerForceUpdateUtils::DefaultForceUrl());
}

TEST_F(ForceUpdateTest, QuitWithoutTheAndroidProcessClassUsesTheEngine) {
    VerForceUpdateUtils::Quit();
    // With the process class present, the kill goes through it and the engine is not asked to
    // quit.
    EXPECT_EQ(kills_, 1);
    EXPECT_FALSE(engine::Engine::QuitRequested());
    // Removing the classes makes the Java route unavailable, so the cancel button has to fall back
    // to the engine's quit. TearDown uninstalls them a second time, which must stay harmless.
    standins::UninstallLauncherJavaClasses();
    VerForceUpdateUtils::OnClickCancelBtn();
    EXPECT_TRUE(engine::Engine::QuitRequested());
}

}  // namespace
}  // namespace Morv::test
