// Test support: a root with the bus, pools and the game's sound, effect and haptics managers, the
// sound clips named after the game's sounds, and the names of the clips played so far.
#pragma once

#include <string>
#include <vector>

#include "audio/audio_source.h"
#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/time.h"
#include "holvi/holvi_sfx_mgr.h"
#include "holvi/holvi_vfx_mgr.h"
#include "holvi/vibration_mgr.h"
#include "tamskg/tamskg.h"

namespace holvi_testing {

namespace TamskG = CasualGame::Holvi::TamskG;

inline void RunFor(double seconds) {
    const double end = engine::Time::GameTime() + seconds;
    while (engine::Time::GameTime() < end - 1e-6) engine::Engine::RunFrame();
}

// Built inside an engine fixture; the gate stays closed until Open().
struct TestGame {
    TamskG::TamskGame* root = nullptr;
    TamskG::DelegateMgr* bus = nullptr;
    CasualGame::Holvi::UI::HolviSfxMgr* sfx = nullptr;

    // With useRoot the services join the root (and bus) already set as the instance.
    explicit TestGame(bool useRoot = false) {
        audio::AudioSource::RegisterType();
        engine::ObjectHandle rootObject;
        if (useRoot) {
            root = TamskG::TamskGame::Instance();
            rootObject = root->OwnerHandle();
            bus = TamskG::TamskGame::GetMgr<TamskG::DelegateMgr>();
        } else {
            rootObject = engine::SceneObject::Create("Root");
            root = rootObject->AddComponent<TamskG::TamskGame>().Get();
            root->SetAsInstance();
            bus = TamskG::TamskGame::AddMgr<TamskG::DelegateMgr>();
        }
        TamskG::TamskGame::AddMgr<TamskG::TamskPoolMgr>();
        TamskG::TamskGame::AddMgr<CasualGame::Holvi::HolviVfxMgr>();
        TamskG::TamskGame::AddMgr<CasualGame::Holvi::VibrationMgr>();

        auto sourceObject = engine::SceneObject::Create("source");
        auto source = sourceObject->AddComponent<audio::AudioSource>();
        sourceObject->SetActive(false);
        auto sfxObject = engine::SceneObject::Create("HolviSfxMgr");
        sfxObject->SetParent(rootObject);
        sfxObject->SetActive(false);
        sfx = sfxObject->AddComponent<CasualGame::Holvi::UI::HolviSfxMgr>().Get();
        sfx->sourceTemplate = source;
        for (const char* name :
             {"ball_shoot", "ball_strike", "Wall_Not_Collision", "ball_Holed", "Fail"})
            sfx->dict[name] = audio::AudioClip::Create(name, 800, 1, 8000);
        sfxObject->SetActive(true);
        TamskG::TamskGame::AddMgr(sfx);
        audio::AudioLog::Clear();
    }
    void Open() { TamskG::TamskGame::SetInited(); }

    // Clip names played since the last call.
    static std::vector<std::string> Sounds() {
        std::vector<std::string> names;
        for (const auto& r : audio::AudioLog::Records())
            if (r.kind == audio::PlayKind::Play) names.push_back(r.clip);
        audio::AudioLog::Clear();
        return names;
    }
};

}  // namespace holvi_testing
