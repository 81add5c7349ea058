// The signed sample host fills the host reflection through its registration API, and RefHotUtil
// reaches the host's volumes, settings, texts and events by name through it.
#include <gtest/gtest.h>

#include <fstream>

#include <engine/log.h>
#include <engine/testing/engine_fixture.h>

#include "hotupdate/host_reflection.h"
#include "hotupdate/loader.h"
#include "luabridge/ref_hot_util.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using hotupdate::HostReflection;
using hotupdate::ReflectValue;
using RefHot::RefHotUtil;

// Loads the signed sample library through the real loader and then reaches its classes by name,
// both through RefHotUtil and through the reflection types directly. Loading has to come first,
// since it is what fills HostReflection; the lookups fail without it. The expected numbers and
// texts are those in the sample host's own tables. ReadFile returns no bytes if the file cannot be
// opened.
Bytes ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// HostReflection and RefHotUtil are reached through static calls and keep their state between
// tests, so both are reset before and after each one. Otherwise a test could pass on classes that
// an earlier one had loaded.
class SampleHostReflection : public ::testing::Test {
protected:
    void SetUp() override {
        HostReflection::Reset();
        RefHotUtil::Reset();
    }
    void TearDown() override {
        HostReflection::Reset();
        RefHotUtil::Reset();
    }
    static const hotupdate::LoadedAssembly& Load() {
        return hotupdate::Loader::LoadAssembly(ReadFile(SAMPLEHOST_SIGNED));
    }
    static int64_t LastFired() {
        const auto* type = HostReflection::Instance().FindType("Common.EventMgr");
        // The property is static, so it is read with an empty instance. The type is not checked
        // for null: call this only after Load.
        return type->FindProperty("LastFired", true)->get({}).As<int64_t>();
    }
    engine::testing::EngineFixture engine_;
    engine::LogCapture log_;
};

TEST_F(SampleHostReflection, RefHotUtilReachesTheSignedHostsClasses) {
    // An assembly of our own loaded first stays first.
    HostReflection::Instance().AddAssembly("Native");
    const auto& record = Load();
    // One for each row of the host's class table; the event enum is registered separately and does
    // not count.
    EXPECT_EQ(record.classes.size(), 5u);
    const auto assemblies = HostReflection::Instance().Assemblies();
    ASSERT_EQ(assemblies.size(), 2u);
    EXPECT_EQ(assemblies[0]->Name(), "Native");
    EXPECT_EQ(assemblies[1]->Name(), "Game");
    // The game assembly is found although it is not the first in the list.
    EXPECT_EQ(RefHotUtil::AssemblyCS(), assemblies[1]);

    EXPECT_FLOAT_EQ(RefHotUtil::GetMusicSetting(), 0.25f);
    EXPECT_FLOAT_EQ(RefHotUtil::GetSoundSetting(), 0.75f);
    // "I" sits on the base class; the enum arrived out of order and is kept in value order.
    EXPECT_FLOAT_EQ(RefHotUtil::GetSettingValueMusicVolume(), 0.4f);
    EXPECT_FLOAT_EQ(RefHotUtil::GetSettingValueSFXVolume(), 0.6f);
    // The class itself has no "I"; only the search through its base finds it.
    const auto* setting = HostReflection::Instance().FindType("Logic.LSetting");
    ASSERT_NE(setting, nullptr);
    EXPECT_NE(setting->FindPropertyInHierarchy("I", true), nullptr);
    const auto* kinds = setting->FindNestedEnum("NotifiSettingType");
    ASSERT_NE(kinds, nullptr);
    // The host lists SFXVolume (6) before MusicVolume (4), so this fails if members keep the order
    // of arrival.
    EXPECT_EQ(kinds->members.front().first, "MusicVolume");
    EXPECT_EQ(RefHotUtil::GetNotifiSettingTypeEnumValue("Missing"), -1);

    EXPECT_EQ(RefHotUtil::GetLocalizedText("title", "", true), "sample:title");
    EXPECT_EQ(RefHotUtil::GetLocalizedText("title", "", false), "title");

    RefHotUtil::FireEvent("MiniGame2StartCDTime");
    EXPECT_EQ(LastFired(), 7);
    // An unknown name is not dropped: the host is still called, with -1 as the event. That differs
    // from both the 7 before it and the host's starting value of -2.
    RefHotUtil::FireEvent("NoSuchEvent");
    EXPECT_EQ(LastFired(), -1);
}

TEST_F(SampleHostReflection, HostCallsCheckTheirArgumentsAndReportHostFailures) {
    Load();
    const auto* audio = HostReflection::Instance().FindType("Morv.AudioManager");
    ASSERT_NE(audio, nullptr);
    const auto* music = audio->FindMethod("GetMusicSetting", false);
    ASSERT_NE(music, nullptr);
    const ReflectValue instance = audio->FindProperty("Instance", true)->get({});
    // The first two calls are refused for their argument count before the host is involved. The
    // third has the right count and reaches the host, whose instance check returns 1 because 7 is
    // not an object; that comes back as the "failed" message.
    const struct {
        const char* name;
        ReflectValue self;
        hotupdate::ReflectArray args;
        const char* message;
    } cases[] = {
        {"argument count", instance, {ReflectValue(1)}, "takes 0 arguments, given 1"},
        {"callable argument",
         instance,
         {ReflectValue(hotupdate::ReflectCallable{})},
         "takes 0 arguments"},
        {"wrong instance (host refuses)", ReflectValue(7), {}, "GetMusicSetting failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            music->invoke(c.self, c.args);
            // Reached only if the call did not throw, which is the failure here.
            ADD_FAILURE() << "called";
        } catch (const hotupdate::HostReflectionError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    const auto* fire =
        HostReflection::Instance().FindType("Common.EventMgr")->FindMethod("FireEvent", true);
    // FireEvent takes one argument, so the count is right and the refusal is about the kind: a
    // callable cannot be passed to the host.
    EXPECT_THROW(fire->invoke({}, {ReflectValue(hotupdate::ReflectCallable{})}),
                 hotupdate::HostReflectionError);
    // The same method still works with the right instance after the refused calls.
    EXPECT_FLOAT_EQ(static_cast<float>(music->invoke(instance, {}).As<double>()), 0.25f);
}

TEST_F(SampleHostReflection, LoadingAgainAfterAResetRestoresTheClasses) {
    Load();
    HostReflection::Reset();
    RefHotUtil::Reset();
    // After the reset the lookup has to throw instead of answering from what was found before.
    EXPECT_THROW(RefHotUtil::GetMusicSetting(), RefHot::RefHotError);
    Load();  // the same bytes: the library is not entered twice, its classes come back
    EXPECT_FLOAT_EQ(RefHotUtil::GetMusicSetting(), 0.25f);
    // Loading again must not add a second "Game" assembly.
    EXPECT_EQ(HostReflection::Instance().Assemblies().size(), 1u);
}

}  // namespace
