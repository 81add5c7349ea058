// LuaData: designer-set values of a Lua component's declared fields ("_DefineList"), stored as
// object references or as text, and injected into the Lua instance the host creates. The text
// forms and their readers (ValueToJson / JsonToValue, the seven string parsers) and the wrapper
// registry (wrapTypeDict) live here too; LuaDataLoader reads Lua sources. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/component.h"
#include "engine/handle.h"
#include "luabridge/lua_api.h"
#include "luabridge/lua_ref.h"
#include "tamskg/lua_data_json.h"
#include "tamskg/lua_mono.h"

namespace Lua {
class BindingRegistry;
struct ClassInfo;
}  // namespace Lua

namespace CasualGame::lib_Vorlane {

// Type objects scripts name in "_DefineList" for the values that have no bound class of their
// own (Native.CasualGame.lib_Vorlane.LuaTypes.Int32 ...). Vectors, colours, rectangle, bounds and
// gradient are named by their bound classes.
namespace LuaTypes {
struct String {};
struct Bool {};
struct Int32 {};
struct Int64 {};
struct Float {};
struct Double {};
struct IntList {};
struct StringList {};
struct Vector3List {};
struct ColorList {};
}  // namespace LuaTypes

// A declared field type: the C++ type of its bound class (or of its LuaTypes tag), and its
// bound class or, for any other declared value, that value as text. typeid(void) for a
// declaration naming no bound class.
struct LuaDeclaredType {
    std::type_index type = typeid(void);
    const Lua::ClassInfo* info = nullptr;  // lives as long as the registry
    std::string other;
    // The name used in messages.
    std::string Name() const;
    // The declared type of the value at index (a bound class's type table).
    static LuaDeclaredType FromLua(lua_State* L, int index);
};

// How a type's stored text becomes a Lua value: a direct parser (pushes and answers true, or
// answers false and pushes nothing) and the wrapper reader (pushes the value read from the
// wrapper's "obj" member; throws on a bad value).
struct LuaWrapType {
    std::string name;
    bool (*parse)(lua_State* L, std::string_view text) = nullptr;
    std::function<void(lua_State* L, const Json& obj)> read;
};

class LuaData : public engine::Component {
public:
    struct SerializedObjValue {
        std::string key;
        engine::Handle<engine::EngineObject> value;
    };
    struct SerializedValue {
        std::string key;
        std::string jsonStr;
    };

    engine::Handle<LuaMono> luaMono;
    bool autoUpdate = true;
    bool callEventOnInspectorChange = false;
    std::string LuaScriptPath;
    std::vector<SerializedObjValue> SerializedObjValues;
    std::vector<SerializedValue> SerializedValues;
    Lua::LuaTable luaInstance;
    Lua::LuaFunction onEnableFunc;
    Lua::LuaFunction onDisableFunc;
    // The declaration read by the last InitLua that found one; none before.
    std::optional<std::unordered_map<std::string, LuaDeclaredType>> infoDict;

    // Injects every declared stored value into the new instance. A value that cannot be read
    // logs and throws LuaDataError; the values after it are not injected.
    void InitLua(const Lua::LuaTable& instance);
    // Injects again the stored values of key (after InitLua); a destroyed reference sets nil.
    // Throws LuaDataError when a value of key exists and the declaration lacks it.
    void SyncToLua(const std::string& key);
    // Each key once, at its first position, holding its last record.
    void SerializedValuesRemoveSameKey();
    void InspectorAutoUpdate() {}
    // Validation step: luaMono from the same scene object when unset.
    void OnValidate();

    // Stored text -> the declared type's Lua value, pushed (nil for none).
    static void PushJsonValue(lua_State* L, std::string_view text, const LuaDeclaredType& type);
    static Lua::LuaRef JsonToValue(lua_State* L, std::string_view text,
                                   const LuaDeclaredType& type);

    // Typed value -> stored text; other types as the engine-JSON form of their wrapper.
    static std::string ValueToJson(const std::string& v) { return v; }
    static std::string ValueToJson(const char* v) { return v; }
    static std::string ValueToJson(bool v);
    static std::string ValueToJson(float v);
    static std::string ValueToJson(double v);
    static std::string ValueToJson(int32_t v);
    static std::string ValueToJson(int64_t v);
    static std::string ValueToJson(const engine::Vector2& v);
    static std::string ValueToJson(const engine::Vector3& v);
    static std::string ValueToJson(const engine::Vector4& v);
    static std::string ValueToJson(const Vector2Int& v);
    static std::string ValueToJson(const Vector3Int& v);
    static std::string ValueToJson(const engine::Color& v);
    static std::string ValueToJson(const engine::Color32& v);
    template <class T>
    static std::string ValueToJson(const T& v) {
        Json j = Json::object();
        j["obj"] = JsonCodec<T>::Write(v);
        return j.dump();
    }

    // Parsers of the stored forms; on failure false and the zero value.
    static bool V2ConvertFromString(std::string_view text, engine::Vector2& out);
    static bool V3ConvertFromString(std::string_view text, engine::Vector3& out);
    static bool V4ConvertFromString(std::string_view text, engine::Vector4& out);
    static bool V2IntConvertFromString(std::string_view text, Vector2Int& out);
    static bool V3IntConvertFromString(std::string_view text, Vector3Int& out);
    static bool ColorConvertFromString(std::string_view text, engine::Color& out);
    static bool Color32ConvertFromString(std::string_view text, engine::Color32& out);

    // The wrapper registry: the 20 listed types, plus the types added on first use. Only a type
    // offered here (a bound class with a reader) can be added: any other declared type is
    // reported as unregistered and reads as nil.
    static const std::vector<std::type_index>& WrapTypeOrder();
    static bool HasWrapType(std::type_index type);
    template <class T>
    static void OfferWrapType(std::string name, std::function<T(const Json&)> read) {
        OfferWrapType(typeid(T),
                      LuaWrapType{std::move(name), nullptr, [read](lua_State* L, const Json& obj) {
                                      Lua::Push(L, read(obj));
                                  }});
    }
    static void OfferWrapType(std::type_index type, LuaWrapType wrap);
    // Back to the 20 listed types (tests).
    static void ResetWrapTypes();

    static void RegisterType();
    // Lua surface: LuaData, the type tags, Vector2Int / Vector3Int and Gradient.
    static void RegisterLua(Lua::BindingRegistry& registry);

private:
    void Inject(lua_State* L, const SerializedObjValue& v, bool skipDead);
    void Inject(lua_State* L, const SerializedValue& v, const LuaDeclaredType& type);
};

// Lua source loading helpers.
class LuaDataLoader {
public:
    // A loader that never supplies a source.
    static std::optional<std::string> CustomLoader(std::string& path);
    // All bytes of the file; none for an empty path, a missing file or a read failure (logged).
    // Only reads: the file's mode is left as it is.
    static std::optional<std::vector<uint8_t>> SafeReadAllBytes(const std::string& path);
};

}  // namespace CasualGame::lib_Vorlane
