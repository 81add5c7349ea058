// What the launcher knows about the build before any server answers: the AppInfo provider and
// its static facade, the AppInfos provider of this build, and the environment types.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Morv {

enum class EnvironmentType : std::int32_t { None = 0, Beta = 1, Dev = 2, Gold = 3 };

class AppInfo {
public:
    virtual ~AppInfo() = default;

    virtual std::string gameID() const = 0;
    virtual std::string version() const = 0;
    virtual std::string bundleID() const = 0;
    virtual std::string sarnUrl() const = 0;
    virtual std::string paySarnUrl() const = 0;
    virtual std::string entranceUrl() const = 0;
    virtual std::string env() const = 0;
    virtual std::string clientKey() const = 0;
    virtual std::string clientId() const = 0;
    virtual std::int32_t otaEnvType() const = 0;
    virtual void otaEnvType(std::int32_t value) = 0;
    virtual EnvironmentType entranceType() const = 0;

    // The installed provider (none at process start).
    static std::shared_ptr<AppInfo> appInfo;

    // Facade: the provider's values, or empty text without a provider.
    static std::string GameID();
    static std::string Version();
    static std::string BundleID();
    static std::string SarnUrl();
    static std::string PaySarnUrl();
    static std::string EntranceUrl();
    static std::string Env();
    static std::string ClientKey();
    static std::string ClientID();
    // Gold without a provider.
    static EnvironmentType EntranceType();
    static bool IsGoldEnv() { return static_cast<std::int32_t>(EntranceType()) > 2; }
    // Raise InvalidOperationError without a provider.
    static EnvironmentType OtaEntranceType();
    static void OtaEntranceType(EnvironmentType type);
    static bool OtaCloseLogMode();
    static void OtaCloseLogMode(bool value);

private:
    static bool otaCloseLogMode_;
};

// This build's provider; values per environment come from the launcher settings.
class AppInfos : public AppInfo {
public:
    // Installs a new AppInfos when no provider is installed.
    static void CheckInstance();

    std::string gameID() const override;
    std::string version() const override;
    std::string bundleID() const override;
    std::string sarnUrl() const override;
    std::string paySarnUrl() const override;
    std::string entranceUrl() const override;
    std::string env() const override;
    std::string clientKey() const override;
    std::string clientId() const override;
    std::int32_t otaEnvType() const override { return _otaEntranceType; }
    void otaEnvType(std::int32_t value) override { _otaEntranceType = value; }
    EnvironmentType entranceType() const override;

private:
    std::int32_t _otaEntranceType = 0;
};

class EnvironmentTypeAndroidDefine {
public:
    static constexpr std::int32_t EnvironmentType = 0;
};

class PlatFormDefine {
public:
    static constexpr const char* PLATFORM = "TOVR_ANDROID_DRELL";
};

}  // namespace Morv
