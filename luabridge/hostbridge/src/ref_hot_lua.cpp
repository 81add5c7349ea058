// Lua surface of the host bridge, one line per member.
#include "luabridge/ref_hot_lua.h"

#include "luabridge/audio_mgr.h"
#include "luabridge/binder.h"
#include "luabridge/ref_hot_util.h"

namespace RefHot {
namespace {
// Static members only; the class itself is never instantiated from Lua.
struct RefHotUtilStatics {};
// Scripts reach the singleton through AudioMgr.Instance() as a shared handle.
std::shared_ptr<AudioMgr> SharedAudioMgr() {
    // The empty deleter keeps this handle from destroying the singleton, which AudioMgr's own slot
    // owns; a normal shared_ptr would delete it a second time. The handle does not keep the object
    // alive either, so it must not be used after AudioMgr::Reset.
    return std::shared_ptr<AudioMgr>(&AudioMgr::Instance(), [](AudioMgr*) {});
}
}  // namespace

void RegisterLua(Lua::BindingRegistry& registry) {
    // The functions are bound by address, so changing a C++ signature also changes what scripts
    // must pass. Event registration and removal are not offered here; scripts can only fire events
    // by name.
    registry.Class<RefHotUtilStatics>("RefHot.RefHotUtil")
        .StaticMethod("GetMusicSetting", &RefHotUtil::GetMusicSetting)
        .StaticMethod("GetSoundSetting", &RefHotUtil::GetSoundSetting)
        .StaticMethod("FireEvent", &RefHotUtil::FireEvent)
        .StaticMethod("GetEventTypeEnumValue", &RefHotUtil::GetEventTypeEnumValue)
        .StaticMethod("GetSettingValueMusicVolume", &RefHotUtil::GetSettingValueMusicVolume)
        .StaticMethod("GetSettingValueSFXVolume", &RefHotUtil::GetSettingValueSFXVolume)
        .StaticMethod("GetNotifiSettingTypeEnumValue", &RefHotUtil::GetNotifiSettingTypeEnumValue)
        .StaticMethod("GetMiniGameMgrTargetFightId", &RefHotUtil::GetMiniGameMgrTargetFightId)
        .StaticMethod("GetCurrGameType", &RefHotUtil::GetCurrGameType)
        .StaticMethod("PlayerCloudEffectByMiniGame", &RefHotUtil::PlayerCloudEffectByMiniGame)
        .StaticMethod("HiddenCloudEffectByMiniGame", &RefHotUtil::HiddenCloudEffectByMiniGame)
        .StaticMethod("UISystemSetIsAct", &RefHotUtil::UISystemSetIsAct)
        .StaticMethod("StartViviDevGame", &RefHotUtil::StartViviDevGame)
        .StaticMethod("SetMorvTextString", &RefHotUtil::SetMorvTextString)
        .StaticMethod("GetLocalizedText", &RefHotUtil::GetLocalizedText);
    // A script has to call Instance first, since that creates the object and registers it with the
    // host. It then assigns OnValidateAction; until it does, incoming events are ignored.
    registry.Class<AudioMgr>("RefHot.AudioMgr")
        .StaticMethod("Instance", &SharedAudioMgr)
        .Field("OnValidateAction", &AudioMgr::OnValidateAction);
}

}  // namespace RefHot
