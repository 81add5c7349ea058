// Names that stored data depends on (preference keys of the launcher and of the device id,
// folder and file names of the data folder):
// each constant against its literal text, so a typo fails here rather than losing a player's data.
#include <gtest/gtest.h>

#include <string_view>

#include <foundation/qarn_open_udid.h>
#include <launcher/entrance.h>
#include <launcher/launch.h>
#include <launcher/launch_loading.h>

#include <updater/helper.h>
#include <updater/hot_update_config.h>
#include <updater/launch_sequence.h>

namespace {

TEST(StoredKeys, KeepTheirLiteralTexts) {
    struct Case {
        std::string_view constant;
        std::string_view literal;
    };
    const Case cases[] = {
        {Morv::Launch::LOADINGLAN_BUNDLENAME_SAVE, "LoadingLanBundleNameSaveKey"},
        {Morv::Launch::LANGUAGE_PREFERENCE, "LOCALIZATION_LANGUAGE_PLAYER_SETTING"},
        {Morv::LaunchLoading::SPLASH_BUNDLENAME_KEY, "SplashBundleName"},
        {Morv::LaunchSequence::SPLASH_BUNDLENAME_KEY, "SplashBundleName"},
        {Morv::Entrance::EnvironmentPrefKey, "EntranceType"},
        {AB::Helper::BundleSaveName, "AssetBundles"},
        {AB::Helper::VideoSaveName, "Video"},
        {AB::Helper::DynamicBundleSaveName, "DynamicLoadAssetBundles"},
        {AB::Helper::ConfigCodeDynamicBundleSaveName, "ConfigCodeDynamicLoadAssetBundles"},
        {AB::Helper::DynamicRandomMapBundleSaveName, "DynamicRandomMapLoadAssetBundles"},
        {AB::Helper::InstallTimeAssetPackName, "MainAssetPack"},
        {AB::HotUpdateConfig::kFileName, "HotUpdateConfig.json"},
        {Hesk::QarnOpenUDID::ZEPH_UDID, "zeph_udid_new"},
        {Hesk::QarnOpenUDID::KEY_ANDROID_ID, "player_android_id"},
        {Hesk::QarnOpenUDID::KEY_GUID, "player_guid"},
        {Hesk::QarnOpenUDID::KEY_ADID, "player_adid"},
        {Hesk::QarnOpenUDID::KEY_GAID, "google_aid"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.constant, c.literal) << c.literal;
}

}  // namespace
