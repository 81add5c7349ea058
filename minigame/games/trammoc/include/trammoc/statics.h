// The game's process-wide values in one record: the managers' instances, the game-over flag and
// the current level. Reset by tests and engine restarts.
#pragma once

#include <engine/handle.h>

namespace Trammoc {

class GameManager;
class PointManager;
class PoliceManager;
class MusicManager;

struct TrammocStatics {
    engine::Handle<GameManager> gameManager;
    engine::Handle<PointManager> pointManager;
    engine::Handle<PoliceManager> policeManager;
    engine::Handle<MusicManager> musicManager;
    bool isGameOver = false;
    bool soundSettingLogged = false;   // the host's sound setting failed once
    bool localizedTextLogged = false;  // the host's text lookup failed once
    int level = 1;                     // LevelEnter's current level
    engine::ObjectHandle shouzhi;      // the current level's finger hint
};

TrammocStatics& Statics();
void ResetStatics();

}  // namespace Trammoc
