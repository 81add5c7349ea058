// The mini-game host contract: GAME_STATE, IFGame (how a host opens, drives and closes a game),
// IFTinyNet, and the callback shapes they use. No behaviour of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/asset_object.h"
#include "engine/handle.h"

namespace Drell {

enum class GAME_STATE : int32_t {
    NONE = 0,     // not open, or closed
    LOADING = 1,  // Open was called; the level's assets are loading
    PLAYING = 2,
    PAUSE = 3,
    FINISH = 4,  // the level ended; "Finish" was sent
    SUSPEND = 5,
};

// A value of a message: games send bools, numbers, texts and engine objects.
using GameValue = std::variant<std::monostate, bool, int64_t, double, std::string,
                               engine::Handle<engine::EngineObject>>;
using GameValues = std::vector<GameValue>;

// loader(assetName, done): done receives the loaded asset, or null.
using GameLoadDone = std::function<void(std::shared_ptr<engine::AssetObject>)>;
using GameLoader = std::function<void(const std::string& assetName, GameLoadDone done)>;
// messager(eventName, values): values absent for "Close".
using GameMessager =
    std::function<void(const std::string& eventName, const std::optional<GameValues>& values)>;
using TinyNetDone = std::function<void(const std::string&)>;
using TinyNetSetter =
    std::function<void(const std::string& gameType, const std::string& data, TinyNetDone done)>;
using TinyNetGetter = std::function<void(const std::string& gameType, TinyNetDone done)>;

// Messages a game sends through its messager.
struct GameMessages {
    static constexpr const char* kFinish = "Finish";  // [bool success, int32 code]
    static constexpr const char* kClose = "Close";    // no values
};

class IFGame {
public:
    virtual ~IFGame() = default;
    // Starts level levelId (from 1); loader and messager stay valid until Close.
    virtual void Open(int32_t levelId, GameLoader loader, GameMessager messager) = 0;
    virtual GAME_STATE State() = 0;
    virtual bool IsCarEnable() = 0;
    virtual void Reset() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Suspend() = 0;
    virtual void Fail() = 0;
    // Tears the game down; the game answers with "Close".
    virtual void Close() = 0;
};

class IFTinyNet {
public:
    virtual ~IFTinyNet() = default;
    virtual void SetupNetAPI(TinyNetSetter setter, TinyNetGetter getter) = 0;
};

}  // namespace Drell
