// LevelManager: set-up, level clicks, messages and the delayed close, the asset loader over the
// loaded bundles, Lua calls, and static properties of host classes.
#include "testhost/level_manager.h"

#include <exception>

#include "assets/bundle.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/preferences.h"
#include "engine/scene.h"
#include "kit/load_mgr.h"
#include "kit/lua_game_adapters.h"
#include "kit/lua_manager.h"
#include "launcher/resource_interface.h"
#include "luabridge/binder.h"
#include "testhost/obj_ex.h"
#include "ui/graphic.h"

namespace Drell::TestHost {
namespace {

using MiniGameBase::LuaManager;

constexpr int32_t kLuaReadPriority = 101;

// An unset or destroyed object is skipped, so the host's UI fields may be left empty.
void SetActive(const engine::ObjectHandle& object, bool active) {
    if (engine::SceneObject* o = object.Get()) o->SetActive(active);
}

// self is a raw pointer, so this routine must not outlive the component that starts it. Stopping
// it during the wait means the close never happens.
engine::Task<void> CloseAfter(LevelManager* self, double seconds) {
    co_await engine::WaitSeconds(seconds);
    self->DelayCallClose();
}

// Pushes one message value; objects travel as engine handles.
void PushValue(lua_State* L, const GameValue& value) {
    std::visit(
        [L](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            // An empty value still takes a stack slot, as nil, so later arguments keep their
            // positions and the argument count in Call stays right.
            if constexpr (std::is_same_v<V, std::monostate>)
                lua_pushnil(L);
            else
                Lua::Push(L, v);
        },
        value);
}

}  // namespace

void LevelManager::Init() {
    if (inited_) return;
    // Set before the levelItem check, so there is one attempt only: assigning levelItem later and
    // calling Init again does nothing. It also makes the call from Start harmless after an
    // explicit Init.
    inited_ = true;
    if (!levelItem) return;

    engine::SceneObject* root = levelRoot.Get();
    engine::ObjectHandle itemParent;
    // Copies are placed beside levelItem, under its own parent, which need not be levelRoot.
    if (engine::SceneObject* parent = levelItem->ParentPtr()) itemParent = parent->Self();
    for (int32_t i = 0; i < levelNum; ++i) {
        engine::ObjectHandle item;
        // Existing children are used before copies are made: with 3 children and levelNum 40,
        // levels 1 to 3 take the children and the other 37 are instantiated. If copies land under
        // levelRoot, its count grows in step with i, so no copy is taken for a second level.
        if (root && root->ChildCount() > static_cast<size_t>(i))
            item = root->GetChild(static_cast<size_t>(i));
        else
            item = engine::Instantiate(levelItem, itemParent);
        if (!item) continue;
        // The number goes into the item's second child. Levels count from 1, so index 0 shows "1".
        if (engine::ObjectHandle label = item->GetChild(1))
            if (auto text = label->GetComponent<ui::Text>()) text->text = std::to_string(i + 1);
        if (auto button = item->GetComponent<ui::Button>()) {
            // Listeners already on a reused or copied button are dropped, so that a click opens
            // just this level.
            button->RemoveAllListeners();
            // The listener holds a handle instead of this, because the button may outlive the
            // host; a click after that does nothing.
            engine::Handle<LevelManager> self(this);
            const int32_t level = i + 1;
            button->AddListener([self, level] {
                if (self) self->OpenLevel(level);
            });
        }
    }

    engine::Handle<LevelManager> self(this);
    // Installed before SetUp starts, so the asset loader is in place by the time the game's entry
    // code runs.
    MiniGameBase::LoadMgr::Instance().Create(Loader());
    StartRoutine(SetUp(self));
}

// The order matters: script texts are read first because the Lua environment loads from them, and
// the environment must exist before FindGame calls the Lua entry function. The back and reset
// buttons are wired last.
engine::Task<void> LevelManager::SetUp(engine::Handle<LevelManager> self) {
    if (UseLuaOpen) {
        co_await ReadLuaTexts();
        // The host may have been destroyed while the reads were awaited, so its members must not
        // be touched before this check.
        if (!self) co_return;
    }
    if (LuaManager* lua = LuaManager::Instance()) {
        LuaManager::ByteLoader bytes;
        if (UseLuaOpen)
            bytes = [self](const std::string& path) -> std::optional<std::string> {
                if (!self) return std::nullopt;
                auto it = self->luaTexts_.find(path);
                if (it == self->luaTexts_.end()) return std::nullopt;
                return it->second;
            };
        lua->Create(nullptr, std::move(bytes));
    }
    FindGame();

    if (backBtn)
        backBtn->AddListener([self] {
            // The game is looked up at click time, so the button does nothing while none has been
            // found.
            if (self && self->miniGameCtr) self->miniGameCtr->Fail();
        });
    if (resetBtn)
        resetBtn->AddListener([self] {
            if (!self) return;
            // Without this, a close scheduled by an earlier "Finish" would shut the game up to
            // three seconds after its restart.
            self->CancelPendingClose();
            if (self->miniGameCtr) self->miniGameCtr->Reset();
        });
    engine::Log::Error("targetFrameRate = " +
                       std::to_string(engine::Application::TargetFrameRate()));
}

engine::Task<void> LevelManager::ReadLuaTexts() {
    auto resources = Morv::LaunchRefHolder::GetRefHoldObj<Morv::ResourceInterface>();
    if (!resources) {
        engine::Log::Error(
            "LevelManager: no ResourceInterface is registered to read the scripts of " +
            MiniGameEnterString);
        co_return;
    }
    LuaManager* lua = LuaManager::Instance();
    if (!lua) co_return;
    try {
        auto read = lua->CheckLuaFileList(MiniGameEnterString, nullptr);
        co_await read;
    } catch (const std::exception& e) {
        // A failed list read is only logged; the code below continues with whatever file map is
        // present.
        engine::Log::Error(std::string("LevelManager: the script lists of ") + MiniGameEnterString +
                           " did not read: " + e.what());
    }
    const auto& map = LuaManager::Shared().luaFileMap;
    if (!map) co_return;
    // The paths are copied out first because the loop below suspends at each read, and a change to
    // the map during a wait could invalidate an iterator into it. Paths already stored are left
    // out.
    std::vector<std::string> paths;
    for (const auto& [name, path] : *map)
        if (!luaTexts_.count(path)) paths.push_back(path);
    for (const auto& path : paths) {
        auto read = resources->RefLoadTextAsync(path, false, nullptr, kLuaReadPriority);
        std::string text = co_await read;
        // An empty text is not stored, so the byte loader reports that path as missing instead of
        // supplying an empty script.
        if (!text.empty()) luaTexts_[path] = std::move(text);
    }
}

void LevelManager::FindGame() {
    if (UseLuaOpen) {
        engine::Log::Info("OPEN" + MiniGameEnterString);
        // The entry function runs before the global is read, so a table it sets there is the one
        // that gets wrapped.
        Call(kEnterFunction, GameValues{MiniGameEnterString});
        LuaManager* lua = LuaManager::Instance();
        std::shared_ptr<Lua::LuaEnv> env = lua ? lua->GetLuaEnv() : nullptr;
        if (!env || env->IsDisposed()) return;
        auto table = env->Get<Lua::LuaTable>(kGameGlobal);
        // A nil global leaves miniGameCtr unset, which its users check before each call.
        if (!table.IsNil()) miniGameCtr = std::make_shared<LuaIFGame>(table);
    } else {
        miniGameCtr = GetProperty<IFGame>(MiniGameEnterString, kInstanceProperty);
    }
}

void LevelManager::OpenLevel(int32_t level) {
    // Comes first so that a close left over from the previous level's "Finish" cannot shut the
    // level being opened. The UI switches below happen even when no game was found.
    CancelPendingClose();
    SetActive(CommonBtn, true);
    SetActive(commUI, false);
    SetActive(commUI1, false);
    if (miniGameCtr) miniGameCtr->Open(level, Loader(), Messager());
}

GameLoader LevelManager::Loader() {
    engine::Handle<LevelManager> self(this);
    return [self](const std::string& name, GameLoadDone done) {
        // Once the host is gone the request is still answered, with null, so a caller waiting for
        // the asset is not left hanging. Messager, in contrast, just drops late messages.
        if (self)
            self->Load(name, std::move(done));
        else if (done)
            done(nullptr);
    };
}

GameMessager LevelManager::Messager() {
    engine::Handle<LevelManager> self(this);
    return [self](const std::string& name, const std::optional<GameValues>& values) {
        if (self) self->OnMessage(name, values);
    };
}

void LevelManager::Load(const std::string& assetName, GameLoadDone callback) {
    if (!callback) return;
    const std::string path = kAssetRoot + assetName;
    std::shared_ptr<engine::AssetObject> asset;
    // The first bundle to return the asset wins. One that throws is logged and the search moves
    // on, so a bad bundle does not hide a good copy in a later one.
    for (const auto& bundle : assets::Bundle::AllLoaded()) {
        try {
            if ((asset = bundle->LoadAsset(path))) break;
        } catch (const std::exception& e) {
            engine::Log::Error("LevelManager: " + path + " did not load: " + e.what());
        }
    }
    if (!asset) engine::Log::Error("LevelManager: no loaded bundle holds " + path);
    // Runs exactly once, before Load returns, with null if nothing was found. It stands outside
    // the try block, so an exception from the callback is not logged as a loading failure.
    callback(std::move(asset));
}

void LevelManager::OnMessage(const std::string& eventName, const std::optional<GameValues>& args) {
    Print(GameValues{std::string("OnMessage"), eventName});
    Print(args);
    // "Close" only shows the level UI again: it neither calls the game's Close nor cancels a
    // scheduled one.
    if (eventName == GameMessages::kClose) {
        SetActive(commUI, true);
        SetActive(commUI1, true);
        return;
    }
    if (eventName != GameMessages::kFinish) return;
    // The first two values are required but only traced; they do not affect the close.
    if (!args || args->size() < 2) {
        engine::Log::Error("Finish 参数有误！！");
        return;
    }
    Print(GameValues{std::string("Finish"), (*args)[0], (*args)[1]});
    if (!Owner().ActiveInHierarchy()) return;  // a routine cannot start there
    // Each valid "Finish" schedules its own close: two sent one second apart close the game at 3
    // and again at 4 seconds after the first. The handles are kept so that CancelPendingClose can
    // stop them all.
    pendingClose_.push_back(StartRoutine(CloseAfter(this, kCloseDelaySeconds)));
}

void LevelManager::DelayCallClose() {
    // The game object is closed but not released, so OpenLevel can open it again.
    if (miniGameCtr) miniGameCtr->Close();
    SetActive(commUI, true);
    SetActive(commUI1, true);
    SetActive(CommonBtn, false);
}

bool LevelManager::ClosePending() const {
    // Handles of closes that have already run stay in the list until the next cancel, so a
    // non-empty list alone does not mean that a close is pending.
    for (const auto& h : pendingClose_)
        if (h.IsRunning()) return true;
    return false;
}

void LevelManager::CancelPendingClose() {
    for (auto& h : pendingClose_) StopRoutine(h);
    pendingClose_.clear();
}

void LevelManager::NetSetter(const std::string& gameType, const std::string& data,
                             TinyNetDone callback) {
    // Nothing goes over a network: the text is stored locally with gameType as the key, replacing
    // what was there, and the callback is answered before this returns. NetGetter reads the same
    // key.
    engine::Preferences::SetString(gameType, data);
    if (callback) callback("0");
}

void LevelManager::NetGetter(const std::string& gameType, TinyNetDone callback) {
    std::string data = engine::Preferences::GetString(gameType, "");
    if (callback) callback(data);
}

void LevelManager::Print(const std::optional<GameValues>& args) {
    ObjEx::Print(nullptr, args);
}

std::optional<std::vector<Lua::LuaRef>> LevelManager::Call(const std::string& funcName,
                                                           const std::optional<GameValues>& data) {
    LuaManager* lua = LuaManager::Instance();
    std::shared_ptr<Lua::LuaEnv> env = lua ? lua->GetLuaEnv() : nullptr;
    if (!lua || !env || env->IsDisposed()) {
        engine::Log::Error("GetFunction failed.. the Lua manager has no instance or environment (" +
                           funcName + ")");
        return std::nullopt;
    }
    Lua::LuaFunction function;
    try {
        function = env->Get<Lua::LuaFunction>(funcName);
    } catch (const Lua::LuaError&) {
        // A value that is not a function counts as none.
    }
    if (function.IsNil()) throw Lua::LuaError("GetFunction failed.. no Lua function " + funcName);

    lua_State* L = function.State();
    // Nothing below pops the stack by hand, so this guard has to restore it, both on return and
    // when an error is thrown.
    Lua::detail::StackReset reset(L);
    const int nargs = data ? static_cast<int>(data->size()) : 0;
    // The message handler and the function need two slots beyond the arguments. Lua does not grow
    // its stack on a push, so the room is reserved first.
    if (!lua_checkstack(L, nargs + 4)) throw Lua::LuaError("Lua stack overflow");
    // With 5 values already on the stack, the handler sits at 6, the function at 7 and the
    // arguments from 8. The call replaces function and arguments with the results, which therefore
    // start at 7, or handler + 1.
    const int handler = lua_gettop(L) + 1;
    lua_pushcfunction(L, Lua::detail::MessageHandler);
    function.PushTo(L);
    if (data)
        for (const auto& value : *data) PushValue(L, value);
    Lua::detail::ProtectedCall(*Lua::CoreOf(L), nargs, LUA_MULTRET, handler);
    std::vector<Lua::LuaRef> results;
    // A function that returns nothing gives an empty vector, which differs from the nullopt
    // returned when there is no environment.
    for (int i = handler + 1; i <= lua_gettop(L); ++i) results.emplace_back(L, i);
    function = {};
    return results;
}

const hotupdate::HostType* LevelManager::FindClass(std::string_view typeName) {
    const auto& reflection = hotupdate::HostReflection::Instance();
    for (const hotupdate::HostAssembly* assembly : reflection.Assemblies()) {
        for (const std::string& full : assembly->TypeNames()) {
            // For "A.B.C" the short name is "C"; a name without a dot is its own short name. A
            // typeName containing a dot can therefore match only a full name, while a short one
            // takes the first class found, whatever its namespace.
            auto dot = full.rfind('.');
            std::string_view shortName = dot == std::string::npos
                                             ? std::string_view(full)
                                             : std::string_view(full).substr(dot + 1);
            if (full == typeName || shortName == typeName) return assembly->FindType(full);
        }
    }
    return nullptr;
}

std::optional<hotupdate::ReflectValue> LevelManager::ReadProperty(const hotupdate::HostType& type,
                                                                  std::string_view propertyName) {
    // A static property is preferred to an instance one of the same name. A property without a
    // getter counts as absent, and the empty result makes GetProperty go on to the base class.
    const hotupdate::HostProperty* property = type.FindProperty(propertyName, true);
    if (!property) property = type.FindProperty(propertyName, false);
    if (!property || !property->get) return std::nullopt;
    // The getter receives an empty value in place of an object, since there is no instance to read
    // from.
    return property->get(hotupdate::ReflectValue{});
}

}  // namespace Drell::TestHost
