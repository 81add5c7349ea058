// WexaD2Config: the first scene's configuration component with the switches set in the editor;
// it installs the AppInfo provider at its creation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <engine/component.h>
#include <engine/handle.h>

class WexaD2Config : public engine::Component {
public:
    // Development and test gate servers; addresses come from the launcher settings.
    enum class ServerAddress : std::int32_t {
        Default = 0,
        Dev01 = 1,
        Dev02 = 2,
        Dev03 = 3,
        Dev04 = 4,
        Dev05 = 5,
        Dev06 = 6,
        Dev07 = 7,
        Dev08 = 8,
        Dev09 = 9,
        Dev10 = 10,
        Dev11 = 11,
        Dev12 = 12,
        Dev13 = 13,
        Dev14 = 14,
        Dev15 = 15,
        WsDev01 = 101,
        WsDev03 = 103,
        WsDev04 = 104,
        WsDev05 = 105,
    };
    // The gate address of a value, none for a value without one.
    static std::optional<std::string> AddressOf(ServerAddress server);

    static engine::Handle<WexaD2Config> I;

    bool IsLoadSmooth = false;
    bool IsWexaD2 = false;
    bool QarnGameDamageUp = false;
    bool ShowKingCoin = false;
    bool QarnGameTriggerDragonMergeRewardProbabilityUp = false;
    ServerAddress UseSelectServer = ServerAddress::Default;
    bool EditorReviewMode = false;
    bool UseMeshMarchLine = false;
    std::int32_t EditorEnterSceneId = 0;
    std::int32_t OpenMiniGameID = 0;
    bool IsShowLoginPanel = false;
    std::string GateAddr;
    bool OpenOldHUDMenu = false;
    bool IsUseFightHeroData = false;
    bool IsOpenFTE = true;
    bool IsFastLoginGold = false;
    bool IsFastLoginDev = false;
    bool IsFastLoginBate = false;
    std::int32_t FastLoginPlayerId = 0;
    std::int32_t FastLoginServerId = 0;
    std::string DebugUDID;
    std::int32_t ShowVerUpdateSize = 0;
    bool OpenDebug = false;
    bool LocalBuyMonthCard = false;
    bool OpenGMPanel = false;
    bool mIsIpCustom = false;
    bool Map_Delay_Init = false;
    bool DomeIsNoNet = true;
    bool SetPlatformIos = false;
    bool OpenGMTips = false;

    // Registers the component type and its editor fields under "WexaD2Config".
    static void RegisterType();

protected:
    void OnCreated() override;
    void Start() override;
};
