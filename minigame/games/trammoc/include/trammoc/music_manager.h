// MusicManager: the level's sounds (0 police moved, 1 police selected, 2 win, 3 loss), played at
// the game's effect volume while the host's effect volume is not 0.
#pragma once

#include <vector>

#include <audio/audio_clip.h>
#include <engine/component.h>
#include <engine/handle.h>

namespace Trammoc {

class MusicManager : public engine::Component {
public:
    static constexpr int kPoliceMoved = 0, kPoliceSelected = 1, kWin = 2, kLoss = 3;
    static constexpr double kSourceLifetime = 1.5;
    std::vector<audio::AudioClipPtr> clips;

    static engine::Handle<MusicManager> Instance();
    // Plays clip index on a new audio source, destroyed 1.5 s later.
    void PlayMusic(int index);
    // PlayMusic on the current level's manager, when there is one.
    static void Play(int index);

protected:
    void OnCreated() override;
};

// The host's effect volume; 1 when the host cannot be reached (logged once).
float HostSoundVolume();

}  // namespace Trammoc
