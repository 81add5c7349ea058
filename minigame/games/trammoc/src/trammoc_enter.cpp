// TrammocEnter, LevelEnter and GamePanel: opening a level through the host's loader, its command
// table, and the reports to the host.
#include "trammoc/trammoc_enter.h"

#include <assets/asset.h>
#include <audio/audio_source.h>
#include <engine/log.h>
#include <engine/scene.h>
#include <engine/scene_object.h>
#include <engine/type_registry.h>
#include <hotupdate/host_reflection.h>
#include <luabridge/ref_hot_util.h>
#include <ui/event_system.h>
#include <ui/rect_layout.h>

#include <exception>

#include "trammoc/game_manager.h"
#include "trammoc/music_manager.h"
#include "trammoc/statics.h"

namespace Trammoc {

namespace {

// The switch has no default, so a compiler that checks enum switches can point at a state added
// later; a value outside the enum ends at "?".
const char* StateName(Drell::GAME_STATE s) {
    switch (s) {
        case Drell::GAME_STATE::NONE:
            return "NONE";
        case Drell::GAME_STATE::LOADING:
            return "LOADING";
        case Drell::GAME_STATE::PLAYING:
            return "PLAYING";
        case Drell::GAME_STATE::PAUSE:
            return "PAUSE";
        case Drell::GAME_STATE::FINISH:
            return "FINISH";
        case Drell::GAME_STATE::SUSPEND:
            return "SUSPEND";
    }
    return "?";
}

// No game manager (no level loaded yet) counts as not failing.
bool Failing() {
    auto gm = GameManager::Instance();
    return gm && gm->isFail;
}

}  // namespace

// A std::exception from the lookup, as when no host classes are registered, is caught and the key
// itself becomes the shown text, so the caller has something to display either way.
std::string HostText(const std::string& key) {
    try {
        return RefHot::RefHotUtil::GetLocalizedText(key, "", true);
    } catch (const std::exception& e) {
        // The flag lives in Statics and not in the panel, so further levels opened without host
        // texts add no more warnings.
        if (!Statics().localizedTextLogged)
            engine::Log::Warning(std::string("Trammoc: no host texts, showing the key: ") +
                                 e.what());
        Statics().localizedTextLogged = true;
        return key;
    }
}

// Fills the labels, then hooks the table's "Fail" and "Success" entries to the game manager's
// outcome lists. The labels come first so that they are filled even when there is no manager and
// the method returns early.
void GamePanel::Init(int32_t levelId, const std::map<std::string, std::function<void()>>& table) {
    if (txtLevel) {
        txtLevel->Owner().SetActive(false);
        txtLevel->text = TrammocEnter::Instance().strLevel() + std::to_string(levelId);
    }
    if (engine::ObjectHandle title = Owner().FindChild("txtTitle"))
        if (auto text = title->GetComponent<ui::Text>()) text->text = HostText(kTitleKey);
    auto gm = GameManager::Instance();
    if (!gm) return;
    // The callbacks sit in the manager's lists and may outlive the panel, so they hold a handle,
    // which turns false once the panel is destroyed, and not a raw this.
    engine::Handle<GamePanel> self(this);
    auto run = [table](const char* name) {
        auto it = table.find(name);
        if (it != table.end() && it->second) it->second();
    };
    gm->failCallBack.push_back([run, self] {
        // The report goes out first. The host may react by tearing the level down, so self is
        // tested afterwards.
        run("Fail");
        if (self) self->SetHide();
    });
    gm->successCallBack.push_back([run, self] {
        run("Success");
        if (self) self->SetHide();
    });
}

void GamePanel::SetHide() {
    if (auto caster = Owner().GetComponentInParent<ui::GraphicRaycaster>(true))
        caster->SetEnabled(false);
}

// Has to run before Init, which shows the object stored here in Statics.
void LevelEnter::OnCreated() {
    Statics().shouzhi = shouzhiObj;
    engine::Scenes::KeepAcrossLoads(engine::ObjectHandle(&Owner()));
    engine::ObjectHandle bg = Owner().FindByPath("AudioManager/BG");
    engine::ObjectHandle canvas = Owner().FindChild("Canvas");
    // Without a background nothing below runs, so the lines also keep the colour they have in the
    // template.
    if (!bg) return;
    if (canvas) {
        // UI siblings draw in order, so the first child lies behind the board. The copy takes over
        // the source's placement and active flag: a hidden BG at (5, 7) with scale 2 would give a
        // hidden, shifted, enlarged copy without the resets below.
        engine::ObjectHandle copy = engine::Instantiate(bg, canvas, false);
        copy->SetAsFirstSibling();
        copy->GetTransform().SetLocalPosition({0, 0, 0});
        copy->GetTransform().SetLocalScale({1, 1, 1});
        if (auto rect = copy->GetComponent<ui::RectLayout>()) {
            rect->SetOffsetMin({0, 0});
            rect->SetOffsetMax({0, 0});
        }
        copy->SetActive(true);
    }
    if (engine::ObjectHandle lines = Owner().FindByPath("Canvas/LineList"))
        for (size_t i = 0; i < lines->ChildCount(); ++i)
            if (auto image = lines->GetChild(i)->GetComponent<ui::Image>())
                image->color = kLineColor;
}

void LevelEnter::Init(int32_t levelId, const std::map<std::string, std::function<void()>>& table) {
    Statics().level = levelId;
    if (gamePanel) gamePanel->Init(levelId, table);
    if (Statics().shouzhi) Statics().shouzhi->SetActive(true);
}

// The messager and LOADING are stored before the loader is called, because the loader may answer
// inside that call; stored afterwards, LOADING would overwrite the PLAYING set by Completed. For
// level 3 the path ends in "level3.prefab". Without a loader the state stays LOADING.
void TrammocEnter::Open(int32_t levelId, Drell::GameLoader loader, Drell::GameMessager messager_) {
    messager = messager_;
    state = Drell::GAME_STATE::LOADING;
    const std::string path = kPathPrefix + std::to_string(levelId) + ".prefab";
    if (!loader) {
        engine::Log::Error("Trammoc: no loader for " + path);
        return;
    }
    loader(path,
           [this, levelId, path, loader, messager_](std::shared_ptr<engine::AssetObject> asset) {
               Completed(levelId, path, loader, messager_, asset);
           });
}

void TrammocEnter::Completed(int32_t levelId, const std::string& path,
                             const Drell::GameLoader& loader, const Drell::GameMessager& msg,
                             const std::shared_ptr<engine::AssetObject>& asset) {
    // The cast gives null for a missing asset and for one of another kind. It is checked before
    // the old level is destroyed, so a failed load leaves that level and its commands in place.
    auto templ = std::dynamic_pointer_cast<assets::ObjectTemplate>(asset);
    if (!templ) {
        engine::Log::Error("Trammoc: the loader gave no level template for " + path);
        return;
    }
    // The old level goes at once, tweens included, so its managers are gone before the new ones
    // appear.
    if (gameObj) engine::DestroyImmediate(gameObj);
    Statics().isGameOver = false;
    gameObj = templ->Instantiate();
    auto enter = gameObj ? gameObj->GetComponent<LevelEnter>() : engine::Handle<LevelEnter>();
    std::map<std::string, std::function<void()>> table;
    auto reopen = [this, levelId, loader, msg] { Open(levelId, loader, msg); };
    table["Open"] = reopen;
    table["State"] = [this] { engine::Log::Info(StateName(state)); };
    table["Reset"] = reopen;
    table["Pause"] = [this] { Pause(); };
    table["Fail"] = [this] { Fail(); };
    table["Suspend"] = [this] { Suspend(); };
    table["Close"] = [this] { Close(); };
    table["Success"] = [this] { Success(); };
    // The state still reads LOADING while the level sets itself up and turns to PLAYING
    // afterwards.
    if (enter) enter->Init(levelId, table);
    btnLable = table;
    state = Drell::GAME_STATE::PLAYING;
}

bool TrammocEnter::IsCarEnable() {
    engine::Log::Info("IsCarEnable");
    return false;
}

void TrammocEnter::Run(const std::string& command) {
    auto it = btnLable.find(command);
    if (it != btnLable.end() && it->second) it->second();
}

void TrammocEnter::Send(const std::string& event, bool success) {
    if (messager) messager(event, Drell::GameValues{success, int64_t{kResultCode}});
}

// Ignored while isFail is set, so a loss in progress still gets its report. The manager is looked
// up after Run, since reopening may have replaced it.
void TrammocEnter::Reset() {
    if (Failing()) return;
    Run("Reset");
    engine::Log::Info("Reset");
    state = Drell::GAME_STATE::PLAYING;
    if (auto gm = GameManager::Instance()) gm->isFail = false;
}

void TrammocEnter::Pause() {
    engine::Log::Info("Pause");
    state = Drell::GAME_STATE::PAUSE;
}

void TrammocEnter::Resume() {
    engine::Log::Info("Resume");
    state = Drell::GAME_STATE::PLAYING;
}

void TrammocEnter::Suspend() {
    engine::Log::Info("Suspend");
    state = Drell::GAME_STATE::SUSPEND;
}

// The check keeps a host call during the loss from sending a second Finish. The manager's own
// report passes because isFail is already cleared when failCallBack runs.
void TrammocEnter::Fail() {
    if (Failing()) return;
    engine::Log::Info("Fail");
    state = Drell::GAME_STATE::FINISH;
    Send(Drell::GameMessages::kFinish, false);
}

void TrammocEnter::Success() {
    engine::Log::Info("Success");
    state = Drell::GAME_STATE::FINISH;
    Send(Drell::GameMessages::kFinish, true);
}

// The handle is emptied at once, so a following Open has no level to destroy. NONE is set before
// the message goes out, so a host that reads the state in its handler sees the closed game.
void TrammocEnter::Close() {
    if (gameObj) engine::Destroy(gameObj);
    gameObj = {};
    engine::Log::Info("Close");
    state = Drell::GAME_STATE::NONE;
    if (messager) messager(Drell::GameMessages::kClose, std::nullopt);
}

void RegisterEntryClass() {
    auto& assembly = hotupdate::HostReflection::Instance().AddAssembly(kEntryAssembly);
    assembly.AddType(kEntryClass, kEntryBaseClass);
    hotupdate::HostType& base = assembly.AddType(kEntryBaseClass);
    // Makes repeated registration harmless: the property is added once, on the base class, and
    // hosts reach it from the entry class through inheritance.
    if (base.FindProperty("Instance", true)) return;
    base.AddProperty(
        hotupdate::HostProperty{"Instance", true, true, [](const hotupdate::ReflectValue&) {
                                    std::shared_ptr<Drell::IFGame> game = TrammocEnter::Shared();
                                    return hotupdate::ReflectValue::FromObject(std::move(game));
                                }});
}

// The quoted field names are the keys used by level templates, so they follow the data
// ("GamePanel" for gamePanel) and renaming one breaks the loading of that field.
void RegisterTrammocTypes() {
    RegisterBoardTypes();
    audio::AudioSource::RegisterType();
    engine::TypeRegistry::Register<MusicManager>("MusicManager")
        .Field("clips", &MusicManager::clips);
    engine::TypeRegistry::Register<GamePanel>("GamePanel")
        .Field("btnVirbrator", &GamePanel::btnVirbrator)
        .Field("txtLevel", &GamePanel::txtLevel);
    engine::TypeRegistry::Register<LevelEnter>("LevelEnter")
        .Field("GamePanel", &LevelEnter::gamePanel)
        .Field("shouzhiObj", &LevelEnter::shouzhiObj);
}

}  // namespace Trammoc
