// LuaManager: environment ownership, the module loader over the file map, safe text, ticking.
#include "kit/lua_manager.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/folders.h"
#include "engine/log.h"
#include "engine/time.h"
#include "engine/type_registry.h"
#include "kit/lua_file_list.h"
#include "launcher/resource_interface.h"
#include "luabridge/binder.h"

namespace Drell::MiniGameBase {
namespace {

// Runs a Lua environment for the mini-games and feeds its require from a map of module names to
// asset paths. CheckLuaFileList fills that map and the preload list, both kept in module-wide
// statics. Create or CreateAsync then builds an environment and runs the common main script, or
// adopts one handed in. In a built environment, require reaches CustomLoader, which looks the name
// up in the map and fetches the bytes through luaLoader. The lists therefore have to be read
// before the first script loads, since an unlisted name yields nothing.
struct ManagerModuleState {
    LuaManager::Statics statics;
    std::shared_ptr<const Lua::BindingRegistry> bindings;
};
ManagerModuleState& Module() {
    static ManagerModuleState state;
    return state;
}

constexpr int32_t kLoadPriority = 101;
constexpr int64_t kFullGcEveryFrames = 100;

std::string ListPath(const std::string& gameDir) {
    return "Assets/CasualGame/" + gameDir + "/Lua/lua_filelist.txt";
}

void LogLuaError(const std::exception& e) {
    // The message carries Lua's traceback after its first line.
    engine::Log::Error(e.what());
}

}  // namespace

LuaManager::Statics& LuaManager::Shared() {
    return Module().statics;
}
// Puts the file map and the preload list back to their defaults but leaves the bindings, so an
// environment built later still gets them.
void LuaManager::ResetStatics() {
    Module().statics = {};
}
// InitLuaEnv reads the registry while it builds an environment, so one set afterwards takes effect
// only at the next build.
void LuaManager::SetBindings(std::shared_ptr<const Lua::BindingRegistry> registry) {
    Module().bindings = std::move(registry);
}

LuaManager::~LuaManager() {
    // The comparison keeps a dying manager from withdrawing another provider that has taken its
    // place.
    if (Lua::GetLuaEnvProvider() == this) Lua::SetLuaEnvProvider(nullptr);
}

void LuaManager::RegisterType() {
    engine::TypeRegistry::Register<LuaManager>("LuaManager");
}

// Registers this object as the provider before it has any environment; luaEnv stays as it is until
// Create, CreateAsync or InitLuaEnv. The flag marks environments as the manager's own to dispose.
void LuaManager::OnSingletonInit() {
    MonoSingleton<LuaManager>::OnSingletonInit();
    isSelfLuaEnv = true;
    Lua::SetLuaEnvProvider(this);
}

void LuaManager::OnDispose() {
    DisposeLuaEnv();
    // Runs after the disposal because the test on luaEnv depends on its result: a borrowed
    // environment, or one whose Dispose threw, is still set, and then the provider stays
    // registered.
    if (Lua::GetLuaEnvProvider() == this && !luaEnv) Lua::SetLuaEnvProvider(nullptr);
}

// Keeps a borrowed environment as it is, but replaces one of its own with a fresh one, losing all
// Lua state in it.
void LuaManager::InitLuaEnv() {
    if (!isSelfLuaEnv && luaEnv) return;
    engine::Log::Info(std::string("LuaManager InitLuaEnv, luaEnv ") + (luaEnv ? "set" : "none"));
    DisposeLuaEnv();
    if (luaEnv && isSelfLuaEnv) return;  // the old one could not be disposed now
    auto env = std::make_shared<Lua::LuaEnv>();
    if (Module().bindings) Lua::Binder::Attach(*env, Module().bindings);
    // The loader captures a bare this, so the environment may call require only while this manager
    // is alive.
    env->AddLoader([this](std::string& name) { return CustomLoader(name); });
    luaEnv = std::move(env);
    Lua::SetLuaEnvProvider(this);
}

void LuaManager::DisposeLuaEnv() {
    if (!isSelfLuaEnv || !luaEnv) return;
    try {
        luaEnv->Dispose();
        // Reached only when Dispose did not throw. After a failure luaEnv stays set, which is how
        // InitLuaEnv and OnDispose learn that the old environment is still there.
        luaEnv.reset();
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("LuaManager DisposeLuaEnv failed: ") + e.what());
    }
}

// With an environment given, this only adopts it: the common main script is not run, and the
// caller can do that through LoadCommonLua. Without one, it builds an environment and runs the
// script at once.
void LuaManager::Create(std::shared_ptr<Lua::LuaEnv> env, ByteLoader loader) {
    // Stored first, because running the main script below already calls CustomLoader, which needs
    // it.
    luaLoader = std::move(loader);
    if (env) {
        SetCustomLuaEnv(std::move(env));
        return;
    }
    InitLuaEnv();
    if (luaEnv) LoadScript(commonMainScriptName);
}

// With an environment given, cb runs before this returns; otherwise it runs once isDone has been
// seen. In the second case cb is called even if no environment could be set up or the main script
// failed, so it does not signal success.
void LuaManager::CreateAsync(std::shared_ptr<Lua::LuaEnv> env, std::function<void()> cb) {
    if (env) {
        SetCustomLuaEnv(std::move(env));
        if (cb) cb();
        return;
    }
    StartRoutine(WaitLoadAllLua(this, [this, cb] {
        InitLuaEnv();
        if (luaEnv) LoadScript(commonMainScriptName);
        if (cb) cb();
    }));
}

// Checks isDone once per frame. If it is already set, cb runs without waiting for a frame.
engine::Task<void> LuaManager::WaitLoadAllLua(LuaManager* self, std::function<void()> cb) {
    while (!self->isDone) {
        engine::Log::Info("WaitLoadAllLua !!!!");
        co_await engine::WaitEndOfFrame();
    }
    cb();
}

void LuaManager::SetCustomLuaEnv(std::shared_ptr<Lua::LuaEnv> env) {
    // Must come before the flag is cleared: DisposeLuaEnv does nothing for a borrowed environment,
    // so in the other order the manager's own one would be replaced without being disposed.
    DisposeLuaEnv();
    luaEnv = std::move(env);
    isSelfLuaEnv = false;
    Lua::SetLuaEnvProvider(this);
}

void LuaManager::LoadCommonLua() {
    if (luaEnv) LoadScript(commonMainScriptName);
}

// Goes through Lua's require, so a script that has already been loaded is not run a second time;
// ReloadScript is the way to force that. Script errors are logged and do not reach the caller.
void LuaManager::LoadScript(const std::string& scriptName) {
    if (!luaEnv || luaEnv->IsDisposed()) return;
    try {
        luaEnv->Get<Lua::LuaFunction>("require").Call(scriptName);
    } catch (const std::exception& e) {
        LogLuaError(e);
    }
}

void LuaManager::ReloadScript(const std::string& scriptName) {
    if (!luaEnv || luaEnv->IsDisposed()) return;
    try {
        // Setting the entry to nil makes require forget the module, so the load below runs the
        // script again. Values other scripts took from the old module keep pointing at it.
        luaEnv->Get<Lua::LuaTable>("package.loaded").Set(scriptName, nullptr);
    } catch (const std::exception& e) {
        LogLuaError(e);
    }
    LoadScript(scriptName);
}

// An empty optional means either that there is no usable environment or that the chunk raised an
// error; only the error is logged.
std::optional<std::vector<Lua::LuaRef>> LuaManager::SafeDoString(const std::string& scriptContent) {
    if (!luaEnv || luaEnv->IsDisposed()) return std::nullopt;
    try {
        return luaEnv->DoString(scriptContent, "chunk");
    } catch (const std::exception& e) {
        LogLuaError(e);
        return std::nullopt;
    }
}

void LuaManager::Restart() {
    MonoSingleton<LuaManager>::Dispose();
    InitLuaEnv();
}

std::optional<std::string> LuaManager::CustomLoader(const std::string& filepath) {
    auto& map = Shared().luaFileMap;
    // Without a map the iterator is just a placeholder; the next line tests the map first, so it
    // is never compared.
    auto it = map ? map->find(filepath) : decltype(map->end()){};
    if (!map || it == map->end()) {
        engine::Log::Error("没有发现文件 [" + filepath + "]");
        return std::nullopt;
    }
    // A copy, so the rewriting below does not change the map and GetLuaFilePath still returns the
    // listed path.
    std::string path = it->second;
    const std::string from = "casualgame/daskpolybridge/", to = "casualgame/daskpolybridge1/";
    // Rewrites each occurrence, so "casualgame/daskpolybridge/a" becomes
    // "casualgame/daskpolybridge1/a". The closing slash in the searched text keeps a path that
    // already has the 1 from matching again.
    for (size_t at = path.find(from); at != std::string::npos; at = path.find(from, at + to.size()))
        path.replace(at, from.size(), to);
    std::optional<std::string> bytes = luaLoader ? luaLoader(path) : std::nullopt;
    const char* outcome = "suc";
    if (!bytes) {
        engine::Log::Error("ZZZ load [" + filepath + "] : " + path + " failed.");
        outcome = "fail";
    }
    engine::Log::Info("ZZZ load [" + filepath + "] : " + path + " " + outcome);
    return bytes;
}

engine::Task<void> LuaManager::CheckLuaFileList(std::string gameDir,
                                                GameFramework::IAssetContext* context) {
    co_await ReadList(std::move(gameDir), context, {});
}

// Loads one folder's list, merges it into the shared map, then descends into the folders it names.
// The chain holds the ancestors of this folder and is passed by value, so siblings do not see each
// other: reaching one folder through two branches is no cycle, while A naming B and B naming A
// throws with "A -> B -> A".
engine::Task<void> LuaManager::ReadList(std::string gameDir, GameFramework::IAssetContext* context,
                                        std::vector<std::string> chain) {
    for (const auto& c : chain) {
        if (c != gameDir) continue;
        std::string names;
        for (const auto& n : chain) names += n + " -> ";
        throw std::runtime_error("lua file list cycle: " + names + gameDir);
    }
    // The chain's size is the number of ancestors, so the first folder counts as depth 0 and the
    // deepest one allowed has kMaxDepth - 1 above it.
    if (chain.size() >= LuaFileListLimits::kMaxDepth)
        throw std::runtime_error("lua file lists nest too deep at " + gameDir);
    auto& shared = Shared();
    // The map is made by the first list and kept by later calls, so the lists of several games add
    // up in it. The preloads are cleared along with its creation so that they match its contents.
    if (!shared.luaFileMap) {
        shared.luaFileMap.emplace();
        shared.luaPreloads.clear();
    }
    auto resources = Morv::LaunchRefHolder::GetRefHoldObj<Morv::ResourceInterface>();
    if (!resources) throw std::runtime_error("no ResourceInterface is registered");
    std::shared_ptr<std::istream> stream = co_await resources->RefLoadTextStreamAsync(
        ListPath(gameDir), false, context, kLoadPriority);
    // A folder without a list is no error; it adds nothing and the caller goes on.
    if (!stream) co_return;
    LuaFileList list = ParseLuaFileList(*stream);
    // Lets go of the stream before the nested loads, which would otherwise keep one open per level
    // while they wait.
    stream.reset();
    for (auto& [name, path] : list.entries) {
        // A name may be listed once across all lists read into this map. The throw does not undo
        // the entries added before it.
        if (!shared.luaFileMap->emplace(name, path).second)
            throw std::invalid_argument("An item with the same key has already been added. Key: " +
                                        name);
    }
    if (!list.lastPath.empty()) shared.luaPreloads.push_back(list.lastPath);
    // Added only now, so the cycle check above sees just the ancestors; a folder that names itself
    // is caught in the nested call.
    chain.push_back(gameDir);
    for (const auto& folder : list.folders) co_await ReadList(folder, context, chain);
}

engine::Task<void> LuaManager::CheckLuaFilePreload(GameFramework::IAssetContext* context) {
    auto resources = Morv::LaunchRefHolder::GetRefHoldObj<Morv::ResourceInterface>();
    if (!resources) throw std::runtime_error("no ResourceInterface is registered");
    // Works on a copy, because the shared list can grow or be cleared while this coroutine is
    // suspended in a load.
    std::vector<std::string> paths = Shared().luaPreloads;
    // The texts are dropped; the loads are made one after another, each waiting for the one
    // before.
    for (const auto& path : paths)
        (void)co_await resources->RefLoadTextAsync(path, false, context, kLoadPriority);
}

// Gives the path as listed, without the folder rewriting that CustomLoader applies before loading.
std::optional<std::string> LuaManager::GetLuaFilePath(const std::string& fileName) const {
    const auto& map = Shared().luaFileMap;
    if (!map) return std::nullopt;
    auto it = map->find(fileName);
    if (it == map->end()) return std::nullopt;
    return it->second;
}

// Looks under the LuaCode folder for the name with .lua and then with .txt, and returns the first
// regular file's contents. The name is given without its extension.
std::optional<std::string> LuaManager::LoadLuaCodeFromFile(const std::string& filePath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path root = fs::weakly_canonical(engine::Folders::DataPath() / "LuaCode", ec);
    for (const char* ext : {".lua", ".txt"}) {
        // Resolves ".." and links before the containment check, and also works for a file that
        // does not exist yet.
        fs::path file = fs::weakly_canonical(root / (filePath + ext), ec);
        if (ec) continue;
        auto rel = file.lexically_relative(root);
        // Ends the search for a name that leaves the folder: "../x" resolves beside LuaCode, its
        // relative path starts with "..", and .txt is not tried. An absolute name replaces the
        // root when joined and is caught here too.
        if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") return std::nullopt;
        if (!fs::is_regular_file(file, ec)) continue;
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    return std::nullopt;
}

void LuaManager::Update() {
    if (!luaEnv || luaEnv->IsDisposed()) return;
    luaEnv->Tick();
    // A full collection on frames 100, 200, 300 and so on, in addition to the regular tick.
    if (engine::Time::FrameCount() % kFullGcEveryFrames == 0) luaEnv->FullGc();
}

}  // namespace Drell::MiniGameBase
