// Loading screen: progress bar and its simulated progress, tips, error mark, message box, links,
// background picture and fit, hiding, and the terminal view.
#include <engine/application.h>
#include <engine/log.h>
#include <engine/preferences.h>
#include <engine/scene_object.h>
#include <stb_image_write.h>

#include <set>
#include <sstream>

#include "launcher/entrance.h"
#include "launcher/java_standins.h"
#include "launcher/launch.h"
#include "launcher/launch_loading.h"
#include "launcher/loading_screen_builder.h"
#include "launcher/loading_screen_terminal.h"
#include "launcher/wexa_config.h"
#include "launcher_env.h"

namespace Morv::test {
namespace {

// Builds a real loading screen, drives it through LaunchLoading's static operations and hand-run
// engine frames, and reads the result from its widgets. The static calls reach the screen through
// LaunchLoading::ins, and the simulated progress is kept in static fields, so both are shared
// beyond a single screen object. Links and tips wait for Launch::LoadingLanDict, which is why
// tests that need them load this in-memory table first. The table has English texts only, with the
// tips ahead of the optional captions.
std::shared_ptr<LoadingLanTable> Texts(std::size_t tipCount, bool withCaptions = true) {
    auto table = std::make_shared<LoadingLanTable>();
    LanguageTexts en;
    for (std::size_t i = 0; i < tipCount; ++i)
        en.Set("tip" + std::to_string(i), "Tip " + std::to_string(i));
    if (withCaptions) {
        en.Set("PLAYER_settings_btn_service", "Privacy");
        en.Set("PLAYER_settings_btn_terms", "Terms");
        en.Set("Resource_Generate", "Preparing resources");
    }
    table->Set("en", en);
    return table;
}

class LoadingScreenTest : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        engine::Application::SetSystemLanguage(engine::SystemLanguage::English);
        // Text lookups return an empty string without a Launch component, so captions and tips
        // would stay blank.
        engine::SceneObject::Create("Launch")->AddComponent<Launch>();
        parts_ = BuildLoadingScreen();
        // A plain pointer for short access. It isn't cleared when the screen is destroyed, so
        // tests that destroy it go on with handles or static calls.
        screen_ = parts_.screen.Get();
        ASSERT_NE(screen_, nullptr);
        // A fixed seed makes the random tips the same in each run, which the checks on the set of
        // tips seen rely on.
        LaunchLoading::SetRandomSeed(7);
    }
    void LoadTexts(std::size_t tips = 12) {
        Launch::LoadingLanDict = Texts(tips);
        // The screen notices the table while frames run, not at the moment it is assigned.
        engine::Engine::RunFrames(2);
    }
    float Bar() const { return screen_->m_Slider->Value(); }
    std::string Label() const { return screen_->m_Label->text; }
    bool Active(const engine::ObjectHandle& o) const { return o->ActiveInHierarchy(); }
    template <class W>
    bool Active(const engine::Handle<W>& w) const {
        // Widgets are asked through their owning object. Both overloads use the state in the
        // hierarchy, so a widget below a hidden parent counts as hidden.
        return w->Owner().ActiveInHierarchy();
    }

    LoadingScreenParts parts_;
    LaunchLoading* screen_ = nullptr;
};

TEST_F(LoadingScreenTest, CreationWaitsForTheLaunchTexts) {
    EXPECT_EQ(LaunchLoading::ins.Get(), screen_);
    EXPECT_FALSE(Active(screen_->loadingURLText));
    EXPECT_FALSE(Active(screen_->loadingTipsText));
    // Nothing follows "RES:" until a resource version is known.
    EXPECT_EQ(screen_->m_VersionText->text, "VERSION:1.0.0 RES:");
    // However many frames pass, the tips stay hidden while there is no table.
    engine::Engine::RunFrames(30);
    EXPECT_FALSE(Active(screen_->loadingTipsText));

    LoadTexts();
    EXPECT_TRUE(Active(screen_->loadingURLText));
    EXPECT_EQ(screen_->loadingURLText->text, "Privacy");
    EXPECT_EQ(screen_->termsURLText->text, "Terms");
    EXPECT_TRUE(Active(screen_->loadingTipsText));
    EXPECT_TRUE(screen_->isShowLoadingTipsActive);
    // Which tip comes first is random, so just the common beginning is checked.
    EXPECT_TRUE(screen_->loadingTipsText->text.starts_with("Tip "));
}

TEST_F(LoadingScreenTest, BarIsCappedAndLabelledWithTwoDecimals) {
    struct Case {
        float progress;
        const char* label;
        float bar;
        const char* shown;
    };
    // Too much progress is cut before the label is made, so 150 reads "100.00%". At the lower end
    // only the bar stops at 0, and the label still says "-5.00%". A label passed by the caller
    // replaces the percentage. 12.345f is stored slightly above 12.345 and therefore rounds up to
    // 12.35.
    const Case cases[] = {{150, "", 100, "100.00%"},
                          {12.345f, "", 12.345f, "12.35%"},
                          {90, "90.00m/100.00m", 90, "90.00m/100.00m"},
                          {-5, "", 0, "-5.00%"}};
    for (const auto& c : cases) {
        LaunchLoading::UpdateLoading(c.progress, c.label);
        EXPECT_FLOAT_EQ(Bar(), c.bar) << c.progress;
        EXPECT_EQ(Label(), c.shown);
    }
}

TEST_F(LoadingScreenTest, SimulatedProgressClimbsPerFrameUpToItsTarget) {
    engine::Engine::RunFrames(20);
    EXPECT_EQ(Bar(), 0);  // no target yet

    LaunchLoading::ShowLoading(30, false, "", true);
    int frames = 0;
    // The frame limit keeps a stalled simulation from hanging the test.
    while (LaunchLoading::_fakeProgress < 30 && frames < 1000) {
        engine::Engine::RunFrame();
        ++frames;
    }
    // 30 / 0.7 is about 42.9, so the target is passed on frame 43, at about 30.1. That is why the
    // bar is compared with "at least 30" below.
    EXPECT_EQ(frames, 43);  // 0.7 per frame
    float reached = Bar();
    EXPECT_GE(reached, 30.0f);
    engine::Engine::RunFrames(20);
    // Once the target is reached the value must stand still, so exact equality is right here.
    EXPECT_EQ(Bar(), reached);

    // Smooth loading climbs by 0.5.
    auto config = engine::SceneObject::Create("Config")->AddComponent<WexaD2Config>();
    config->IsLoadSmooth = true;
    // The old target is already used up, so a higher one is needed before the bar can move again.
    // It goes on from the value reached, from about 30.1 to 30.6.
    LaunchLoading::ShowLoading(40, false, "", true);
    engine::Engine::RunFrames(1);
    EXPECT_NEAR(Bar(), reached + 0.5f, 1e-4);
}

TEST_F(LoadingScreenTest, ProgressNeverMovesBelowTheSimulatedProgress) {
    // Sets the static counter directly to reach this state without running frames. The bar is
    // moved to the same value to match it.
    LaunchLoading::_fakeProgress = 25;
    LaunchLoading::UpdateLoading(25, "");
    // 20 lies below the simulated 25 and is ignored, while 60 is taken over. Progress with an
    // argument sets the value and without one reads it.
    LaunchLoading::Progress(20);
    EXPECT_EQ(LaunchLoading::Progress(), 25);
    LaunchLoading::Progress(60);
    EXPECT_EQ(LaunchLoading::Progress(), 60);
    EXPECT_FALSE(LaunchLoading::_hasSendBI);
    // Reaching 100 sets the flag that was still clear at 60 and puts the simulated progress back
    // to 0.
    LaunchLoading::Progress(100);
    EXPECT_TRUE(LaunchLoading::_hasSendBI);
    EXPECT_EQ(LaunchLoading::_fakeProgress, 0);

    // The last argument decides whether the bar is visible; false hides it.
    LaunchLoading::ShowLoading(50, false, "", false);
    EXPECT_FALSE(Active(screen_->m_Slider));
    // The bar stood at 100 from the earlier step, so a bar and target of 0 show that this call
    // starts the progress over.
    LaunchLoading::ShowLoading(0, true, "", true);
    EXPECT_TRUE(Active(screen_->m_Slider));
    EXPECT_EQ(LaunchLoading::_maxFakeProgress, 0);
    EXPECT_EQ(Bar(), 0);
}

TEST_F(LoadingScreenTest, FullSimulatedProgressEndsTheTipRotation) {
    LoadTexts();
    LaunchLoading::ShowLoading(100, false, "", true);
    // 100 / 0.7 needs 143 frames, so 150 are enough. The last step would pass 100, but the bar
    // stops there exactly.
    engine::Engine::RunFrames(150);
    EXPECT_EQ(Bar(), 100);
    // Of the two flags just one is set at a time here: the closing text takes over from the
    // rotation.
    EXPECT_TRUE(screen_->isShowEndLoadingTipsActive);
    EXPECT_FALSE(screen_->isShowLoadingTipsActive);
    EXPECT_EQ(screen_->loadingTipsText->text, "Preparing resources");
    engine::Engine::RunFrames(600);  // no further tips
    EXPECT_EQ(screen_->loadingTipsText->text, "Preparing resources");
}

TEST_F(LoadingScreenTest, TipsRotateAmongTheFirstNineTexts) {
    LoadTexts(12);
    // Shortens the interval so that many changes fit into the 3600 frames below.
    screen_->Loading_Tips_Time = 1.0f;
    std::set<std::string> seen;
    float lastShown = screen_->showLoadingTipsTime;
    int changes = 0;
    for (int i = 0; i < 60 * 60; ++i) {
        engine::Engine::RunFrame();
        seen.insert(screen_->loadingTipsText->text);
        // A change is recognised by its time stamp and not by the text, so a pick that shows the
        // same tip again counts too.
        if (screen_->showLoadingTipsTime != lastShown) {
            // The small allowance absorbs float rounding in the difference of the two times.
            EXPECT_GE(screen_->showLoadingTipsTime - lastShown, 1.0f - 1e-3f);
            lastShown = screen_->showLoadingTipsTime;
            ++changes;
        }
    }
    // Fewer than sixty changes are accepted, because each one waits for a frame after the interval
    // has passed and the delays add up.
    EXPECT_GE(changes, 55);
    // The table has twelve tips, yet the last three must not appear.
    EXPECT_EQ(seen.size(), 9u);
    // Skips the four characters of "Tip " to get the number, so "Tip 8" gives 8, the highest
    // allowed.
    for (const auto& tip : seen) EXPECT_LT(std::stoi(tip.substr(4)), 9) << tip;
}

TEST_F(LoadingScreenTest, ShortTipTablesShowWhatTheyHave) {
    for (std::size_t count : {3u, 0u}) {
        SCOPED_TRACE(count);
        // The captions are left out so that the tips are the only texts in the table.
        Launch::LoadingLanDict = Texts(count, false);
        std::set<std::string> seen;
        // Calls the choice directly, without waiting for the rotation. Forty draws are plenty to
        // meet each of three tips.
        for (int i = 0; i < 40; ++i) {
            screen_->ShowRandomLoadingTips();
            seen.insert(screen_->loadingTipsText->text);
        }
        if (count == 0) {
            // One empty string and not an empty set: a tip was chosen each time, but there was
            // nothing to show.
            EXPECT_EQ(seen, std::set<std::string>{""});
        } else {
            EXPECT_EQ(seen, (std::set<std::string>{"Tip 0", "Tip 1", "Tip 2"}));
        }
    }
    // A language without texts at all shows nothing either.
    engine::Preferences::SetString(Launch::LANGUAGE_PREFERENCE, "xx");
    screen_->ShowRandomLoadingTips();
    EXPECT_EQ(screen_->loadingTipsText->text, "");
}

TEST_F(LoadingScreenTest, MessageBoxRunsEachActionOnce) {
    LoadTexts();
    std::vector<std::string> ran;
    LaunchLoading::ShowMessage(
        "T", "Body", "No", "Yes", [&] { ran.push_back("cancel1"); },
        [&] { ran.push_back("confirm1"); });
    auto& box = screen_->message;
    EXPECT_TRUE(Active(box._showMessageObj));
    EXPECT_EQ(box._messageTitle->text, "T");
    EXPECT_EQ(box._messageText->text, "Body");
    EXPECT_EQ(box._cancelText->text, "No");
    EXPECT_EQ(box._confirmText->text, "Yes");

    // The click both runs the action and hides the box, so each further message needs a new
    // ShowMessage.
    box._cancelBtn->GetComponent<UI::Button>()->Click();
    EXPECT_FALSE(Active(box._showMessageObj));
    EXPECT_EQ(ran, std::vector<std::string>{"cancel1"});

    LaunchLoading::ShowMessage(
        "T2", "B2", "No", "Yes", [&] { ran.push_back("cancel2"); },
        [&] { ran.push_back("confirm2"); });
    box._confirmBtn->GetComponent<UI::Button>()->Click();
    box._confirmBtn->GetComponent<UI::Button>()->Click();  // hidden now: nothing
    // The confirm action may be null; the close button runs the cancel action instead.
    LaunchLoading::ShowMessage(
        "T3", "B3", "No", "Yes", [&] { ran.push_back("cancel3"); }, nullptr);
    box._closeBtn->GetComponent<UI::Button>()->Click();  // close is cancel
    // "confirm2" appears once despite two clicks, and no action of an earlier message runs again.
    EXPECT_EQ(ran, (std::vector<std::string>{"cancel1", "confirm2", "cancel3"}));
}

TEST_F(LoadingScreenTest, ErrorMarkShowsTheCode) {
    ASSERT_TRUE(screen_->m_NetworkErrorMark);
    auto code = screen_->m_NetworkErrorMark->FindChild("Code")->GetComponent<UI::Text>();
    // Set before the mark is shown, because without an explicit code the mark displays the number
    // of the current login step, here 1.
    LaunchLoading::LoginProgress(LoginProgress::EntranceFetched);
    LaunchLoading::ToggleNetworkErrorMark(true);
    EXPECT_TRUE(Active(screen_->m_NetworkErrorMark));
    EXPECT_EQ(code->text, "1");
    // A code given by the caller takes the place of the step number.
    LaunchLoading::ToggleNetworkErrorMark(true, "E42");
    EXPECT_EQ(code->text, "E42");
    LaunchLoading::ToggleNetworkErrorMark(false);
    EXPECT_FALSE(Active(screen_->m_NetworkErrorMark));
}

TEST_F(LoadingScreenTest, VersionLineShowsTheResourceVersion) {
    engine::Application::SetVersion("2.1.0");
    Entrance::SetEntranceInfo("flag_debug", "1.0.3");
    // The argument doesn't appear in the line, which is put together from the application version
    // and the resource version held by Entrance.
    LaunchLoading::ShowVerInfo("ignored");
    EXPECT_EQ(screen_->m_VersionText->text, "VERSION:2.1.0 RES:1.0.3");
}

TEST_F(LoadingScreenTest, LinksTipsWindowAndSupportButtons) {
    LoadTexts();
    engine::LogCapture log;
    screen_->loadingURLBtn->GetComponent<UI::Button>()->Click();
    screen_->termsURLBtn->GetComponent<UI::Button>()->Click();
    // The engine records the opened addresses in order, so the list proves which button led where.
    EXPECT_EQ(engine::Application::OpenedUrls(),
              (std::vector<std::string>{"https://pages.vantu.example/s1/privacyPolicy.html",
                                        "https://pages.vantu.example/s1/Terms.html"}));
    EXPECT_EQ(log.Count(engine::LogLevel::Info), 2u);

    screen_->tips_btn->GetComponent<UI::Button>()->Click();
    EXPECT_TRUE(Active(screen_->tips_window));
    screen_->close_tips_window_btn->GetComponent<UI::Button>()->Click();
    EXPECT_FALSE(Active(screen_->tips_window));

    // The callbacks add 1 and 10, so a total of 11 means that each ran exactly once; a mix-up or a
    // double call would give another sum.
    int support = 0;
    screen_->InitOskirCallBack(true, [&] { ++support; });
    screen_->ChangeShowOskirNew([&] { support += 10; });
    EXPECT_TRUE(Active(screen_->_oskirBtn));
    EXPECT_TRUE(Active(screen_->_oskirNewBtn));
    screen_->_oskirBtn->GetComponent<UI::Button>()->Click();
    screen_->_oskirNewBtn->GetComponent<UI::Button>()->Click();
    EXPECT_EQ(support, 11);
    // False hides the button again even though a callback is passed.
    screen_->InitOskirCallBack(false, [] {});
    EXPECT_FALSE(Active(screen_->_oskirBtn));
}

TEST_F(LoadingScreenTest, HidingStopsTheFailurePanelAndCanDestroyTheScreen) {
    // Switches the failure panel's object on, so that hiding happens while the panel is in use.
    parts_.failed->_serviceObj->SetActive(true);
    LaunchLoading::LoginProgress(LoginProgress::AuthSucceed);
    // True asks for destruction as well. The screen is hidden at once, but its object goes later,
    // so the handle is still valid after 30 frames and empty after 70.
    LaunchLoading::HideLoading(true);
    EXPECT_FALSE(screen_->Owner().ActiveInHierarchy());
    EXPECT_TRUE(LaunchLoadingFailed::isStopIEnum);
    EXPECT_EQ(LaunchLoading::LoginProgress(), LoginProgress::None);
    engine::Engine::RunFrames(30);
    EXPECT_TRUE(LaunchLoading::ins);  // destroyed one second later
    engine::Engine::RunFrames(40);
    EXPECT_FALSE(LaunchLoading::ins);
    // Without a screen every operation is harmless.
    LaunchLoading::UpdateLoading(50, "");
    LaunchLoading::ShowMessage("a", "b", "c", "d", nullptr, nullptr);
    LaunchLoading::ToggleNetworkErrorMark(true);
    // With no screen to ask, progress reads as 0 although 50 was just passed in.
    EXPECT_EQ(LaunchLoading::Progress(), 0);
}

TEST_F(LoadingScreenTest, FailurePanelHidesItsServiceObjectWhileStopped) {
    // Shown through the static call, so frames have to run before the panel's object can be
    // checked.
    LaunchLoadingFailed::ShowServiceObj(true);
    engine::Engine::RunFrames(2);
    EXPECT_TRUE(parts_.failed->_serviceObj->ActiveSelf());
    // The flag is static and is read by the panel during its frame, so one frame is enough for the
    // object to disappear.
    LaunchLoadingFailed::isStopIEnum = true;
    engine::Engine::RunFrames(1);
    EXPECT_FALSE(parts_.failed->_serviceObj->ActiveSelf());
}

TEST_F(LoadingScreenTest, SecondScreenReplacesTheFirst) {
    auto first = parts_.screen;
    auto second = BuildLoadingScreen();
    // The new screen takes over at once, but the first is only gone after the next frame.
    EXPECT_EQ(LaunchLoading::ins, second.screen);
    engine::Engine::RunFrames(1);
    EXPECT_FALSE(first);
    EXPECT_FALSE(parts_.failed);  // its object went with the first screen
}

TEST_F(LoadingScreenTest, BackgroundFitCoversTheScreen) {
    struct Case {
        int width, height;
        TAspectRatioFitter::AspectMode mode;
        engine::Vector2 anchorMin, anchorMax;
    };
    // The picture's ratio of about 0.4318 is width to height. 1080 / 2400 is 0.45 and thus wider,
    // so the width leads and the height becomes about 2501, more than 2400. 884 / 2048 is 0.4316,
    // just narrower, so the height leads; 720 / 1920 is 0.375, and 1920 gives a width of about
    // 829.
    const Case cases[] = {
        {1080, 2400, TAspectRatioFitter::AspectMode::WidthControlsHeight, {0, 0.5f}, {1, 0.5f}},
        {884, 2048, TAspectRatioFitter::AspectMode::HeightControlsWidth, {0.5f, 0}, {0.5f, 1}},
        {720, 1920, TAspectRatioFitter::AspectMode::HeightControlsWidth, {0.5f, 0}, {0.5f, 1}},
    };
    TAspectRatioFitter& fitter = *parts_.fitter;
    EXPECT_FLOAT_EQ(fitter.aspectRatio, 0.4318066f);
    for (const auto& c : cases) {
        engine::Application::SetScreenSize(c.width, c.height);
        // Values other than zero make it visible which offsets Fit clears and which it keeps.
        fitter.offsetMin = {5, 6};
        fitter.offsetMax = {-7, -8};
        fitter.localPosition = {1, 2, 3};
        fitter.Fit();
        EXPECT_EQ(fitter.aspectMode, c.mode) << c.width << "x" << c.height;
        EXPECT_EQ(fitter.anchorMin.x, c.anchorMin.x);
        EXPECT_EQ(fitter.anchorMin.y, c.anchorMin.y);
        EXPECT_EQ(fitter.anchorMax.x, c.anchorMax.x);
        EXPECT_EQ(fitter.anchorMax.y, c.anchorMax.y);
        bool widthControls = c.mode == TAspectRatioFitter::AspectMode::WidthControlsHeight;
        // Only the axis that is stretched to the screen loses its offsets. With the width leading,
        // offsetMin goes from (5, 6) to (0, 6), otherwise to (5, 0).
        EXPECT_EQ(widthControls ? fitter.offsetMin.x : fitter.offsetMin.y, 0);
        EXPECT_EQ(widthControls ? fitter.offsetMax.x : fitter.offsetMax.y, 0);
        EXPECT_EQ(widthControls ? fitter.offsetMin.y : fitter.offsetMin.x, widthControls ? 6 : 5);
        EXPECT_EQ(fitter.localPosition.x, 0);
        EXPECT_EQ(fitter.localPosition.z, 0);
    }
}

// A PNG of 2x1 pixels.
java::Bytes MakePng() {
    // Four bytes per pixel, red and then blue, both opaque. One row is therefore 2 x 4 = 8 bytes,
    // the stride passed to the writer below.
    const std::uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 255, 255};
    java::Bytes out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            // stb takes a plain function pointer, so the lambda can't capture and gets the output
            // through the context. It appends, so the data may arrive in several pieces.
            auto* bytes = static_cast<java::Bytes*>(context);
            auto* p = static_cast<std::uint8_t*>(data);
            bytes->insert(bytes->end(), p, p + size);
        },
        &out, 2, 1, 4, pixels, 8);
    return out;
}

TEST_F(LoadingScreenTest, BackgroundPictureFromThePublisherSdk) {
    // Runs no frames: it returns true only if the load finishes within StartTask itself.
    auto run = [] {
        bool done = false;
        // The flag is passed as a parameter and not captured, because a coroutine keeps its
        // parameters in its frame but not the captures of its lambda.
        auto task = [](bool* d) -> engine::Task<void> {
            co_await LaunchLoading::LoadBackgroundImg();
            *d = true;
        };
        engine::StartTask(task(&done));
        return done;
    };
    EXPECT_TRUE(run());  // no SDK installed: nothing happens, the task still ends
    EXPECT_EQ(screen_->m_bgimage->texture, nullptr);

    auto java = standins::InstallLauncherJavaClasses();
    // Three bytes that form no image. The failure is logged, the background keeps its empty
    // texture, and the task still ends normally.
    java->Update([](auto& c) { c.launchImage = java::Bytes{1, 2, 3}; });
    {
        engine::LogCapture log;
        EXPECT_TRUE(run());
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "load logo fail!!!!!"));
        EXPECT_EQ(screen_->m_bgimage->texture, nullptr);
    }
    java->Update([](auto& c) { c.launchImage = MakePng(); });
    EXPECT_TRUE(run());
    auto texture = screen_->m_bgimage->texture;
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->image.width, 2);
    EXPECT_EQ(texture->image.height, 1);
    EXPECT_EQ(texture->wrapMode, UI::WrapMode::Clamp);
    EXPECT_EQ(texture->filterMode, UI::FilterMode::Bilinear);
    EXPECT_FLOAT_EQ(texture->mipMapBias, -0.5f);
    // Removes the Java classes again, so that later tests begin without an SDK, as the first check
    // above needs it.
    standins::UninstallLauncherJavaClasses();
}

TEST_F(LoadingScreenTest, TerminalViewShowsTheScreenAndRedrawsOnChange) {
    LoadTexts();
    LaunchLoading::UpdateLoading(12.5f, "12.50m/150.00m");
    LaunchLoading::LoginProgress(LoginProgress::EntranceFetched);
    LaunchLoading::ToggleNetworkErrorMark(true);
    LaunchLoading::SetCustomTipText("Collect stars");
    LaunchLoading::ShowMessage("Update", "Download 150.000 MB?", "Cancel", "OK", nullptr, nullptr);

    LoadingScreenTerminal view(LoadingScreenTerminal::Options{60, false});
    std::string text = view.Render();
    for (const char* part :
         {"12.50m/150.00m", "Tip: Collect stars", "VERSION:1.0.0 RES:", "(!) network error  code 1",
          "[Privacy] [Terms]", "Update", "Download 150.000 MB?", "[ Cancel ]", "[ OK ]", "[x]"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // 12.5 percent of twenty cells is 2.5, of which two are drawn as filled.
    EXPECT_NE(text.find("[##..................] 12.50m/150.00m"), std::string::npos) << text;

    std::ostringstream out;
    // The first call has nothing to compare with and draws. The second finds the screen unchanged
    // and returns false, until the next progress update makes a difference again.
    EXPECT_TRUE(view.Redraw(out));
    EXPECT_FALSE(view.Redraw(out));
    LaunchLoading::UpdateLoading(13, "");
    EXPECT_TRUE(view.Redraw(out));
    LaunchLoading::HideLoading(false);
    // A hidden screen gives this single line, although the message box was still open when it was
    // hidden.
    EXPECT_EQ(view.Render(), "(loading screen hidden)\n");
}

}  // namespace
}  // namespace Morv::test
