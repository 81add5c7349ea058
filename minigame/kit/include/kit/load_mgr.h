// Drell::MiniGameBase::LoadMgr: the mini-games' one door to asset loading, over the load function
// the host installs (the shape of IFGame's loader). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "assets/asset.h"
#include "kit/if_game.h"

namespace Drell::MiniGameBase {

class LoadMgr {
public:
    static LoadMgr& Instance();
    static void Reset();  // tests

    GameLoader loadFunc;

    void Create(GameLoader func) { loadFunc = std::move(func); }
    // Without a load function nothing is requested and handlers are not called.
    void LoadAsset(const std::string& path, GameLoadDone handler);
    // A new copy of the loaded object template at a scene root (made even without a handler);
    // none for anything else.
    void LoadPrefab(const std::string& path, std::function<void(engine::ObjectHandle)> handler);
    void LoadTexture2D(const std::string& path,
                       std::function<void(std::shared_ptr<assets::Texture>)> handler);
    // The text asset's bytes as UTF-8 text; empty for anything else.
    void LoadText(const std::string& path, std::function<void(std::string)> handler);
};

}  // namespace Drell::MiniGameBase
