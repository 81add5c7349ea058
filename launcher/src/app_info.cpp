// The AppInfo facade and this build's provider.
#include "launcher/app_info.h"

#include <engine/application.h>

#include "launcher/errors.h"
#include "launcher/settings.h"
#include "launcher/wexa_config.h"

namespace Morv {
namespace {

// Answers the application's questions about its ids, version, environment and endpoints through
// one shared provider, AppInfo::appInfo. The static AppInfo calls forward to that provider and
// give an empty text, or Gold for the entrance type, while none is installed. AppInfos is the
// provider of this build: it reads LauncherConfig::Current() on each call and uses entranceType()
// to choose the environment block, so a changed environment number shows in the next URL or key
// that is asked for. An environment other than Beta or Dev reads the gold block.
const EnvironmentSettings& SettingsFor(EnvironmentType type) {
    const LauncherSettings& settings = LauncherConfig::Current();
    switch (type) {
        case EnvironmentType::Beta:
            return settings.beta;
        case EnvironmentType::Dev:
            return settings.dev;
        default:
            return settings.gold;
    }
}

// Reading or changing the environment needs a provider to hold it, so these calls raise an error
// where the plain getters fall back to an empty text.
AppInfo& Provider() {
    if (!AppInfo::appInfo) throw InvalidOperationError("no AppInfo provider is installed");
    return *AppInfo::appInfo;
}

}  // namespace

std::shared_ptr<AppInfo> AppInfo::appInfo;
bool AppInfo::otaCloseLogMode_ = false;

std::string AppInfo::GameID() {
    return appInfo ? appInfo->gameID() : std::string();
}
std::string AppInfo::Version() {
    return appInfo ? appInfo->version() : std::string();
}
std::string AppInfo::BundleID() {
    return appInfo ? appInfo->bundleID() : std::string();
}
std::string AppInfo::SarnUrl() {
    return appInfo ? appInfo->sarnUrl() : std::string();
}
std::string AppInfo::PaySarnUrl() {
    return appInfo ? appInfo->paySarnUrl() : std::string();
}
std::string AppInfo::EntranceUrl() {
    return appInfo ? appInfo->entranceUrl() : std::string();
}
std::string AppInfo::Env() {
    return appInfo ? appInfo->env() : std::string();
}
std::string AppInfo::ClientKey() {
    return appInfo ? appInfo->clientKey() : std::string();
}
std::string AppInfo::ClientID() {
    return appInfo ? appInfo->clientId() : std::string();
}

EnvironmentType AppInfo::EntranceType() {
    return appInfo ? appInfo->entranceType() : EnvironmentType::Gold;
}

EnvironmentType AppInfo::OtaEntranceType() {
    return static_cast<EnvironmentType>(Provider().otaEnvType());
}

void AppInfo::OtaEntranceType(EnvironmentType type) {
    Provider().otaEnvType(static_cast<std::int32_t>(type));
}

bool AppInfo::OtaCloseLogMode() {
    return otaCloseLogMode_;
}
void AppInfo::OtaCloseLogMode(bool value) {
    otaCloseLogMode_ = value;
}

// Keeps a provider that is already installed, so repeated calls do not lose the environment number
// it holds.
void AppInfos::CheckInstance() {
    if (!appInfo) appInfo = std::make_shared<AppInfos>();
}

std::string AppInfos::gameID() const {
    return LauncherConfig::Current().gameID;
}
std::string AppInfos::version() const {
    return engine::Application::Version();
}
std::string AppInfos::bundleID() const {
    return LauncherConfig::Current().bundleID;
}
std::string AppInfos::sarnUrl() const {
    return LauncherConfig::Current().sarnUrl;
}
std::string AppInfos::paySarnUrl() const {
    return SettingsFor(entranceType()).paySarnUrl;
}
std::string AppInfos::entranceUrl() const {
    return SettingsFor(entranceType()).entranceUrl;
}
std::string AppInfos::clientKey() const {
    return SettingsFor(entranceType()).clientKey;
}

std::string AppInfos::env() const {
    switch (entranceType()) {
        case EnvironmentType::Beta:
            return "beta";
        case EnvironmentType::Dev:
            return "dev";
        default:
            return "gold";
    }
}

// Zero and negative numbers mean that no environment was chosen and count as Gold. A positive
// number without a case of its own passes through here and ends in the default branches of
// SettingsFor and env().
EnvironmentType AppInfos::entranceType() const {
    return _otaEntranceType <= 0 ? EnvironmentType::Gold
                                 : static_cast<EnvironmentType>(_otaEntranceType);
}

std::string AppInfos::clientId() const {
    WexaD2Config* config = WexaD2Config::I.Get();
    if (config == nullptr) throw InvalidOperationError("WexaD2Config is not in the first scene");
    // This switch is tested first, so it yields the real version even in the editor or in the Dev
    // environment.
    if (config->IsFastLoginGold) return "client_id=" + AppInfo::GameID() + ":" + AppInfo::Version();
    // With the default game id, Dev or the editor gives "client_id=tovr:0.0.1", whatever the
    // application's version is.
    if (entranceType() == EnvironmentType::Dev || engine::Application::IsEditor())
        return "client_id=" + AppInfo::GameID() + ":0.0.1";
    return "client_id=" + AppInfo::GameID() + ":" + AppInfo::Version();
}

}  // namespace Morv
