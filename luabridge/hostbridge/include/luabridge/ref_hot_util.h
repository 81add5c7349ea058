// RefHot::RefHotUtil: the one place that reaches the host game, by class and member names looked
// up at run time in hotupdate::HostReflection. A missing host assembly or class raises
// RefHotError; a missing member does what each operation says (nothing, the key, or an error).
// Main thread only.
#pragma once

#include <string>

#include "hotupdate/host_reflection.h"

namespace RefHot {

class RefHotError : public hotupdate::HostReflectionError {
public:
    using HostReflectionError::HostReflectionError;
};

// Settings of the host bridge.
struct RefHotSettings {
    // Simple name of the host's main code assembly.
    std::string HostAssemblyName = "Game";
};

class RefHotUtil {
public:
    static RefHotSettings& Settings();
    // The loaded assembly named HostAssemblyName, found once and kept; null while none is loaded.
    static const hotupdate::HostAssembly* AssemblyCS();
    // Forgets the kept assembly and restores the settings (tests, engine restarts).
    static void Reset();

    static float GetMusicSetting();
    static float GetSoundSetting();
    static void RegisterEvent(const std::string& msgName, hotupdate::ReflectCallable callback,
                              const hotupdate::ReflectValue& listener);
    static void UnregisterEvent(const std::string& msgName,
                                const hotupdate::ReflectValue& listener);
    static void FireEvent(const std::string& msgName);
    static void RegisterEventRefreshMusicSetting(hotupdate::ReflectCallable callback,
                                                 const hotupdate::ReflectValue& listener);
    static void UnregisterEventRefreshMusicSetting(const hotupdate::ReflectValue& listener);
    // Integer value of the member of "Common.TEventType" named name, or -1.
    static int GetEventTypeEnumValue(const std::string& name);
    static float GetSettingValueMusicVolume();
    static float GetSettingValueSFXVolume();
    // Integer value of the member of "Logic.LSetting"'s "NotifiSettingType", or -1.
    static int GetNotifiSettingTypeEnumValue(const std::string& name);
    static int GetMiniGameMgrTargetFightId();
    static int GetCurrGameType();
    static void PlayerCloudEffectByMiniGame();
    static void HiddenCloudEffectByMiniGame();
    static bool UISystemSetIsAct();
    static void StartViviDevGame();
    static void SetMorvTextString(engine::ObjectHandle sceneObject, const std::string& text);
    // The host's text for key, or key when the host has no such lookup or gives no text.
    static std::string GetLocalizedText(const std::string& key, const std::string& language,
                                        bool isAddPrefix);
};

}  // namespace RefHot
