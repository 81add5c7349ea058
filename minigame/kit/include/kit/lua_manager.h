// Drell::MiniGameBase::LuaManager: owner of the one mini-game Lua environment. Creates or adopts
// it, loads modules through a name-to-path map built from per-game file lists and a host byte
// loader, runs text safely (errors logged, never thrown), ticks it every frame with a full
// collection every 100th frame, and provides it to the Lua behaviours. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/task.h"
#include "kit/mono_singleton.h"
#include "luabridge/class_info.h"
#include "luabridge/lua_env.h"
#include "luabridge/lua_env_provider.h"

namespace GameFramework {
class IAssetContext;
}

namespace Drell::MiniGameBase {

class LuaManager : public MonoSingleton<LuaManager>, public Lua::ILuaEnvProvider {
public:
    using ByteLoader = std::function<std::optional<std::string>(const std::string& path)>;

    std::shared_ptr<Lua::LuaEnv> luaEnv;
    bool isSelfLuaEnv = false;
    std::string commonMainScriptName = "drell_common_game_ctrl";
    std::string luaAbPath;
    std::vector<std::string> luaTextArr = std::vector<std::string>(200);
    bool isDone = false;
    ByteLoader luaLoader;

    // Shared by every manager, never cleared but by ResetStatics (tests).
    struct Statics {
        std::optional<std::map<std::string, std::string>> luaFileMap;
        std::vector<std::string> luaPreloads;
    };
    static Statics& Shared();
    static void ResetStatics();
    static constexpr const char* LuaFileListPath = "Assets/CasualGame/lua_file_list.txt";

    // Types scripts see through every environment this manager creates.
    static void SetBindings(std::shared_ptr<const Lua::BindingRegistry> registry);

    void Create(std::shared_ptr<Lua::LuaEnv> env, ByteLoader loader);
    void CreateAsync(std::shared_ptr<Lua::LuaEnv> env, std::function<void()> cb);
    void SetCustomLuaEnv(std::shared_ptr<Lua::LuaEnv> env);
    std::shared_ptr<Lua::LuaEnv> GetLuaEnv() const { return luaEnv; }
    void LoadCommonLua();
    // The module name travels as a string value, never as Lua text.
    void LoadScript(const std::string& scriptName);
    void ReloadScript(const std::string& scriptName);
    std::optional<std::vector<Lua::LuaRef>> SafeDoString(const std::string& scriptContent);
    void Restart();

    // Reads "Assets/CasualGame/" + gameDir + "/Lua/lua_filelist.txt" and the lists it names.
    // A folder already on the chain being read fails the read, naming the chain.
    engine::Task<void> CheckLuaFileList(std::string gameDir, GameFramework::IAssetContext* context);
    engine::Task<void> CheckLuaFilePreload(GameFramework::IAssetContext* context);
    std::optional<std::string> GetLuaFilePath(const std::string& fileName) const;
    // data folder + "/LuaCode/" + filePath + ".lua" (or ".txt"); none for a path leaving it.
    static std::optional<std::string> LoadLuaCodeFromFile(const std::string& filePath);

    Lua::LuaEnv* CurrentLuaEnv() override { return luaEnv.get(); }
    ~LuaManager() override;

    static void RegisterType();

protected:
    void OnSingletonInit() override;
    void OnDispose() override;
    void Update() override;

private:
    void InitLuaEnv();
    void DisposeLuaEnv();
    std::optional<std::string> CustomLoader(const std::string& filepath);
    engine::Task<void> ReadList(std::string gameDir, GameFramework::IAssetContext* context,
                                std::vector<std::string> chain);
    static engine::Task<void> WaitLoadAllLua(LuaManager* self, std::function<void()> cb);
};

}  // namespace Drell::MiniGameBase
