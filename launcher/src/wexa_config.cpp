// WexaD2Config life cycle: provider installation at creation, gate address choice at start.
#include "launcher/wexa_config.h"

#include <engine/application.h>
#include <engine/preferences.h>
#include <engine/type_registry.h>

#include "launcher/app_info.h"
#include "launcher/settings.h"

// Runs the life cycle of a scene component that holds launcher switches and is reachable through a
// static handle. Creation sets the handle and makes sure an app info provider exists. Start then
// relies on that provider for the environment, chooses the gate address for development runs and
// resets several switches. Gate addresses of known servers come from the launcher settings.
engine::Handle<WexaD2Config> WexaD2Config::I;

// Looks the server up by the integer value of its enumerator; an empty address counts as none, so
// a returned text is not empty.
std::optional<std::string> WexaD2Config::AddressOf(ServerAddress server) {
    const auto& gates = Morv::LauncherConfig::Current().gateAddresses;
    auto found = gates.find(static_cast<std::int32_t>(server));
    if (found == gates.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

// mIsIpCustom is left out of the registered fields, since Start works it out from where the
// address came from.
void WexaD2Config::RegisterType() {
    engine::TypeRegistry::Register<WexaD2Config>("WexaD2Config")
        .Field("IsLoadSmooth", &WexaD2Config::IsLoadSmooth)
        .Field("IsWexaD2", &WexaD2Config::IsWexaD2)
        .Field("QarnGameDamageUp", &WexaD2Config::QarnGameDamageUp)
        .Field("ShowKingCoin", &WexaD2Config::ShowKingCoin)
        .Field("QarnGameTriggerDragonMergeRewardProbabilityUp",
               &WexaD2Config::QarnGameTriggerDragonMergeRewardProbabilityUp)
        .Field("UseSelectServer", &WexaD2Config::UseSelectServer)
        .Field("EditorReviewMode", &WexaD2Config::EditorReviewMode)
        .Field("UseMeshMarchLine", &WexaD2Config::UseMeshMarchLine)
        .Field("EditorEnterSceneId", &WexaD2Config::EditorEnterSceneId)
        .Field("OpenMiniGameID", &WexaD2Config::OpenMiniGameID)
        .Field("IsShowLoginPanel", &WexaD2Config::IsShowLoginPanel)
        .Field("GateAddr", &WexaD2Config::GateAddr)
        .Field("OpenOldHUDMenu", &WexaD2Config::OpenOldHUDMenu)
        .Field("IsUseFightHeroData", &WexaD2Config::IsUseFightHeroData)
        .Field("IsOpenFTE", &WexaD2Config::IsOpenFTE)
        .Field("IsFastLoginGold", &WexaD2Config::IsFastLoginGold)
        .Field("IsFastLoginDev", &WexaD2Config::IsFastLoginDev)
        .Field("IsFastLoginBate", &WexaD2Config::IsFastLoginBate)
        .Field("FastLoginPlayerId", &WexaD2Config::FastLoginPlayerId)
        .Field("FastLoginServerId", &WexaD2Config::FastLoginServerId)
        .Field("DebugUDID", &WexaD2Config::DebugUDID)
        .Field("ShowVerUpdateSize", &WexaD2Config::ShowVerUpdateSize)
        .Field("OpenDebug", &WexaD2Config::OpenDebug)
        .Field("OpenGMPanel", &WexaD2Config::OpenGMPanel)
        .Field("Map_Delay_Init", &WexaD2Config::Map_Delay_Init)
        .Field("DomeIsNoNet", &WexaD2Config::DomeIsNoNet)
        .Field("SetPlatformIos", &WexaD2Config::SetPlatformIos)
        .Field("OpenGMTips", &WexaD2Config::OpenGMTips);
}

void WexaD2Config::OnCreated() {
    I = engine::Handle<WexaD2Config>(this);
    // Has to come before the environment is read below, which throws while no provider is
    // installed.
    Morv::AppInfos::CheckInstance();
    (void)Morv::AppInfo::OtaEntranceType();  // fails when no provider could be installed
}

void WexaD2Config::Start() {
    using Morv::EnvironmentType;
    EnvironmentType env = Morv::AppInfo::OtaEntranceType();
    engine::PlatformId platform = engine::Application::Platform();
    // The editor on Windows or macOS counts as development even when the environment is gold.
    bool desktopEditor =
        engine::Application::IsEditor() &&
        (platform == engine::PlatformId::Windows || platform == engine::PlatformId::MacOS);
    bool development = env == EnvironmentType::Dev || env == EnvironmentType::Beta || desktopEditor;
    // With a fast-login flag set, GateAddr keeps whatever it held and the stored preference is not
    // read.
    if (development && !IsFastLoginGold && !IsFastLoginDev && !IsFastLoginBate) {
        // The sources are tried in order: the field itself, the stored "ServerIP", then the
        // selected server.
        if (GateAddr.empty()) GateAddr = engine::Preferences::GetString("ServerIP");
        // Still empty means neither the field nor the preference gave an address. The selected
        // server's address is not marked as custom, and a server without one leaves the field
        // empty.
        if (GateAddr.empty()) {
            GateAddr = AddressOf(UseSelectServer).value_or("");
        } else {
            mIsIpCustom = true;
        }
    }
    IsOpenFTE = true;
    // The gate choice above reads the fast-login flags, so they may be cleared only after it.
    IsFastLoginGold = false;
    IsFastLoginDev = false;
    // Relies on the order of the enumerators: those below Gold, such as Beta, show the login
    // panel.
    IsShowLoginPanel = Morv::AppInfo::EntranceType() < EnvironmentType::Gold;
}
