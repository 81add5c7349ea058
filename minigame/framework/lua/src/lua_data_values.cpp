// LuaData's stored text forms: the string parsers, ValueToJson, the wrapper registry and
// JsonToValue.
#include <array>
#include <charconv>

#include "engine/log.h"
#include "luabridge/array_stack.h"
#include "luabridge/binder.h"
#include "tamskg/lua_data.h"
#include "text_numbers.h"

namespace CasualGame::lib_Vorlane {
namespace {

using detail::ParseBool;
using detail::ParseNumber;
using detail::Trim;

// Cuts `prefix` characters and the last one, splits at every ',', trims and parses exactly N
// pieces.
template <class N, size_t Count>
bool ParseComponents(std::string_view text, size_t prefix, std::array<N, Count>& out) {
    // Guards the unsigned subtraction below, which would wrap on short text. With prefix 5,
    // "RGBA(1, 0, 0, 1)" leaves "1, 0, 0, 1"; the characters cut off are not checked.
    if (text.size() < prefix + 1) return false;
    std::string_view body = text.substr(prefix, text.size() - prefix - 1);
    size_t i = 0;
    while (true) {
        size_t comma = body.find(',');
        std::string_view piece = body.substr(0, comma);
        // The count test must come first: on a surplus piece i equals Count, and out[i] would lie
        // past the array.
        if (i == Count || !ParseNumber(Trim(piece), out[i])) return false;
        ++i;
        if (comma == std::string_view::npos) break;
        body.remove_prefix(comma + 1);
    }
    // Catches too few pieces: "(1, 2)" read for three components stops with i at 2. The array may
    // then be partly filled, so callers use it only on success.
    return i == Count;
}

// Rounds to the given decimals, so 0.126 with two becomes "0.13". The largest float needs 39
// digits before the point and still fits the buffer. to_chars ignores the locale, so the decimal
// mark cannot become a comma and clash with the separator.
std::string Fixed(float v, int decimals) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

template <class... T>
std::string Joined(const char* open, const T&... parts) {
    // Puts the separator before every part but the first: "(" with "1.00" and "2.50" gives "(1.00,
    // 2.50)".
    std::string out = open;
    bool first = true;
    ((out += (first ? "" : ", "), out += parts, first = false), ...);
    return out + ")";
}

template <class N>
std::string Shortest(N v) {
    // Without a precision, to_chars writes the shortest text that reads back to the same value,
    // such as "0.1" for 0.1f.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// ---- direct parsers pushing their value ----

template <class N>
bool PushNumber(lua_State* L, std::string_view text) {
    // The contract for these parsers is one pushed value on true and an untouched stack on false,
    // because PushJsonValue then tries the JSON form on the same stack.
    N v{};
    if (!ParseNumber(text, v)) return false;
    Lua::Push(L, v);
    return true;
}

// Cannot fail, so stored strings are taken as they are, and text that looks like a JSON wrapper
// stays text.
bool PushString(lua_State* L, std::string_view text) {
    lua_pushlstring(L, text.data(), text.size());
    return true;
}

bool PushBool(lua_State* L, std::string_view text) {
    bool v = false;
    if (!ParseBool(text, v)) return false;
    lua_pushboolean(L, v);
    return true;
}

// The parser is a template argument so that each instance is a plain function, which fits the
// parse pointer of LuaWrapType.
template <class T, bool (*Parse)(std::string_view, T&)>
bool PushParsed(lua_State* L, std::string_view text) {
    T v{};
    if (!Parse(text, v)) return false;
    Lua::Push(L, v);
    return true;
}

// The JSON counterpart of the parsers; it receives the "obj" member and not the whole document.
template <class T>
void ReadAndPush(lua_State* L, const Json& obj) {
    Lua::Push(L, JsonCodec<T>::Read(obj));
}

// The registry of readable types. wrap holds the active ones, order lists the same types in the
// order they joined, and offered holds readers that wait for their first use. A type added to wrap
// must also go into order.
struct LuaDataState {
    std::unordered_map<std::type_index, LuaWrapType> wrap;
    std::vector<std::type_index> order;
    std::unordered_map<std::type_index, LuaWrapType> offered;

    void Add(std::type_index type, LuaWrapType w) {
        // The first entry for a type wins, and order grows only when the map did, so a repeat adds
        // no second line.
        if (wrap.emplace(type, std::move(w)).second) order.push_back(type);
    }
    // Key is the type a script declares and Cpp the type decoded for it: IntList is looked up, but
    // a vector of int32_t is read and pushed.
    template <class Key, class Cpp>
    void Listed(const char* name, bool (*parse)(lua_State*, std::string_view)) {
        Add(typeid(Key), LuaWrapType{name, parse, &ReadAndPush<Cpp>});
    }
    void Reset() {
        wrap.clear();
        order.clear();
        // Waiting offers are dropped too, so after a reset bound classes have to be offered again.
        offered.clear();
        using D = LuaData;
        using namespace LuaTypes;
        Listed<Int32, int32_t>("int32", &PushNumber<int32_t>);
        Listed<Int64, int64_t>("int64", &PushNumber<int64_t>);
        Listed<Float, float>("float", &PushNumber<float>);
        Listed<Double, double>("double", &PushNumber<double>);
        Listed<Bool, bool>("bool", &PushBool);
        Listed<String, std::string>("string", &PushString);
        Listed<engine::Vector2, engine::Vector2>(
            "Engine.Vector2", &PushParsed<engine::Vector2, &D::V2ConvertFromString>);
        Listed<engine::Vector3, engine::Vector3>(
            "Engine.Vector3", &PushParsed<engine::Vector3, &D::V3ConvertFromString>);
        Listed<Vector2Int, Vector2Int>("CasualGame.lib_Vorlane.Vector2Int",
                                       &PushParsed<Vector2Int, &D::V2IntConvertFromString>);
        Listed<Vector3Int, Vector3Int>("CasualGame.lib_Vorlane.Vector3Int",
                                       &PushParsed<Vector3Int, &D::V3IntConvertFromString>);
        Listed<engine::Color, engine::Color>(
            "Engine.Color", &PushParsed<engine::Color, &D::ColorConvertFromString>);
        Listed<engine::Color32, engine::Color32>(
            "Engine.Color32", &PushParsed<engine::Color32, &D::Color32ConvertFromString>);
        Listed<engine::Vector4, engine::Vector4>(
            "Engine.Vector4", &PushParsed<engine::Vector4, &D::V4ConvertFromString>);
        // Types with a null parser have no short text form and are read from JSON alone.
        Listed<engine::Rect, engine::Rect>("Engine.Rect", nullptr);
        Listed<engine::Bounds, engine::Bounds>("Engine.Bounds", nullptr);
        Listed<engine::Gradient, engine::Gradient>("Engine.Gradient", nullptr);
        Listed<IntList, std::vector<int32_t>>("int32[]", nullptr);
        Listed<StringList, std::vector<std::string>>("string[]", nullptr);
        Listed<Vector3List, std::vector<engine::Vector3>>("Engine.Vector3[]", nullptr);
        Listed<ColorList, std::vector<engine::Color>>("Engine.Color[]", nullptr);
    }
    LuaDataState() { Reset(); }
};

// Built on the first call, so it can be used during static initialisation regardless of the order
// of source files.
LuaDataState& State() {
    static LuaDataState state;
    return state;
}

// Reads text as the wrapper of the type and pushes its obj; logs and throws on failure.
void ReadWrapped(lua_State* L, const LuaWrapType& w, std::string_view text,
                 const LuaDeclaredType& type) {
    try {
        Json j = Json::parse(text);
        // For text such as {"obj": 5}, the reader is handed the 5.
        w.read(L, detail::Member(j, "obj"));
    } catch (const std::exception& e) {
        // Errors of the JSON parser and of the codecs end up as one LuaDataError carrying the type
        // name and the text, so callers have a single type to catch.
        std::string message =
            std::string(e.what()) + " : " + type.Name() + " : " + std::string(text);
        engine::Log::Error(message);
        throw LuaDataError(message);
    }
}

}  // namespace

// ---- parsers ----

bool LuaData::V2ConvertFromString(std::string_view text, engine::Vector2& out) {
    std::array<float, 2> c{};
    bool ok = ParseComponents(text, 1, c);
    out = ok ? engine::Vector2{c[0], c[1]} : engine::Vector2{};
    return ok;
}
bool LuaData::V3ConvertFromString(std::string_view text, engine::Vector3& out) {
    std::array<float, 3> c{};
    bool ok = ParseComponents(text, 1, c);
    out = ok ? engine::Vector3{c[0], c[1], c[2]} : engine::Vector3{};
    return ok;
}
bool LuaData::V4ConvertFromString(std::string_view text, engine::Vector4& out) {
    std::array<float, 4> c{};
    bool ok = ParseComponents(text, 1, c);
    out = ok ? engine::Vector4{c[0], c[1], c[2], c[3]} : engine::Vector4{};
    return ok;
}
bool LuaData::V2IntConvertFromString(std::string_view text, Vector2Int& out) {
    std::array<int32_t, 2> c{};
    bool ok = ParseComponents(text, 1, c);
    out = ok ? Vector2Int{c[0], c[1]} : Vector2Int{};
    return ok;
}
bool LuaData::V3IntConvertFromString(std::string_view text, Vector3Int& out) {
    std::array<int32_t, 3> c{};
    bool ok = ParseComponents(text, 1, c);
    out = ok ? Vector3Int{c[0], c[1], c[2]} : Vector3Int{};
    return ok;
}
// The 5 is the length of "RGBA(". Failure gives zero in all four channels, alpha included.
bool LuaData::ColorConvertFromString(std::string_view text, engine::Color& out) {
    std::array<float, 4> c{};
    bool ok = ParseComponents(text, 5, c);
    out = ok ? engine::Color{c[0], c[1], c[2], c[3]} : engine::Color{0, 0, 0, 0};
    return ok;
}
bool LuaData::Color32ConvertFromString(std::string_view text, engine::Color32& out) {
    std::array<uint8_t, 4> c{};
    bool ok = ParseComponents(text, 5, c);
    out = ok ? engine::Color32{c[0], c[1], c[2], c[3]} : engine::Color32{0, 0, 0, 0};
    return ok;
}

// ---- ValueToJson ----

std::string LuaData::ValueToJson(bool v) {
    // Capitalised, unlike the JSON literals true and false.
    return v ? "True" : "False";
}
// A lone number keeps its full precision, while the vector forms below round their components.
std::string LuaData::ValueToJson(float v) {
    return Shortest(v);
}
std::string LuaData::ValueToJson(double v) {
    return Shortest(v);
}
std::string LuaData::ValueToJson(int32_t v) {
    return std::to_string(v);
}
std::string LuaData::ValueToJson(int64_t v) {
    return std::to_string(v);
}
// Two decimals make this lossy: (1.234, 5) is stored as "(1.23, 5.00)", and reading it back gives
// 1.23.
std::string LuaData::ValueToJson(const engine::Vector2& v) {
    return Joined("(", Fixed(v.x, 2), Fixed(v.y, 2));
}
std::string LuaData::ValueToJson(const engine::Vector3& v) {
    return Joined("(", Fixed(v.x, 2), Fixed(v.y, 2), Fixed(v.z, 2));
}
std::string LuaData::ValueToJson(const engine::Vector4& v) {
    return Joined("(", Fixed(v.x, 2), Fixed(v.y, 2), Fixed(v.z, 2), Fixed(v.w, 2));
}
std::string LuaData::ValueToJson(const Vector2Int& v) {
    return Joined("(", std::to_string(v.x), std::to_string(v.y));
}
std::string LuaData::ValueToJson(const Vector3Int& v) {
    return Joined("(", std::to_string(v.x), std::to_string(v.y), std::to_string(v.z));
}
// Channels are written as fractions with three decimals, so 0.5 becomes "0.500"; the Color32 form
// has the same opening but whole numbers.
std::string LuaData::ValueToJson(const engine::Color& v) {
    return Joined("RGBA(", Fixed(v.r, 3), Fixed(v.g, 3), Fixed(v.b, 3), Fixed(v.a, 3));
}
std::string LuaData::ValueToJson(const engine::Color32& v) {
    return Joined("RGBA(", std::to_string(v.r), std::to_string(v.g), std::to_string(v.b),
                  std::to_string(v.a));
}

// ---- the wrapper registry and JsonToValue ----

const std::vector<std::type_index>& LuaData::WrapTypeOrder() {
    return State().order;
}
// A type that is merely offered does not count until its first use.
bool LuaData::HasWrapType(std::type_index type) {
    return State().wrap.count(type) > 0;
}
// A later offer replaces an earlier one. An offer for a type already in the registry has no
// effect, as lookups try the registry first.
void LuaData::OfferWrapType(std::type_index type, LuaWrapType wrap) {
    State().offered[type] = std::move(wrap);
}
void LuaData::ResetWrapTypes() {
    State().Reset();
}

std::string LuaDeclaredType::Name() const {
    return info ? info->name : other;
}

// A bound class is identified by its C++ type. Anything else gets typeid(void), which no built-in
// entry uses, and keeps its text so that messages can name it.
LuaDeclaredType LuaDeclaredType::FromLua(lua_State* L, int index) {
    if (const Lua::ClassInfo* info = Lua::Binder::ClassOfTypeTable(L, index))
        return {info->type, info, {}};
    size_t n = 0;
    // luaL_tolstring pushes the text it returns, so the bytes are copied before the pop, after
    // which Lua may free them.
    const char* text = luaL_tolstring(L, index, &n);
    LuaDeclaredType out{typeid(void), nullptr, std::string(text, n)};
    lua_pop(L, 1);
    return out;
}

// Leaves exactly one value on the stack or throws; Inject relies on this when it sets the field
// right after.
void LuaData::PushJsonValue(lua_State* L, std::string_view text, const LuaDeclaredType& type) {
    LuaDataState& s = State();
    auto it = s.wrap.find(type.type);
    if (it == s.wrap.end()) {
        auto offered = s.offered.find(type.type);
        if (offered == s.offered.end()) {
            // An unknown type is logged and yields nil without throwing, so injection goes on with
            // the next entry, but this field is set to nil.
            engine::Log::Error("msut register " + type.Name() +
                               " in wrapTypeDict, because it is value type!");
            lua_pushnil(L);
            return;
        }
        // A bound class with a reader: its wrapper joins the registry on first use.
        it = s.wrap.emplace(type.type, std::move(offered->second)).first;
        s.order.push_back(type.type);
        s.offered.erase(offered);
    }
    const LuaWrapType& w = it->second;
    // The short form is tried first: "(1.00, 2.00)" is parsed directly as a Vector2, while text
    // the parser refuses gets a second chance as JSON with an "obj" member.
    if (w.parse && w.parse(L, text)) return;
    ReadWrapped(L, w, text, type);
}

// The reference takes hold of the value before the stack is reset, since the return value is built
// ahead of the destructors.
Lua::LuaRef LuaData::JsonToValue(lua_State* L, std::string_view text, const LuaDeclaredType& type) {
    Lua::detail::StackReset reset(L);
    PushJsonValue(L, text, type);
    return Lua::LuaRef(L, -1);
}

Json JsonCodec<engine::Gradient>::Write(const engine::Gradient& g) {
    Json colors = Json::array();
    // Each braced list becomes a JSON object because all its elements are pairs that start with a
    // string.
    for (const auto& k : g.ColorKeys())
        colors.push_back({{"color", JsonCodec<engine::Color>::Write(k.color)}, {"time", k.time}});
    Json alphas = Json::array();
    for (const auto& k : g.AlphaKeys()) alphas.push_back({{"alpha", k.alpha}, {"time", k.time}});
    // The mode is stored as a number, 1 for Fixed and 0 for any other mode; Read turns 0 into
    // Blend.
    return {{"colorKeys", colors},
            {"alphaKeys", alphas},
            {"mode", g.Mode() == engine::GradientMode::Fixed ? 1 : 0}};
}

engine::Gradient JsonCodec<engine::Gradient>::Read(const Json& j) {
    std::vector<engine::GradientColorKey> colors;
    const Json& ck = detail::Member(j, "colorKeys");
    if (!ck.is_array()) throw LuaDataError("expected an array");
    for (const Json& k : ck)
        colors.push_back({JsonCodec<engine::Color>::Read(detail::Member(k, "color")),
                          detail::Number<float>(detail::Member(k, "time"))});
    std::vector<engine::GradientAlphaKey> alphas;
    const Json& ak = detail::Member(j, "alphaKeys");
    if (!ak.is_array()) throw LuaDataError("expected an array");
    for (const Json& k : ak)
        alphas.push_back({detail::Number<float>(detail::Member(k, "alpha")),
                          detail::Number<float>(detail::Member(k, "time"))});
    int mode = detail::Integer<int>(detail::Member(j, "mode"));
    // Other numbers are refused, not mapped to Blend. The gradient is built after this test, so
    // bad input never yields a half-filled one.
    if (mode != 0 && mode != 1) throw LuaDataError("gradient mode out of range");
    engine::Gradient g;
    g.SetKeys(std::move(colors), std::move(alphas));
    g.SetMode(mode == 1 ? engine::GradientMode::Fixed : engine::GradientMode::Blend);
    return g;
}

}  // namespace CasualGame::lib_Vorlane
