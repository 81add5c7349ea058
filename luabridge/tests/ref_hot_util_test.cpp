// RefHotUtil and HostReflection: host classes and members by name, against an in-process host.
#include <gtest/gtest.h>

#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "hotupdate/host_reflection.h"
#include "luabridge/audio_mgr.h"
#include "luabridge/binder.h"
#include "luabridge/ref_hot_lua.h"
#include "luabridge/ref_hot_util.h"
#include "luabridge/tiny_localization_text.h"

namespace {

using hotupdate::HostEnum;
using hotupdate::HostMethod;
using hotupdate::HostProperty;
using hotupdate::ParamKind;
using hotupdate::ReflectArray;
using hotupdate::ReflectValue;
using RefHot::RefHotUtil;

// What the fake host saw.
struct HostLog {
    // Event values in the order FireEvent received them.
    std::vector<int64_t> fired;
    // Event value and third argument of a RegisterEvent call; the entry at the same index in
    // callbacks holds its callable, since both are pushed together.
    std::vector<std::pair<int64_t, ReflectValue>> registered;
    // Kept so that a test can raise an event by calling the callable itself.
    std::vector<hotupdate::ReflectCallable> callbacks;
    std::vector<std::string> texts;
    int starts = 0;
    // When false, the localizer's Get returns an empty value. It is read on each call, so a test
    // can change it after the host is built.
    bool localizer_gives_text = true;
};

// A small host: audio manager, event manager, settings, mini-game manager, UI helper, texts.
class FakeHost {
public:
    // Adds the types to the process-wide HostReflection, where they stay until its Reset even if
    // this object is gone. withStart = false leaves out StartViviDevGame to imitate a host without
    // it.
    explicit FakeHost(const char* assemblyName = "Game", bool withStart = true) {
        auto& a = hotupdate::HostReflection::Instance().AddAssembly(assemblyName);
        // The lambdas hold their own shared pointer to the log, so they stay valid if they outlive
        // the FakeHost.
        auto self = log;
        // A placeholder object for the singleton properties; the instance methods below ignore
        // their target, so its content does not matter.
        auto instance = ReflectValue(std::make_shared<int>(1));

        a.AddType("Morv.AudioManager")
            .AddProperty(
                {"Instance", true, true, [instance](const ReflectValue&) { return instance; }})
            .AddMethod(
                {"GetMusicSetting",
                 false,
                 {},
                 [](const ReflectValue&, const ReflectArray&) { return ReflectValue(0.75); }})
            .AddMethod({"GetSoundSetting", false, {}, [](const ReflectValue&, const ReflectArray&) {
                            // An int on purpose: the float getter must reject it instead of
                            // converting.
                            return ReflectValue(7);
                        }});

        // Values are listed out of order and with gaps, so a lookup that returned a position
        // instead of the value would be noticed.
        a.AddEnum(
            HostEnum{"Common.TEventType",
                     {{"MiniGame2StartCDTime", 12}, {"RefreshMusicSetting", 3}, {"Other", 5}}});
        // The parameter kinds are part of a method's signature: FindMethod with Int in place of
        // Enum does not find FireEvent.
        a.AddType("Common.EventMgr")
            .AddMethod({"RegisterEvent",
                        true,
                        {ParamKind::Enum, ParamKind::Callable, ParamKind::Object},
                        [self](const ReflectValue&, const ReflectArray& args) {
                            // An Enum argument arrives as its integer value, so
                            // RefreshMusicSetting is stored as 3.
                            self->registered.emplace_back(args[0].As<int64_t>(), args[2]);
                            self->callbacks.push_back(args[1].As<hotupdate::ReflectCallable>());
                            return ReflectValue();
                        }})
            .AddMethod({"FireEvent",
                        true,
                        {ParamKind::Enum},
                        [self](const ReflectValue&, const ReflectArray& args) {
                            self->fired.push_back(args[0].As<int64_t>());
                            return ReflectValue();
                        }});

        // The property is declared on this base and not on Logic.LSetting, so code starting from
        // the derived type has to reach it through the base.
        a.AddType("Logic.LSettingBase")
            .AddProperty({"I", true, true, [instance](const ReflectValue&) { return instance; }});
        a.AddType("Logic.LSetting", "Logic.LSettingBase")
            .AddNestedEnum(HostEnum{"NotifiSettingType", {{"SFXVolume", 2}, {"MusicVolume", 1}}})
            .AddMethod({"GetSettingValue",
                        false,
                        {ParamKind::Enum},
                        [](const ReflectValue&, const ReflectArray& args) {
                            // MusicVolume is 1 and yields 0.5; SFXVolume is 2 and yields 0.25, so
                            // a mixed-up enum value shows in the result.
                            return ReflectValue(args[0].As<int64_t>() == 1 ? 0.5 : 0.25);
                        }});

        a.AddType("Logic.LMiniGameMgrBase")
            .AddProperty({"I", true, true, [instance](const ReflectValue&) { return instance; }});
        a.AddType("Logic.LMiniGameMgr", "Logic.LMiniGameMgrBase")
            .AddProperty({"I", true, true, [instance](const ReflectValue&) { return instance; }})
            .AddProperty({"TargetFightId", false, true,
                          [](const ReflectValue&) { return ReflectValue(4001); }})
            .AddProperty(
                {"CurGameType", false, true, [](const ReflectValue&) { return ReflectValue(9); }});

        a.AddType("Morv.LuaCallNative")
            .AddMethod({"UISystemSetIsAct", true, {}, [](const ReflectValue&, const ReflectArray&) {
                            return ReflectValue(true);
                        }});

        a.AddType("Game.Config.GameInstance")
            .AddProperty({"TinyGameEnterCom", true, true,
                          [instance](const ReflectValue&) { return instance; }});
        // AddType returns a reference to the new type, which allows the method to be added
        // conditionally.
        auto& enter = a.AddType("TinyGame.TinyGameEnter");
        if (withStart)
            enter.AddMethod(
                {"StartViviDevGame", false, {}, [self](const ReflectValue&, const ReflectArray&) {
                     ++self->starts;
                     return ReflectValue();
                 }});

        a.AddType("Public.UIHelper")
            .AddMethod({"SetQarnText",
                        true,
                        {ParamKind::SceneObject, ParamKind::String, ParamKind::String},
                        [self](const ReflectValue&, const ReflectArray& args) {
                            // Stores the third argument, the text to be shown, and ignores the
                            // target object and the second string.
                            self->texts.push_back(args[2].As<std::string>());
                            return ReflectValue();
                        }});
        a.AddType("Morv.Localization.LocalizationMgr")
            .AddMethod({"Get",
                        true,
                        {ParamKind::String, ParamKind::String, ParamKind::Bool},
                        [self](const ReflectValue&, const ReflectArray& args) {
                            if (!self->localizer_gives_text) return ReflectValue();
                            // The first break is two characters, a backslash and an n, and the
                            // second is a real newline. Key "k" gives "T:k", the escaped break,
                            // "line", a newline and "end", so tests can tell the two apart.
                            return ReflectValue("T:" + args[0].As<std::string>() + "\\nline\nend");
                        }});
    }
    // Declared last but initialised before the constructor body runs, so self there is never null.
    std::shared_ptr<HostLog> log = std::make_shared<HostLog>();
};

class RefHotUtilTest : public ::testing::Test {
protected:
    // All three keep state beyond a test. RefHotUtil holds on to the assembly it found, so
    // resetting HostReflection alone would leave it with an assembly from the previous host.
    void TearDown() override {
        RefHot::AudioMgr::Reset();
        RefHotUtil::Reset();
        hotupdate::HostReflection::Reset();
    }
    engine::testing::EngineFixture engine_;
};

TEST_F(RefHotUtilTest, HostMembersAreReachedByName) {
    FakeHost host;
    EXPECT_FLOAT_EQ(RefHotUtil::GetMusicSetting(), 0.75f);
    EXPECT_THROW(RefHotUtil::GetSoundSetting(), RefHot::RefHotError);  // an int, not a float
    EXPECT_FLOAT_EQ(RefHotUtil::GetSettingValueMusicVolume(), 0.5f);
    EXPECT_FLOAT_EQ(RefHotUtil::GetSettingValueSFXVolume(), 0.25f);
    EXPECT_EQ(RefHotUtil::GetMiniGameMgrTargetFightId(), 4001);
    EXPECT_EQ(RefHotUtil::GetCurrGameType(), 9);
    EXPECT_TRUE(RefHotUtil::UISystemSetIsAct());
    EXPECT_EQ(RefHotUtil::GetEventTypeEnumValue("RefreshMusicSetting"), 3);
    // Names are matched with case, and an unknown name gives -1 instead of an error.
    EXPECT_EQ(RefHotUtil::GetEventTypeEnumValue("refreshmusicsetting"), -1);
    EXPECT_EQ(RefHotUtil::GetNotifiSettingTypeEnumValue("SFXVolume"), 2);
    RefHotUtil::StartViviDevGame();
    RefHotUtil::FireEvent("MiniGame2StartCDTime");
    RefHotUtil::FireEvent("NoSuchEvent");  // the host receives -1
    EXPECT_EQ(host.log->starts, 1);
    // MiniGame2StartCDTime resolves to 12. The unknown name is still sent, as -1, so a host has to
    // cope with that value.
    EXPECT_EQ(host.log->fired, (std::vector<int64_t>{12, -1}));
    // Missing members that do nothing.
    RefHotUtil::PlayerCloudEffectByMiniGame();
    // The fake event manager has no such method, and the call must return quietly.
    RefHotUtil::UnregisterEvent("Other", ReflectValue());
}

TEST_F(RefHotUtilTest, EnumsKeepValueOrderAndTypesFindBases) {
    FakeHost host;
    const auto* game = RefHotUtil::AssemblyCS();
    ASSERT_NE(game, nullptr);
    const auto* e = game->FindType("Logic.LSetting")->FindNestedEnum("NotifiSettingType");
    ASSERT_NE(e, nullptr);
    // The host listed SFXVolume (2) before MusicVolume (1), so finding MusicVolume in front shows
    // that members are sorted by value.
    EXPECT_EQ(e->members.front().first, "MusicVolume");
    EXPECT_EQ(game->FindType("Logic.LSetting")->Base()->FullName(), "Logic.LSettingBase");
    EXPECT_EQ(game->FindType("Common.EventMgr")->FindMethod("FireEvent", true, {ParamKind::Int}),
              nullptr);
}

TEST_F(RefHotUtilTest, MissingHostRaisesAndTheAssemblyIsFoundOnceLoaded) {
    EXPECT_EQ(RefHotUtil::AssemblyCS(), nullptr);
    EXPECT_THROW(RefHotUtil::GetMusicSetting(), RefHot::RefHotError);
    EXPECT_THROW(RefHotUtil::FireEvent("x"), RefHot::RefHotError);
    // Creating the manager registers a host event, so it fails too while no host is loaded.
    EXPECT_THROW(RefHot::AudioMgr::Instance(), RefHot::RefHotError);
    // An assembly with another name comes first, which shows that the search goes by name and does
    // not take the first one loaded.
    hotupdate::HostReflection::Instance().AddAssembly("Other");
    FakeHost host;  // loaded later: the next use finds it
    ASSERT_NE(RefHotUtil::AssemblyCS(), nullptr);
    EXPECT_EQ(RefHotUtil::AssemblyCS()->Name(), "Game");
    // The name is used for searching, and the search has already succeeded, so changing it now has
    // no effect.
    RefHotUtil::Settings().HostAssemblyName = "Elsewhere";
    EXPECT_EQ(RefHotUtil::AssemblyCS()->Name(), "Game");  // kept once found
}

TEST_F(RefHotUtilTest, LocalizedTextFallsBackToTheKey) {
    FakeHost host;
    // The text comes back as the host gave it, with the escaped break still in place; the label
    // component strips that later.
    EXPECT_EQ(RefHotUtil::GetLocalizedText("k", "", true), "T:k\\nline\nend");
    host.log->localizer_gives_text = false;
    EXPECT_EQ(RefHotUtil::GetLocalizedText("k", "", true), "k");
}

TEST_F(RefHotUtilTest, StartViviDevGameWithoutTheMethodDoesNothing) {
    FakeHost host("Game", false);
    // The check is that this does not throw: a missing host raises, but a host without this method
    // is tolerated. starts can only stay 0 here.
    RefHotUtil::StartViviDevGame();
    EXPECT_EQ(host.log->starts, 0);
}

TEST_F(RefHotUtilTest, AudioMgrForwardsTheMusicEvent) {
    FakeHost host;
    // The first call creates the manager and registers its callback with the host; later calls
    // return the same object and register nothing more.
    auto& mgr = RefHot::AudioMgr::Instance();
    EXPECT_EQ(&mgr, &RefHot::AudioMgr::Instance());  // registered once
    ASSERT_EQ(host.log->registered.size(), 1u);
    // 3 is the value of RefreshMusicSetting in the fake enum.
    EXPECT_EQ(host.log->registered[0].first, 3);
    std::vector<bool> seen;
    host.log->callbacks[0]({});  // no element, no action yet either
    mgr.OnValidateAction = [&](bool v) { seen.push_back(v); };
    // The action is set now, but an empty argument list must not reach it, so seen stays empty.
    host.log->callbacks[0]({});
    host.log->callbacks[0]({ReflectValue(true)});
    // The first element decides and the second is ignored, so this adds false and seen ends as
    // {true, false}.
    host.log->callbacks[0]({ReflectValue(false), ReflectValue(true)});
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(RefHotUtilTest, LocalizationTextComponentStripsEscapedBreaks) {
    FakeHost host;
    // The component type has to be registered before AddComponent can create it.
    TinyLocalizationText_dasksamecolorconnection::RegisterType();
    auto object = engine::SceneObject::Create("label");
    auto text = object->AddComponent<TinyLocalizationText_dasksamecolorconnection>();
    // Set after the component is already enabled, so the first text was requested with an empty
    // key and the first frame asks again with "title".
    text->id = "title";
    engine::Engine::RunFrames(2);
    // Enabled (with an empty key, set after), then the first frame.
    ASSERT_GE(host.log->texts.size(), 2u);
    // The escaped break is removed without a space, joining "title" and "line", while the real
    // newline stays.
    EXPECT_EQ(host.log->texts.back(), "T:titleline\nend");
}

}  // namespace

namespace {

TEST_F(RefHotUtilTest, ScriptsReachTheHostBridge) {
    FakeHost host;
    auto registry = std::make_shared<Lua::BindingRegistry>();
    RefHot::RegisterLua(*registry);
    Lua::LuaEnv env;
    Lua::Binder::Attach(env, registry);
    // The script fires an event, installs a Lua function as the action and returns its seen table,
    // so C++ can look into it after the script has ended.
    auto r = env.DoString(
        "local U = Native.RefHot.RefHotUtil "
        "U.FireEvent('MiniGame2StartCDTime') "
        "local seen = {} "
        "Native.RefHot.AudioMgr.Instance().OnValidateAction = function(v) seen[#seen + 1] = v end "
        "return U.GetLocalizedText('k', '', true), U.GetCurrGameType(), seen");
    EXPECT_EQ(r[0].As<std::string>(), "T:k\\nline\nend");
    EXPECT_EQ(r[1].As<int>(), 9);
    EXPECT_EQ(host.log->fired, (std::vector<int64_t>{12}));
    // Calls the callback as the host would: it passes through AudioMgr into the Lua function,
    // which appends to seen.
    host.log->callbacks.at(0)({ReflectValue(true)});
    // r[2] was returned before the callback ran, so a length of 1 shows that it refers to the live
    // table and is no copy.
    EXPECT_EQ(r[2].As<Lua::LuaTable>().Length(), 1u);
    // env is destroyed at the end of this test, before TearDown resets AudioMgr, so the action
    // must be cleared here.
    RefHot::AudioMgr::Instance().OnValidateAction = nullptr;  // holds a function of env
}

}  // namespace
