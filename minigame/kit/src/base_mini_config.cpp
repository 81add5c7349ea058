// The mini-game configuration records, their editor hooks, and the kit's type registrations.
#include "kit/base_mini_config.h"

#include <animation/animation_events.h>
#include <audio/audio_source.h>
#include <engine/type_registry.h>
#include <render/renderer.h>
#include <ui/rect_layout.h>

#include <filesystem>

#include "kit/audio_player.h"
#include "kit/casual_game_tag.h"
#include "kit/music_controller.h"
#include "kit/organ_base_component.h"
#include "kit/switchers.h"

namespace Drell::MiniGameBase {
namespace {

// Reduces the entry paths in a configuration record to bare names and tells the engine's
// registries which kit types and fields exist. The two change hooks rewrite their field in place
// through BareName. RegisterKitTypes does its work once per process and ties each registered text
// name to a member pointer.
std::string BareName(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

}  // namespace

void BaseMiniConfigStruct::OnMiniGameEnterNativeChange() {
    // The folder and the last extension go: "Games/Race.prefab" becomes "Race", while
    // "Race.lua.txt" becomes "Race.lua" and would lose ".lua" if the hook ran on it again. An
    // empty field stays empty.
    MiniGameEnterNative = BareName(MiniGameEnterNative);
}

void BaseMiniConfigStruct::OnMiniGameEnterLuaChange() {
    MiniGameEnterLua = BareName(MiniGameEnterLua);
}

void RegisterKitTypes() {
    // Later calls return at once. The flag is set only after the last registration, so a call that
    // ends in an exception leaves it false and the next call starts again from the top.
    static bool done = false;
    if (done) return;
    // The record type goes in ahead of CasualGameTag, whose mObjects list is made of these
    // records.
    engine::TypeRegistry::RegisterRecord<CasualGameTagObject>("CasualGameTagObject")
        .Field("Object", &CasualGameTagObject::Object)
        .Field("Tag", &CasualGameTagObject::Tag);
    engine::TypeRegistry::Register<CasualGameTag>("CasualGameTag")
        .Field("mObjects", &CasualGameTag::mObjects)
        .Order(CasualGameTag::kExecutionOrder);
    engine::TypeRegistry::RegisterRecord<OrganComponentData>("OrganComponentData")
        .Field("componentType", &OrganComponentData::componentType)
        .Field("data", &OrganComponentData::data);
    engine::TypeRegistry::Register<OrganBaseComponent>("OrganBaseComponent")
        .Field("componentSet", &OrganBaseComponent::componentSet);
    // The method is tied to this text, so renaming the method in C++ leaves the event name as it
    // is, and changing the text changes the name under which the event is known.
    animation::AnimationEvents::Register("NotifyLuaEvent", &OrganBaseComponent::NotifyLuaEvent);
    engine::TypeRegistry::RegisterRecord<BaseMiniConfigStruct>("BaseMiniConfigStruct")
        .Field("MiniGameName", &BaseMiniConfigStruct::MiniGameName)
        .Field("UseLuaOpen", &BaseMiniConfigStruct::UseLuaOpen)
        .Field("MiniGameEnterNative", &BaseMiniConfigStruct::MiniGameEnterNative)
        .Field("MiniGameEnterLua", &BaseMiniConfigStruct::MiniGameEnterLua);
    audio::AudioSource::RegisterType();
    // The field is registered under the member's own spelling, audoiSource. The text is separate
    // from the member pointer, so a rename of the member alone does not change the registered
    // name.
    engine::TypeRegistry::Register<AudioPlayer>("AudioPlayer")
        .Field("audoiSource", &AudioPlayer::audoiSource)
        .Field("clipList", &AudioPlayer::clipList);
    engine::TypeRegistry::RegisterRecord<SoundItem>("SoundItem")
        .Field("Name", &SoundItem::Name)
        .Field("audioClip", &SoundItem::audioClip);
    engine::TypeRegistry::Register<MusicController>("MusicController")
        .Field("AutoPlayFirstOne", &MusicController::AutoPlayFirstOne)
        .Field("BGM", &MusicController::BGM)
        .Field("UI", &MusicController::UI)
        .Field("FX", &MusicController::FX);
    render::Renderer::RegisterTypes();
    engine::TypeRegistry::Register<MaterialSwitcher>("MaterialSwitcher")
        .Field("renderers", &MaterialSwitcher::renderers)
        .Field("materials", &MaterialSwitcher::materials);
    engine::TypeRegistry::Register<SpriteRendererSwitcher>("SpriteRendererSwitcher")
        .Field("spriteList", &SpriteRendererSwitcher::spriteList);
    ui::RegisterTypes();
    engine::TypeRegistry::Register<SpriteSwitcher>("SpriteSwitcher")
        .Field("spriteList", &SpriteSwitcher::spriteList);
    // The configuration is a data asset, so it is registered with DataAssets and not with
    // TypeRegistry as the components are. Its BaseMiniConfigStruct record is already registered
    // above.
    assets::DataAssets::Register<BaseMiniConfig>("BaseMiniConfig")
        .Field("miniGameConfigs", &BaseMiniConfig::miniGameConfigs);
    done = true;
}

}  // namespace Drell::MiniGameBase
