// LuaData injection (InitLua, SyncToLua), the editor tidy-up, its registrations, and
// LuaDataLoader.
#include "tamskg/lua_data.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/type_registry.h"
#include "luabridge/binder.h"
#include "luabridge/class_builder.h"
#include "tamskg/pool.h"

namespace CasualGame::lib_Vorlane {

// Fills a Lua instance's fields from values stored on the component, guided by the instance's own
// _DefineList. InitLua must run first: it keeps the instance, rebuilds infoDict (name to declared
// type) and injects the stored entries that are declared. SyncToLua later repeats the injection
// for one key, using the same infoDict. Plain values pass through PushJsonValue, which turns
// stored text into a Lua value of the declared type, while object references are pushed directly.
// The rest registers the types and reads files into bytes.
void LuaData::InitLua(const Lua::LuaTable& instance) {
    // Stored before the nil test, so passing nil detaches the old instance and SyncToLua then does
    // nothing.
    luaInstance = instance;
    if (instance.IsNil()) return;
    lua_State* L = instance.State();
    Lua::detail::StackReset reset(L);
    lua_checkstack(L, 8);
    instance.PushTo(L);
    const int self = lua_gettop(L);
    if (lua_getfield(L, self, "_DefineList") != LUA_TTABLE) {
        engine::Log::Info("_DefineList null");
        return;
    }
    const int list = lua_gettop(L);
    // A fresh declaration; the old map's storage is reused.
    std::unordered_map<std::string, LuaDeclaredType> declared;
    // The swap leaves infoDict holding an empty map until the new one is moved in, so an error
    // while reading the list cannot leave old declarations behind.
    if (infoDict) declared.swap(*infoDict);
    declared.clear();
    lua_pushnil(L);
    while (lua_next(L, list)) {
        if (lua_istable(L, -1)) {
            const int entry = lua_gettop(L);
            lua_getfield(L, entry, "name");
            lua_getfield(L, entry, "type");
            size_t n = 0;
            // The strict type test skips a numeric name, which lua_tolstring would otherwise turn
            // into text: name = 5 declares nothing. For repeated names the entry visited last
            // wins.
            if (const char* name =
                    lua_type(L, -2) == LUA_TSTRING ? lua_tolstring(L, -2, &n) : nullptr)
                declared.insert_or_assign(std::string(name, n), LuaDeclaredType::FromLua(L, -1));
        }
        // Drops the value, name and type in one go; lua_next needs the key on top to find the next
        // entry.
        lua_settop(L, list + 1);  // keep the key
    }
    infoDict = std::move(declared);
    // Inject pushes a value and sets the field at index -2, so the instance has to be on top
    // again.
    lua_settop(L, self);
    // A dead reference is skipped here, which leaves whatever the Lua class already has in that
    // field.
    for (const auto& v : SerializedObjValues)
        if (infoDict->count(v.key)) Inject(L, v, true);
    // Runs after the objects, so a plain value wins over an object stored under the same key. Text
    // that cannot be read throws, and the entries after it are not injected.
    for (const auto& v : SerializedValues) {
        auto it = infoDict->find(v.key);
        if (it != infoDict->end()) Inject(L, v, it->second);
    }
}

// A key with no stored entry does nothing; one that is stored but undeclared throws LuaDataError.
void LuaData::SyncToLua(const std::string& key) {
    if (!infoDict || luaInstance.IsNil()) return;
    lua_State* L = luaInstance.State();
    Lua::detail::StackReset reset(L);
    lua_checkstack(L, 8);
    luaInstance.PushTo(L);
    auto declared = [&](const std::string& k) -> const LuaDeclaredType& {
        auto it = infoDict->find(k);
        if (it == infoDict->end()) throw LuaDataError("the given key '" + k + "' is not declared");
        return it->second;
    };
    for (const auto& v : SerializedObjValues)
        if (v.key == key) {
            // Called just for its throw, since an object needs no declared type. Unlike InitLua, a
            // dead reference is not skipped and the field is overwritten.
            declared(v.key);
            Inject(L, v, false);
        }
    for (const auto& v : SerializedValues)
        if (v.key == key) Inject(L, v, declared(v.key));
}

// The instance is at the top of the stack.
void LuaData::Inject(lua_State* L, const SerializedObjValue& v, bool skipDead) {
    engine::EngineObject* object = v.value.Get();
    if (!object && skipDead) return;
    Lua::detail::PushEngineObject(L, object, typeid(engine::EngineObject));
    lua_setfield(L, -2, v.key.c_str());
}

void LuaData::Inject(lua_State* L, const SerializedValue& v, const LuaDeclaredType& type) {
    PushJsonValue(L, v.jsonStr, type);
    lua_setfield(L, -2, v.key.c_str());
}

// Keeps the last value of each key at the place of its first: a=1, b=2, a=3 becomes a=3, b=2.
void LuaData::SerializedValuesRemoveSameKey() {
    using Pool = TamskG::Pool::DictionaryPool<std::string, size_t>;
    auto* positions = Pool::New();
    std::vector<SerializedValue> out;
    for (auto& v : SerializedValues) {
        // emplace copies the key before the entry is moved away, and out.size() is the index the
        // entry gets if it is pushed.
        auto [it, added] = positions->emplace(v.key, out.size());
        if (added)
            out.push_back(std::move(v));
        else
            out[it->second] = std::move(v);
    }
    SerializedValues = std::move(out);
    Pool::Free(positions);
}

void LuaData::OnValidate() {
    // A reference that is already set is kept, even if it points to another object's LuaMono.
    if (!luaMono) luaMono = Owner().GetComponent<LuaMono>();
}

void LuaData::RegisterType() {
    LuaMono::RegisterType();
    engine::TypeRegistry::RegisterRecord<SerializedValue>(
        "CasualGame.lib_Vorlane.LuaData.SerializedValue")
        .Field("key", &SerializedValue::key)
        .Field("jsonStr", &SerializedValue::jsonStr);
    engine::TypeRegistry::Register<LuaData>("CasualGame.lib_Vorlane.LuaData")
        .Field("luaMono", &LuaData::luaMono)
        .Field("autoUpdate", &LuaData::autoUpdate)
        .Field("callEventOnInspectorChange", &LuaData::callEventOnInspectorChange)
        .Field("LuaScriptPath", &LuaData::LuaScriptPath)
        .Field("SerializedValues", &LuaData::SerializedValues);
}

void LuaData::RegisterLua(Lua::BindingRegistry& registry) {
    RegisterType();
    registry.Class<LuaData>("CasualGame.lib_Vorlane.LuaData")
        .Base<engine::Component>()
        .Field("luaInstance", &LuaData::luaInstance)
        .Field("onEnableFunc", &LuaData::onEnableFunc)
        .Field("onDisableFunc", &LuaData::onDisableFunc)
        .Method("InitLua", &LuaData::InitLua)
        .Method("SyncToLua", &LuaData::SyncToLua)
        .Method("SerializedValuesRemoveSameKey", &LuaData::SerializedValuesRemoveSameKey)
        .Method("InspectorAutoUpdate", &LuaData::InspectorAutoUpdate)
        .StaticMethod("JsonToValue", [](const std::string& text, const Lua::LuaRef& type) {
            lua_State* L = type.State();
            if (!L) return Lua::LuaRef();
            Lua::detail::StackReset reset(L);
            type.PushTo(L);
            return JsonToValue(L, text, LuaDeclaredType::FromLua(L, -1));
        });
    using namespace LuaTypes;
    // These types are keys: a script names one as a field's declared type, and the wrapper
    // registry maps it to the C++ type to decode.
    registry.Opaque<String>("CasualGame.lib_Vorlane.LuaTypes.String");
    registry.Opaque<Bool>("CasualGame.lib_Vorlane.LuaTypes.Bool");
    registry.Opaque<Int32>("CasualGame.lib_Vorlane.LuaTypes.Int32");
    registry.Opaque<Int64>("CasualGame.lib_Vorlane.LuaTypes.Int64");
    registry.Opaque<Float>("CasualGame.lib_Vorlane.LuaTypes.Float");
    registry.Opaque<Double>("CasualGame.lib_Vorlane.LuaTypes.Double");
    registry.Opaque<IntList>("CasualGame.lib_Vorlane.LuaTypes.IntList");
    registry.Opaque<StringList>("CasualGame.lib_Vorlane.LuaTypes.StringList");
    registry.Opaque<Vector3List>("CasualGame.lib_Vorlane.LuaTypes.Vector3List");
    registry.Opaque<ColorList>("CasualGame.lib_Vorlane.LuaTypes.ColorList");
    registry.Class<Vector2Int>("CasualGame.lib_Vorlane.Vector2Int")
        .Constructor<int32_t, int32_t>()
        .Field("x", &Vector2Int::x)
        .Field("y", &Vector2Int::y);
    registry.Class<Vector3Int>("CasualGame.lib_Vorlane.Vector3Int")
        .Constructor<int32_t, int32_t, int32_t>()
        .Field("x", &Vector3Int::x)
        .Field("y", &Vector3Int::y)
        .Field("z", &Vector3Int::z);
    // Gradient is bound here just when no other registration has done so already.
    if (!registry.Find(typeid(engine::Gradient)))
        registry.Class<engine::Gradient>("Engine.Gradient")
            .Method("Evaluate", [](const engine::Gradient& g, float t) { return g.Evaluate(t); });
}

// Returns no content for every path and leaves the path unchanged.
std::optional<std::string> LuaDataLoader::CustomLoader(std::string& /*path*/) {
    return std::nullopt;
}

// An empty or missing path gives nothing and logs nothing, while a path that exists but cannot be
// read logs an error. An empty file is a success with zero bytes, so test the optional and not the
// size.
std::optional<std::vector<uint8_t>> LuaDataLoader::SafeReadAllBytes(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    auto fail = [&](const std::string& err) -> std::optional<std::vector<uint8_t>> {
        engine::Log::Error("SafeReadAllBytes failed! path = " + path + " with err = " + err);
        return std::nullopt;
    };
    // Tested up front because on some platforms a directory opens as a stream and fails only on
    // reading.
    if (std::filesystem::is_directory(path, ec)) return fail("the path is a directory");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(std::strerror(errno));
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    if (in.bad()) return fail(std::strerror(errno));
    return bytes;
}

}  // namespace CasualGame::lib_Vorlane
