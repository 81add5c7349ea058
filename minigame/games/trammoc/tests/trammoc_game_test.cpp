// TrammocEnter as the host drives it: levels from a template through the loader, the reports to
// the messager for a win and a loss, the host's calls before and during a level.
#include <gtest/gtest.h>

#include <assets/asset.h>
#include <assets/bundle.h>
#include <assets/description.h>
#include <assets/engine_kinds.h>
#include <engine/log.h>
#include <engine/scene.h>
#include <engine/testing/engine_fixture.h>

#include <audio/audio_source.h>
#include <games_testing/host_classes.h>
#include <hotupdate/host_reflection.h>
#include <input/testing/input_driver.h>
#include <kit/kit_state.h>
#include <kit/load_mgr.h>
#include <kit/lua_manager.h>
#include <kit/mono_singleton_creator.h>
#include <kit/testing/bundle_resource_loader.h>
#include <launcher/ref_holder.h>
#include <launcher/resource_interface.h>
#include <luabridge/binder.h>
#include <luabridge/engine_types.h>
#include <testhost/level_manager.h>
#include <testhost/testing/host_scene.h>
#include <trammoc/board.h>
#include <ui/event_system.h>
#include <ui/graphic.h>
#include <ui/rect_layout.h>

#include "trammoc/game_manager.h"
#include "trammoc/music_manager.h"
#include "trammoc/statics.h"
#include "trammoc/trammoc_enter.h"

namespace Trammoc {
namespace {

using Drell::MiniGameBase::LuaManager;
namespace MiniGameBase = Drell::MiniGameBase;

// A line of points 0 - 1 - 2 - 3 with point 0 an exit, the thief and police on the given points.
std::shared_ptr<assets::ObjectTemplate> Level(int thief, const std::vector<int>& police) {
    using nlohmann::json;
    // A reference in a template names an object by its id and the component wanted on it, so
    // points, pieces and managers can refer to each other regardless of nesting.
    auto ref = [](const std::string& id, const char* type) {
        return json{{"ref", id}, {"component", type}};
    };
    auto point = [&](int i) { return ref("p" + std::to_string(i), "MovePoint"); };
    json board = json::array(), all = json::array(), polices = json::array();
    for (int i = 0; i < 4; ++i) {
        // Neighbours are listed from both sides: point 0 gets p1, point 1 gets p0 and p2, point 3
        // gets p2. The ends of the line therefore have one neighbour each.
        json next = json::array();
        if (i > 0) next.push_back(point(i - 1));
        if (i < 3) next.push_back(point(i + 1));
        board.push_back(
            {{"id", "p" + std::to_string(i)},
             {"name", "Point" + std::to_string(i)},
             {"components",
              {{{"type", "MovePoint"},
                {"fields", {{"connectPointList", next}, {"pointType", i == 0 ? 1 : 0}}}}}}});
        all.push_back(point(i));
    }
    board.push_back(
        {{"id", "thief"},
         {"name", "Thief"},
         {"components", {{{"type", "AIController"}, {"fields", {{"NowPoint", point(thief)}}}}}}});
    for (int at : police) {
        std::string id = "police" + std::to_string(at);
        board.push_back(
            {{"id", id},
             {"name", "Police"},
             {"components",
              {{{"type", "PlayerController"}, {"fields", {{"NowPoint", point(at)}}}}}}});
        polices.push_back(ref(id, "PlayerController"));
    }
    // LevelEnter sits on the root because Completed looks for it on the instantiated object
    // itself. There is no "AudioManager/BG" here, so its creation step stops early, and the panel
    // has no "txtTitle", so opening this level asks the host for no text. endPoint is built with
    // json::array so that its single entry stays a list.
    json root = {
        {"name", "Level"},
        {"components",
         {{{"type", "PointManager"},
           {"fields", {{"allPoint", all}, {"endPoint", json::array({point(0)})}}}},
          {{"type", "PoliceManager"}, {"fields", {{"polices", polices}}}},
          {{"type", "GameManager"}, {"fields", {{"theif", ref("thief", "AIController")}}}},
          {{"type", "MusicManager"}},
          {{"type", "LevelEnter"}, {"fields", {{"GamePanel", ref("panel", "GamePanel")}}}}}},
        {"children",
         {{{"id", "panel"}, {"name", "GamePanel"}, {"components", {{{"type", "GamePanel"}}}}},
          {{"name", "Board"}, {"children", board}}}}};
    // The description passes through text and bytes, so the template is parsed by the ordinary
    // asset code and is not put together by hand.
    std::string text = json{{"objects", {root}}}.dump();
    std::vector<uint8_t> bytes(text.begin(), text.end());
    return std::make_shared<assets::ObjectTemplate>(
        "level", assets::ParseDescription(bytes, assets::AssetKind::Template));
}

// A level without a board: the panel with its texts, a canvas with two lines, and, when asked, a
// hidden background under "AudioManager".
std::shared_ptr<assets::ObjectTemplate> DressedLevel(bool background) {
    using nlohmann::json;
    // Anchors from (0, 0) to (1, 1) stretch the rectangle with its parent; with zero offsets it
    // then fills the canvas exactly.
    json rect = {{"type", "RectTransform"},
                 {"fields", {{"m_AnchorMin", {0, 0}}, {"m_AnchorMax", {1, 1}}}}};
    json line = {{"name", "Line"}, {"components", {{{"type", "Image"}}}}};
    // "Board" comes first on purpose: without a background it remains child 0, and with one the
    // copy must push it back. The raycaster is what the panel switches off after the game.
    json canvas = {
        {"name", "Canvas"},
        {"components", {{{"type", "GraphicRaycaster"}}}},
        {"children",
         {{{"name", "Board"}},
          {{"name", "LineList"}, {"children", {line, line}}},
          {{"id", "panel"},
           {"name", "GamePanel"},
           {"components",
            {{{"type", "GamePanel"},
              {"fields", {{"txtLevel", {{"ref", "level"}, {"component", "UI.Text"}}}}}}}},
           {"children",
            {{{"id", "level"}, {"name", "txtLevel"}, {"components", {{{"type", "UI.Text"}}}}},
             {{"name", "txtTitle"}, {"components", {{{"type", "UI.Text"}}}}}}}}}}};
    json children = json::array({canvas});
    // The background is hidden, moved and scaled so that a copy which merely inherits these values
    // fails the checks on activity, position and scale.
    if (background)
        children.push_back({{"name", "AudioManager"},
                            {"children",
                             {{{"name", "BG"},
                               {"active", false},
                               {"position", {5, 7, 0}},
                               {"scale", {2, 2, 1}},
                               {"components", {rect, {{"type", "Image"}}}}}}}});
    // The GameManager is needed although there is no board: without it the panel would register no
    // callbacks, and a win could not reach the raycaster.
    json root = {{"name", "Level"},
                 {"components",
                  {{{"type", "GameManager"}},
                   {{"type", "LevelEnter"},
                    {"fields", {{"GamePanel", {{"ref", "panel"}, {"component", "GamePanel"}}}}}}}},
                 {"children", children}};
    std::string text = json{{"objects", {root}}}.dump();
    std::vector<uint8_t> bytes(text.begin(), text.end());
    return std::make_shared<assets::ObjectTemplate>(
        "level", assets::ParseDescription(bytes, assets::AssetKind::Template));
}

class TrammocGame : public ::testing::Test {
protected:
    // The game instance and the statics outlive a single test, so both start anew. Types are
    // registered before any template is instantiated.
    TrammocGame() {
        engine::Log::SetConsole(false);
        ResetStatics();
        TrammocEnter::ResetInstance();
        RegisterTrammocTypes();
    }
    // The host's registrations go first, then the game and its static handles, and the bundle
    // last, after those holders have let go. All of this happens before the engine member is
    // destroyed.
    ~TrammocGame() override {
        TearDownHost();
        TrammocEnter::ResetInstance();
        ResetStatics();
        if (bundle_) bundle_->Unload(true);
    }

    // The test host's scene, its bundle and the game's served as a host serves them, the
    // entry class registered (after the stand-in host classes, which start the registry anew),
    // and an event system for the pointer.
    void StartHost() {
        // Set before anything can fail: an ASSERT below leaves this method early, and the teardown
        // must still undo what was done so far.
        started_ = true;
        MiniGameBase::MonoSingletonCreator::IsUnitTestMode(true);
        LuaManager::RegisterType();
        Drell::TestHost::RegisterTestHostTypes();
        auto registry = std::make_shared<Lua::BindingRegistry>();
        Lua::RegisterEngineTypes(*registry);
        LuaManager::SetBindings(registry);
        assets::RegisterEngineKinds();
        Morv::LaunchRefHolder::SetRef<Morv::ResourceInterface>(
            std::make_shared<MiniGameBase::testing::BundleResourceLoader>(
                std::vector<std::filesystem::path>{Drell::TestHost::testing::HostBundlePath(),
                                                   TRAMMOC_BUNDLE}));
        // The host scene finds the game through reflection, so the entry class has to be
        // registered before the scene is loaded.
        RegisterEntryClass();
        engine::SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
        host_ = Drell::TestHost::testing::LoadHostScene();
        ASSERT_TRUE(host_);
        engine::Engine::RunFrames(1);
        // After one frame the host must hold the very instance that Game() returns; otherwise the
        // tests would drive one game and inspect another.
        ASSERT_EQ(host_->miniGameCtr,
                  std::static_pointer_cast<Drell::IFGame>(TrammocEnter::Shared()));
    }
    // Undoes StartHost (the scene itself goes with the engine, or before by the test).
    void TearDownHost() {
        // Tests that run several host sessions call this themselves and the destructor calls it
        // again, so without a started host it does nothing.
        if (!started_) return;
        started_ = false;
        Morv::LaunchRefHolder::Clear();
        LuaManager::SetBindings(nullptr);
        LuaManager::ResetStatics();
        MiniGameBase::LoadMgr::Reset();
        MiniGameBase::ResetKitState();
        hotupdate::HostReflection::Reset();
        TrammocEnter::ResetInstance();
        ResetStatics();
    }
    void ClickLevel(int level) {
        // Levels count from 1 and children from 0: level 6 is the button at index 5.
        host_->levelRoot->GetChild(size_t(level - 1))->GetComponent<ui::Button>()->Click();
    }
    // The level list counts as shown when both list objects are active and the in-level buttons
    // are hidden, so a half-finished switch between the two fails.
    bool ListShown() const {
        return host_->commUI->ActiveSelf() && host_->commUI1->ActiveSelf() &&
               !host_->CommonBtn->ActiveSelf();
    }
    // The host's report lines ("Finish\ttrue\t51", "OnMessage\tClose"), without their times.
    std::vector<std::string> Reports() const {
        std::vector<std::string> out;
        for (const auto& e : log_.Entries()) {
            // Cuts off everything up to the first colon and keeps the rest if it starts with one
            // of the two report names. Lines without a colon are not reports and are skipped.
            const auto colon = e.message.find(':');
            if (colon == std::string::npos) continue;
            std::string line = e.message.substr(colon + 1);
            if (line.rfind("Finish\t", 0) == 0 || line.rfind("OnMessage\t", 0) == 0)
                out.push_back(line);
        }
        return out;
    }
    // Screen point of an object on the level's overlay canvas: its world position.
    static engine::Vector2 ScreenOf(const engine::Component& c) {
        const engine::Vector3 p = c.GetTransform().Position();
        return {p.x, p.y};
    }
    // Presses on the police piece, drags it in steps onto the point and lets go, then runs
    // frames until the thief has answered (the turn's frame is the last one run).
    void Drag(const engine::Handle<PlayerController>& police, const engine::Handle<MovePoint>& to) {
        const engine::Vector2 from = ScreenOf(*police), target = ScreenOf(*to);
        pointer_.Press(0, from);
        engine::Engine::RunFrames(1);
        // Each fifth of the way gets its own frame, so the event system sees a press, a drag and a
        // release, and not a jump.
        for (int i = 1; i <= 5; ++i) {
            pointer_.Move(0, from + (target - from) * (float(i) / 5));
            engine::Engine::RunFrames(1);
        }
        pointer_.Release(0);
        // Allows up to three frames for the release to be handled and stops at the first one where
        // the piece has arrived, so that no later events slip past the caller's checks.
        for (int i = 0; i < 3 && !(police->NowPoint == to); ++i) engine::Engine::RunFrames(1);
        ASSERT_EQ(police->NowPoint, to) << "the drag did not move the piece";
        // A win leaves isPlayerMove set; the game is over then.
        auto waiting = [] {
            return GameManager::Instance()->isPlayerMove && !Statics().isGameOver;
        };
        for (int i = 0; i < 3 && waiting(); ++i) engine::Engine::RunFrames(1);
        ASSERT_FALSE(waiting());
    }
    engine::Handle<MovePoint> Point(const char* name) const {
        for (const auto& p : PointManager::Instance()->allPoint)
            if (p->Owner().Name() == std::string("Point_") + name) return p;
        // Fails the test but still returns; the caller gets an empty handle, which matches no
        // point on the board.
        ADD_FAILURE() << "no point " << name;
        return {};
    }
    engine::Handle<PlayerController> Police(int i) const {
        return PoliceManager::Instance()->polices[size_t(i)];
    }
    // The clips of the sound sources alive now, in the order they were added.
    std::vector<int> Sounds() const {
        std::vector<int> out;
        auto music = MusicManager::Instance();
        for (const auto& source : music->Owner().GetComponents<audio::AudioSource>()) {
            // A clip is reported by its index in MusicManager's list, to be compared with
            // constants such as kWin. A clip that is not in the list gives the list's size.
            auto it = std::find(music->clips.begin(), music->clips.end(), source->Clip());
            out.push_back(int(it - music->clips.begin()));
        }
        return out;
    }
    TrammocEnter& Game() { return TrammocEnter::Instance(); }
    // Levels come from the content bundle from now on, as a host's loader delivers them.
    void UseContent() {
        assets::RegisterEngineKinds();
        bundle_ = assets::Bundle::LoadFromFile(TRAMMOC_BUNDLE);
    }
    // Answers inside the call, so Open returns with the level already up. With a bundle loaded the
    // path is looked up below "Assets/"; otherwise template_ is handed over, and a null template_
    // plays the part of a failed load.
    Drell::GameLoader Loader() {
        return [this](const std::string& path, Drell::GameLoadDone done) {
            paths_.push_back(path);
            if (bundle_)
                done(bundle_->LoadAsset<assets::ObjectTemplate>("Assets/" + path));
            else
                done(template_);
        };
    }
    // Turns a report into one comparable string: Finish with true and 51 becomes "Finish [true,
    // 51]", while Close carries no values and stays "Close".
    Drell::GameMessager Messager() {
        return [this](const std::string& name, const std::optional<Drell::GameValues>& v) {
            std::string m = name;
            if (v && v->size() == 2)
                m += std::string(" [") + (std::get<bool>((*v)[0]) ? "true" : "false") + ", " +
                     std::to_string(std::get<int64_t>((*v)[1])) + "]";
            messages_.push_back(m);
        };
    }
    void Open(int level) { Game().Open(level, Loader(), Messager()); }
    // Converts to frames at 60 a second, rounded: 0.15 s are 9 frames and 1.6 s are 96.
    void Seconds(double s) { engine::Engine::RunFrames(int(std::lround(s * 60))); }

    engine::testing::EngineFixture fx_;
    engine::LogCapture log_;
    input::testing::InputDriver pointer_;
    engine::Handle<Drell::TestHost::LevelManager> host_;
    bool started_ = false;
    std::shared_ptr<assets::Bundle> bundle_;
    std::shared_ptr<engine::AssetObject> template_;
    std::vector<std::string> paths_, messages_;
};

// Covers the whole round for a win and for two losses: open, one police move, the report, then
// Close. The enclosed thief on 1 has police on both sides; with police on 2 alone he steps onto
// exit 0 and the loss is reported after the delay of its level.
TEST_F(TrammocGame, AWinAndALossReportFinishWith51AndCloseAnswers) {
    struct Case {
        const char* name;
        int thief;
        std::vector<int> police;
        int level;
        double reportAfter;
        const char* finish;
    };
    for (const Case& c : {Case{"enclosed thief", 1, {0, 2}, 1, 0.05, "Finish [true, 51]"},
                          Case{"exit reached, level 2", 1, {2}, 2, 2.6, "Finish [false, 51]"},
                          Case{"exit reached, level 6", 1, {2}, 6, 1.1, "Finish [false, 51]"}}) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        template_ = Level(c.thief, c.police);
        Open(c.level);
        EXPECT_EQ(paths_.back(), "casualgame/trammoc/prefab/levelcomponents/level" +
                                     std::to_string(c.level) + ".prefab");
        EXPECT_EQ(Game().State(), Drell::GAME_STATE::PLAYING);
        EXPECT_EQ(Statics().level, c.level);
        // Setting the flag stands for a finished police move, so no pointer input is needed to
        // start the thief's turn.
        GameManager::Instance()->isPlayerMove = true;  // a police move
        // For level 2 this runs 150 frames without a report, and the next 9 must bring it. For
        // level 6 the counts are 60 and 9.
        Seconds(c.reportAfter - 0.1);
        EXPECT_TRUE(messages_.empty());
        Seconds(0.15);
        EXPECT_EQ(messages_, std::vector<std::string>{c.finish});
        EXPECT_EQ(Game().State(), Drell::GAME_STATE::FINISH);
        Game().Close();
        EXPECT_EQ(messages_.back(), "Close");
        EXPECT_EQ(Game().State(), Drell::GAME_STATE::NONE);
        // Gives the deferred destruction a frame to finish before the next case opens its level.
        engine::Engine::RunFrames(1);
        EXPECT_FALSE(Game().gameObj);
    }
}

TEST_F(TrammocGame, ResetAndFailDuringTheLossAreIgnoredAndTheLossReportsOnce) {
    template_ = Level(1, {2});
    Open(6);
    GameManager::Instance()->isPlayerMove = true;
    // Level 6 shows the loss without a delay, so isFail is already set here while the report is
    // still about a second away.
    engine::Engine::RunFrames(2);
    ASSERT_TRUE(GameManager::Instance()->isFail);
    const size_t opened = paths_.size();
    Game().Reset();
    Game().Fail();
    // An unchanged number of requested paths proves that Reset did not reach the loader.
    EXPECT_EQ(paths_.size(), opened);
    Seconds(1.1);
    EXPECT_EQ(messages_, std::vector<std::string>{"Finish [false, 51]"});
    Game().Reset();  // after the report: reopens the level
    // With isFail cleared by the report, Reset goes through the table, asks the loader once more
    // and starts with isGameOver cleared.
    EXPECT_EQ(paths_.size(), opened + 1);
    EXPECT_EQ(Game().State(), Drell::GAME_STATE::PLAYING);
    EXPECT_FALSE(Statics().isGameOver);
}

TEST_F(TrammocGame, HostCallsBeforeALevelAndWithoutATemplateChangeNothingElse) {
    // Before any level: no game manager counts as not failing; no command, no messager.
    Game().Reset();
    Game().Fail();
    Game().Close();
    EXPECT_EQ(Game().State(), Drell::GAME_STATE::NONE);
    // A loader answer without a template: an error naming the path, still loading.
    engine::LogCapture log;
    template_ = nullptr;
    Open(3);
    // The failed answer comes back during Open, but nothing moves the state on, so LOADING remains
    // and no level object exists.
    EXPECT_EQ(Game().State(), Drell::GAME_STATE::LOADING);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "casualgame/trammoc/prefab/levelcomponents/level3.prefab"));
    EXPECT_FALSE(Game().gameObj);
    // Pause changes only the reported state: the thief still answers a move.
    template_ = Level(2, {});
    Open(3);
    Game().Pause();
    EXPECT_EQ(Game().State(), Drell::GAME_STATE::PAUSE);
    GameManager::Instance()->isPlayerMove = true;
    engine::Engine::RunFrames(1);
    // The game manager has consumed the move although the state reads PAUSE: the state is what the
    // host is told, not a switch that stops the board.
    EXPECT_FALSE(GameManager::Instance()->isPlayerMove);
    Game().Resume();
    EXPECT_EQ(Game().State(), Drell::GAME_STATE::PLAYING);
    Game().Suspend();
    EXPECT_EQ(Game().State(), Drell::GAME_STATE::SUSPEND);
    EXPECT_FALSE(Game().IsCarEnable());
    Game().setStrLevel("");
    EXPECT_EQ(Game().strLevel(), "Level: ");
}

// The host is asked for its sound setting before a source is added. Volume 0 adds none; without
// host classes the sound plays as it does at volume 1.
TEST_F(TrammocGame, SoundsPlayOnlyWhileTheHostVolumeIsNotZeroAndLeaveAfterTheirTime) {
    struct Case {
        const char* name;
        bool host;
        float volume;
        size_t sources;
    };
    for (const Case& c : {Case{"host volume 0", true, 0, 0}, Case{"host volume 1", true, 1, 1},
                          Case{"no host classes", false, 1, 1}}) {
        SCOPED_TRACE(c.name);
        std::optional<games::testing::HostClasses> host;
        if (c.host) host.emplace().soundVolume = c.volume;
        template_ = Level(1, {0, 2});
        Open(1);
        auto music = MusicManager::Instance();
        ASSERT_TRUE(music);
        GameManager::Instance()->isPlayerMove = true;  // enclosed: the win sound
        engine::Engine::RunFrames(1);
        EXPECT_EQ(music->Owner().GetComponents<audio::AudioSource>().size(), c.sources);
        if (c.host) {
            // One call in total: this level has no title to translate, so the sound setting is the
            // single thing asked for.
            EXPECT_EQ(host->Calls(), std::vector<std::string>{"GetSoundSetting"});
        }
        // Sources remove themselves when their time is over; 1.6 s is enough for the win sound.
        Seconds(1.6);
        EXPECT_TRUE(music->Owner().GetComponents<audio::AudioSource>().empty());
        Game().Close();
    }
}

TEST_F(TrammocGame, TheLevelShowsItsTextsAndDrawsItsLinesOverTheBackground) {
    struct Case {
        const char* name;
        bool host, background;
        const char* title;
    };
    // Spans all three cases, so that the check after the loop can count the warnings of both cases
    // without a host.
    engine::LogCapture log;
    for (const Case& c :
         {Case{"host text, background", true, true, "Catch him"},
          Case{"no host, background", false, true, "MiniGame4_Text_13"},
          Case{"no host again, no background", false, false, "MiniGame4_Text_13"}}) {
        SCOPED_TRACE(c.name);
        std::optional<games::testing::HostClasses> host;
        if (c.host) host.emplace().texts["MiniGame4_Text_13"] = "Catch him";
        template_ = DressedLevel(c.background);
        Open(3);
        engine::SceneObject& level = *Game().gameObj;
        auto text = [&](const char* path) {
            return level.FindByPath(path)->GetComponent<ui::Text>();
        };
        auto label = text("Canvas/GamePanel/txtLevel");
        EXPECT_EQ(label->text, "Level: 3");
        // The label gets its text although it is hidden, so the text has to be written regardless
        // of the active flag.
        EXPECT_FALSE(label->Owner().ActiveSelf());
        EXPECT_EQ(text("Canvas/GamePanel/txtTitle")->text, c.title);
        if (c.host) {
            EXPECT_EQ(host->Calls(),
                      std::vector<std::string>{"GetLocalizedText MiniGame4_Text_13"});
        }

        engine::SceneObject& canvas = *level.FindChild("Canvas");
        engine::SceneObject& first = *canvas.GetChild(0);
        const engine::Color white = engine::Color::White();
        const engine::Color line =
            level.FindByPath("Canvas/LineList")->GetChild(1)->GetComponent<ui::Image>()->color;
        if (c.background) {
            // The copy carries the "(Clone)" suffix, which tells it apart from the hidden BG still
            // under "AudioManager".
            EXPECT_EQ(first.Name(), "BG(Clone)");
            EXPECT_TRUE(first.ActiveSelf());
            EXPECT_EQ(first.GetTransform().LocalPosition(), (engine::Vector3{0, 0, 0}));
            EXPECT_EQ(first.GetTransform().LocalScale(), (engine::Vector3{1, 1, 1}));
            auto rect = first.GetComponent<ui::RectLayout>();
            EXPECT_EQ(rect->OffsetMin(), (engine::Vector2{0, 0}));
            EXPECT_EQ(rect->OffsetMax(), (engine::Vector2{0, 0}));
            // The board, the line list and the panel, plus the background copy.
            EXPECT_EQ(canvas.ChildCount(), 4u);
            EXPECT_EQ(line, (engine::Color{60.f / 255, 138.f / 255, 0, 1}));
        } else {
            EXPECT_EQ(first.Name(), "Board");
            // Without a background LevelEnter returns before it reaches the lines, so they keep
            // the default white.
            EXPECT_EQ(line, white);
        }
        // A win takes the level's input away.
        GameManager::Instance()->Win();
        EXPECT_FALSE(canvas.GetComponent<ui::GraphicRaycaster>()->Enabled());
        Game().Close();
        engine::Engine::RunFrames(1);
    }
    // The failing host text lookup is logged once.
    size_t warnings = 0;
    for (const auto& e : log.Entries())
        warnings += e.message.find("no host texts") != std::string::npos;
    // Two of the cases run without a host and both fall back to the key, yet the flag in Statics
    // lets just the first one warn.
    EXPECT_EQ(warnings, 1u);
}

TEST_F(TrammocGame, HostsFindTheGameThroughTheEntryClassBase) {
    RegisterEntryClass();
    RegisterEntryClass();  // once is enough; again changes nothing
    auto& reflection = hotupdate::HostReflection::Instance();
    // The lookup starts at the entry class and succeeds through its base; the next check shows
    // that the entry class itself does not declare the property.
    auto game = reflection.GetStaticProperty<Drell::IFGame>(kEntryClass, "Instance");
    EXPECT_EQ(game.get(), static_cast<Drell::IFGame*>(&Game()));
    EXPECT_FALSE(reflection.FindType(kEntryClass)->FindProperty("Instance", true));
    // Registering twice must not leave two "Instance" properties.
    EXPECT_EQ(reflection.FindType(kEntryBaseClass)->Properties().size(), 1u);
    // This test never starts the host, so the fixture's teardown does not reset the registry;
    // without this line the entry class would stay registered for later tests.
    hotupdate::HostReflection::Reset();
}

// Checks the shipped level data and not just the code: the number of points, exits and pieces,
// links in both directions, and references that resolve after loading from the bundle.
TEST_F(TrammocGame, TheContentLevelsOpenWithTheirBoardsPiecesAndSounds) {
    UseContent();
    struct Case {
        int level;
        size_t points, exits, police;
        bool grandmaAndBox;
    };
    for (const Case& c : {Case{1, 7, 2, 2, false}, Case{2, 4, 1, 1, false}, Case{3, 13, 4, 3, true},
                          Case{6, 4, 1, 1, false}}) {
        SCOPED_TRACE(c.level);
        // Each Open replaces the level of the previous case, so no Close is needed between them.
        Open(c.level);
        ASSERT_EQ(Game().State(), Drell::GAME_STATE::PLAYING);
        auto points = PointManager::Instance();
        EXPECT_EQ(points->allPoint.size(), c.points);
        EXPECT_EQ(points->endPoint.size(), c.exits);
        EXPECT_EQ(PoliceManager::Instance()->polices.size(), c.police);
        auto gm = GameManager::Instance();
        ASSERT_TRUE(gm->theif);
        EXPECT_FALSE(gm->theif->NowPoint->isEnpty);
        EXPECT_EQ(bool(gm->grandma), c.grandmaAndBox);
        EXPECT_EQ(bool(gm->box), c.grandmaAndBox);
        // Every edge is there both ways, and each point has its hidden highlight.
        for (const auto& p : points->allPoint) {
            for (const auto& n : p->connectPointList) {
                // The thief's search and the police moves both follow these lists, so a link
                // missing on one side would make a one-way street.
                const auto& back = n->connectPointList;
                EXPECT_NE(std::find(back.begin(), back.end(), p), back.end()) << p->Owner().Name();
            }
            ASSERT_TRUE(p->Owner().GetChild(0));
            EXPECT_FALSE(p->Owner().GetChild(0)->ActiveSelf());
        }
        auto music = MusicManager::Instance();
        ASSERT_EQ(music->clips.size(), 4u);
        for (const auto& clip : music->clips) EXPECT_TRUE(clip);
        engine::SceneObject& level = *Game().gameObj;
        EXPECT_EQ(level.FindChild("Canvas")->GetChild(0)->Name(), "BG(Clone)");
        EXPECT_TRUE(Statics().shouzhi->ActiveSelf());
        EXPECT_EQ(level.FindByPath("Canvas/GamePanel/txtLevel")->GetComponent<ui::Text>()->text,
                  "Level: " + std::to_string(c.level));
    }
    // A reset while the pieces' move tweens run: the old level goes at once, its tweens with it.
    Open(2);
    auto police = PoliceManager::Instance()->polices[0];
    ui::PointerEventData press;
    // The press fills canMovePointList, from which the next line takes its target.
    police->OnPointerDown(press);
    PoliceManager::Instance()->MovePolice(police->NowPoint->canMovePointList.front());
    engine::Engine::RunFrames(1);  // the thief steps too
    Game().Reset();
    // The handle is dead right after Reset, without a frame in between, because Completed destroys
    // the old level immediately.
    EXPECT_FALSE(police);
    // 40 frames are about 0.67 s, longer than the 0.5 s of a move, so a tween left over from the
    // old level would still have run into its end here.
    engine::Engine::RunFrames(40);
    EXPECT_EQ(Game().State(), Drell::GAME_STATE::PLAYING);
    Game().Close();
}

// Plays level 1 through the host's own scene with real pointer input, three times: with sound,
// with volume 0 and without host classes. Each round starts the host anew and takes it down at the
// end of the loop.
TEST_F(TrammocGame, UnderTheHostTwoDragsEncloseTheThiefAndTheWinClosesThreeSecondsLater) {
    struct Case {
        const char* name;
        bool hostClasses;
        float volume;
    };
    for (const Case& c :
         {Case{"host classes, volume 1", true, 1}, Case{"host classes, volume 0", true, 0},
          Case{"no host classes", false, 1}}) {
        SCOPED_TRACE(c.name);
        std::optional<games::testing::HostClasses> hostClasses;
        std::vector<Drell::GAME_STATE> states{Game().State()};
        if (c.hostClasses) {
            hostClasses.emplace().soundVolume = c.volume;
            // The level's title is asked for while it is being set up.
            hostClasses->onCall = [&](const std::string& call) {
                if (call.rfind("GetLocalizedText", 0) == 0) states.push_back(Game().State());
            };
        }
        StartHost();
        log_.Clear();
        ClickLevel(1);
        states.push_back(Game().State());
        EXPECT_FALSE(ListShown());
        const bool sounds = c.volume != 0;
        // At volume 0 no sources are expected, whatever was played, so the checks below can be
        // written once for all rounds.
        auto sounding = [&](std::vector<int> expected) {
            return sounds ? expected : std::vector<int>{};
        };

        // Police 1 cuts the way to the exit: the thief's only way is the dead end.
        auto gm = GameManager::Instance();
        // An ASSERT inside a helper leaves only the helper; the wrapper ends the test as well, so
        // nothing below runs on a failed drag.
        ASSERT_NO_FATAL_FAILURE(Drag(Police(1), Point("c")));
        EXPECT_EQ(gm->theif->NowPoint, Point("d"));
        EXPECT_FALSE(Statics().isGameOver);
        EXPECT_FALSE(Statics().shouzhi->ActiveSelf());
        // Selected, then moved: one source per sound.
        EXPECT_EQ(Sounds(), sounding({MusicManager::kPoliceSelected, MusicManager::kPoliceMoved}));
        // Lets the sounds of the first drag run out, so that the next list holds those of the
        // second drag and the win alone.
        Seconds(1.6);
        EXPECT_EQ(Sounds(), std::vector<int>{});

        // Police 0 shuts him in; the next frame is the win.
        ASSERT_NO_FATAL_FAILURE(Drag(Police(0), Point("a")));
        EXPECT_EQ(gm->theif->NowPoint, Point("d"));
        EXPECT_TRUE(Statics().isGameOver);
        states.push_back(Game().State());
        EXPECT_EQ(Sounds(), sounding({MusicManager::kPoliceSelected, MusicManager::kPoliceMoved,
                                      MusicManager::kWin}));
        // The host logs the message itself first and then the decoded result.
        EXPECT_EQ(Reports(), (std::vector<std::string>{"OnMessage\tFinish", "Finish\ttrue\t51"}));
        // The panel takes no more input: a press on a police piece selects nothing.
        EXPECT_FALSE(
            Game().gameObj->FindChild("Canvas")->GetComponent<ui::GraphicRaycaster>()->Enabled());
        pointer_.Tap(0, ScreenOf(*Police(1)));
        engine::Engine::RunFrames(2);
        EXPECT_FALSE(Police(1)->isChoose);

        // Two frames have passed since the win. These 177 bring it to 179 with the level still up,
        // and the next two to 181 with it gone, which brackets the three seconds, or 180 frames.
        Seconds(3 - 3.0 / 60);
        EXPECT_TRUE(Game().gameObj);
        EXPECT_FALSE(ListShown());
        Seconds(2.0 / 60);
        EXPECT_FALSE(Game().gameObj);
        EXPECT_TRUE(ListShown());
        states.push_back(Game().State());
        EXPECT_EQ(Reports().back(), "OnMessage\tClose");
        const std::vector<Drell::GAME_STATE> expected =
            c.hostClasses
                ? std::vector<Drell::GAME_STATE>{Drell::GAME_STATE::NONE,
                                                 Drell::GAME_STATE::LOADING,
                                                 Drell::GAME_STATE::PLAYING,
                                                 Drell::GAME_STATE::FINISH, Drell::GAME_STATE::NONE}
                : std::vector<Drell::GAME_STATE>{
                      Drell::GAME_STATE::NONE, Drell::GAME_STATE::PLAYING,
                      Drell::GAME_STATE::FINISH, Drell::GAME_STATE::NONE};
        EXPECT_EQ(states, expected);
        if (c.hostClasses) {
            const auto& calls = hostClasses->Calls();
            EXPECT_EQ(calls.front(), "GetLocalizedText MiniGame4_Text_13");
            // Two drags ask twice each, for selecting and for moving, and the win asks once more.
            EXPECT_EQ(std::count(calls.begin(), calls.end(), "GetSoundSetting"), 5);
        }
        // The host scene is removed before its loaders and registries, so the next round can load
        // a fresh one.
        engine::DestroyImmediate(host_->OwnerHandle());
        engine::Engine::RunFrames(1);
        TearDownHost();
    }
}

// Giving up before any move takes the same way as a loss: state FINISH, one report with false and
// 51, and the level closes three seconds later.
TEST_F(TrammocGame, UnderTheHostTheBackButtonGivesUpWithFalseAnd51) {
    StartHost();
    ClickLevel(1);
    log_.Clear();
    host_->backBtn->Click();
    EXPECT_EQ(Game().State(), Drell::GAME_STATE::FINISH);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"OnMessage\tFinish", "Finish\tfalse\t51"}));
    Seconds(3 + 1.0 / 60);
    EXPECT_FALSE(Game().gameObj);
    EXPECT_EQ(Game().State(), Drell::GAME_STATE::NONE);
    EXPECT_TRUE(ListShown());
}

// The host is started once and both levels are played from it, so the first round must also bring
// the list back in working order.
TEST_F(TrammocGame, UnderTheHostTheThiefTakesTheExitAndTheLossShowsAfterItsLevelsDelay) {
    struct Case {
        int level;
        double lossAfter;  // seconds from the thief's step to the loss
    };
    StartHost();
    for (const Case& c : {Case{2, 1.5}, Case{6, 0}}) {
        SCOPED_TRACE(c.level);
        ClickLevel(c.level);
        log_.Clear();
        auto gm = GameManager::Instance();
        ASSERT_NO_FATAL_FAILURE(Drag(Police(0), Point("c")));
        EXPECT_EQ(gm->theif->NowPoint, Point("x"));
        EXPECT_TRUE(Statics().isGameOver);
        if (c.lossAfter > 0) {
            // For level 2 the loss is due after 90 frames: 88 must not show it yet, and three
            // more, 91 in all, must. Level 6 skips this because its loss shows in the frame of the
            // step.
            Seconds(c.lossAfter - 2.0 / 60);
            EXPECT_FALSE(gm->isFail);
            Seconds(3.0 / 60);
        }
        ASSERT_TRUE(gm->isFail);
        // During the loss the host's reset and back buttons change nothing.
        const engine::ObjectHandle level = Game().gameObj;
        host_->resetBtn->Click();
        host_->backBtn->Click();
        // The same level object and the same manager prove that the reset button reopened nothing.
        EXPECT_EQ(Game().gameObj, level);
        EXPECT_EQ(GameManager::Instance(), gm);
        EXPECT_EQ(Game().State(), Drell::GAME_STATE::PLAYING);
        EXPECT_TRUE(Reports().empty());
        // The report follows a second after the loss, once.
        Seconds(1 + 2.0 / 60);
        EXPECT_FALSE(gm->isFail);
        EXPECT_EQ(Reports(), (std::vector<std::string>{"OnMessage\tFinish", "Finish\tfalse\t51"}));
        EXPECT_EQ(Game().State(), Drell::GAME_STATE::FINISH);
        Seconds(3 + 1.0 / 60);
        EXPECT_FALSE(Game().gameObj);
        EXPECT_TRUE(ListShown());
    }
}

}  // namespace
}  // namespace Trammoc
