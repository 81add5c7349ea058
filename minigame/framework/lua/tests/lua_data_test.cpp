// LuaData: stored texts read and written, injection into a Lua instance, the wrapper registry's
// closed first-use path, the editor tidy-up and the read-only source reader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "luabridge/export_list.h"
#include "luabridge/lua_env.h"
#include "tamskg/lua_data.h"
#include "tamskg/lua_mono_exports.h"

namespace {

using CasualGame::lib_Vorlane::LuaData;
using CasualGame::lib_Vorlane::LuaDataError;
using CasualGame::lib_Vorlane::LuaDataLoader;
using CasualGame::lib_Vorlane::Vector2Int;

// The Lua path of the declared types, joined into the setup code below, which shortens it to T.
constexpr const char* kTypes = "Native.CasualGame.lib_Vorlane.LuaTypes";

// Gives each test an engine, a Lua state with the framework's classes bound and a captured log.
// Test code runs as Lua text and its results are read back through Eval.
class LuaDataTest : public ::testing::Test {
protected:
    // The order matters: the export list is filled first, then registered into the registry, and
    // the registry is attached to the state before any script names a Native class.
    LuaDataTest() {
        Lua::AddBridgeExports(exports);
        CasualGame::lib_Vorlane::AddLuaMonoExports(exports);
        exports.RegisterInto(*registry);
        Lua::Binder::Attach(env, registry);
        env.DoString(std::string("T = ") + kTypes +
                     " LuaData = Native.CasualGame.lib_Vorlane.LuaData");
    }
    // The wrapper registry is static and outlives a fixture, so a type offered in one test would
    // otherwise still be there in the next.
    ~LuaDataTest() override { LuaData::ResetWrapTypes(); }
    // Gives the first result only, so the code has to return a value.
    Lua::LuaRef Eval(const std::string& code) { return env.DoString(code)[0]; }
    // Runs code with (text, declared type) as its arguments.
    void Run(const std::string& code, const std::string& text, const std::string& type) {
        // The text goes in as an argument and not as part of the code, so quotes and brackets in
        // it need no escaping; the type is evaluated first to get the class itself.
        env.LoadString(code).Call(text, Eval("return " + type));
    }
    // The handle ends with this function while the component is used further, so the tests rely on
    // the engine keeping the object.
    LuaData& MakeData() {
        engine::ObjectHandle o = engine::SceneObject::Create("holder");
        return *o->AddComponent<LuaData>();
    }

    // Members are destroyed in reverse order, so the Lua state goes before the registry and the
    // engine it was set up with.
    engine::testing::EngineFixture engine_;
    Lua::ExportList exports;
    std::shared_ptr<Lua::BindingRegistry> registry = std::make_shared<Lua::BindingRegistry>();
    Lua::LuaEnv env;
    engine::LogCapture log;
};

TEST_F(LuaDataTest, StoredTextsReadBackAsTheirDeclaredType) {
    struct Row {
        const char* text;
        const char* type;   // Lua expression of the declared type
        const char* check;  // Lua expression over v
    };
    // Each row names the text, its type and a check on the result. The Int64 row uses 2^53 + 1,
    // which a double can't hold, so it passes only if the number is read as an integer.
    const Row rows[] = {
        {"(1.00, 2.00, 3.00)", "Native.Engine.Vector3", "v.x == 1 and v.y == 2 and v.z == 3"},
        {"RGBA(1.000, 0.500, 0.000, 1.000)", "Native.Engine.Color",
         "v.r == 1 and v.g == 0.5 and v.b == 0 and v.a == 1"},
        {"RGBA(255, 128, 0, 255)", "Native.Engine.Color32",
         "v.r == 255 and v.g == 128 and v.b == 0 and v.a == 255"},
        {"(3, -4)", "Native.CasualGame.lib_Vorlane.Vector2Int", "v.x == 3 and v.y == -4"},
        {"(1.5,2,3,4)", "Native.Engine.Vector4", "v.x == 1.5 and v.w == 4"},
        {"True", "T.Bool", "v == true"},
        {"fALSE", "T.Bool", "v == false"},
        {"42", "T.Int32", "math.type(v) == 'integer' and v == 42"},
        {"9007199254740993", "T.Int64", "v == 9007199254740993"},
        {"1.5", "T.Float", "v == 1.5"},
        {"a, (b)", "T.String", "v == 'a, (b)'"},
        // Without a parser, or when the parser refuses: the wrapper's engine-JSON form.
        {R"({"obj":{"x":1,"y":2,"width":3,"height":4}})", "Native.Engine.Rect",
         "v.width == 3 and v.height == 4"},
        {R"({"obj":{"x":5,"y":6,"z":7}})", "Native.Engine.Vector3", "v.z == 7"},
        {R"({"obj":7})", "T.Int32", "v == 7"},
        {R"({"obj":[1,2,3]})", "T.IntList", "#v == 3 and v[3] == 3"},
        {R"({"obj":[{"r":1,"g":0,"b":0,"a":1}]})", "T.ColorList", "v[1].r == 1"},
    };
    // The check runs in the same chunk as the conversion and leaves its result in the global ok;
    // the text is printed with a failure to name the row.
    for (const Row& row : rows) {
        Run(std::string("v = LuaData.JsonToValue(...) ok = ") + row.check, std::string(row.text),
            row.type);
        EXPECT_TRUE(Eval("return ok").As<bool>()) << row.text;
    }
    // Rejected by the parser and by the wrapper reader: logged, and raised to the script.
    const Row bad[] = {
        {"(1, 2)", "Native.Engine.Vector3", "Engine.Vector3"},
        {"RGBA(256, 0, 0, 0)", "Native.Engine.Color32", "Engine.Color32"},
        {"4294967296", "T.Int32", "LuaTypes.Int32"},
        {R"({"obj":[1,"x"]})", "T.IntList", "LuaTypes.IntList"},
    };
    // In these rows the third column is the type name expected in the log, not a Lua check. The
    // texts fail on a missing component, on 256 as a byte, on 2^32 as a 32-bit integer and on a
    // string among integers.
    for (const Row& row : bad) {
        // Cleared for each row, so a message from the row before can't satisfy the check.
        log.Clear();
        Run("ok, err = pcall(LuaData.JsonToValue, ...)", std::string(row.text), row.type);
        EXPECT_FALSE(Eval("return ok").As<bool>()) << row.text;
        EXPECT_TRUE(
            log.Contains(engine::LogLevel::Error, std::string(row.check) + " : " + row.text))
            << row.text;
    }
}

TEST_F(LuaDataTest, WrittenTextsKeepTheStoredFormAndReadBack) {
    // Vectors are written with two decimals, so 0.126 is stored as 0.13 and the exact value is
    // lost; colors below keep three.
    EXPECT_EQ(LuaData::ValueToJson(engine::Vector3{0.126f, 0, 0}), "(0.13, 0.00, 0.00)");
    EXPECT_EQ(LuaData::ValueToJson(engine::Color{1, 0.5f, 0, 1}),
              "RGBA(1.000, 0.500, 0.000, 1.000)");
    EXPECT_EQ(LuaData::ValueToJson(engine::Color32{255, 128, 0, 255}), "RGBA(255, 128, 0, 255)");
    EXPECT_EQ(LuaData::ValueToJson(Vector2Int{3, -4}), "(3, -4)");
    EXPECT_EQ(LuaData::ValueToJson(true), "True");
    // Plain floats keep the short form that reads back to the same float, without padding or extra
    // digits.
    EXPECT_EQ(LuaData::ValueToJson(0.1f), "0.1");
    EXPECT_EQ(LuaData::ValueToJson(int64_t{-7}), "-7");
    // A rectangle has no bracketed text form, so it is written as JSON under "obj", the shape the
    // wrapper reader expects.
    EXPECT_EQ(LuaData::ValueToJson(engine::Rect{1, 2, 3, 4}),
              R"({"obj":{"x":1.0,"y":2.0,"width":3.0,"height":4.0}})");
    // Round trips through the declared types.
    engine::Gradient g;
    // Red at 0, blue at 1 and a single alpha key of 0.5. The fixed mode doesn't blend, so the
    // middle gives full blue where a blend would give 0.5; this shows that the mode survives the
    // trip too.
    g.SetKeys({{engine::Color{1, 0, 0, 1}, 0}, {engine::Color{0, 0, 1, 1}, 1}}, {{0.5f, 0}});
    g.SetMode(engine::GradientMode::Fixed);
    struct Trip {
        std::string text;
        const char* type;
        const char* check;
    };
    // The float 0.1 is compared with the x of a vector because Lua's own 0.1 is a double and would
    // differ. The bounds are built from center and size, so a size of 6 gives an extent of 3. The
    // empty string checks that a list keeps empty entries.
    const Trip trips[] = {
        {LuaData::ValueToJson(engine::Vector3{-1.5f, 2.25f, 1e3f}), "Native.Engine.Vector3",
         "v.x == -1.5 and v.y == 2.25 and v.z == 1000"},
        {LuaData::ValueToJson(engine::Color{0.25f, 0.5f, 0.75f, 1}), "Native.Engine.Color",
         "v.b == 0.75"},
        {LuaData::ValueToJson(0.1f), "T.Float", "v == (Native.Engine.Vector3(0.1, 0, 0)).x"},
        {LuaData::ValueToJson(g), "Native.Engine.Gradient",
         "v:Evaluate(0.5).b == 1 and v:Evaluate(0).a == 0.5"},
        {LuaData::ValueToJson(std::vector<std::string>{"a", ""}), "T.StringList",
         "#v == 2 and v[1] == 'a' and v[2] == ''"},
        {LuaData::ValueToJson(std::vector<engine::Vector3>{{1, 2, 3}}), "T.Vector3List",
         "v[1].y == 2"},
        {LuaData::ValueToJson(engine::Bounds{{1, 1, 1}, {2, 4, 6}}), "Native.Engine.Bounds",
         "v.extents.z == 3"},
    };
    for (const Trip& t : trips) {
        Run(std::string("v = LuaData.JsonToValue(...) ok = ") + t.check, t.text, t.type);
        EXPECT_TRUE(Eval("return ok").As<bool>()) << t.text;
    }
}

TEST_F(LuaDataTest, ParsersGiveTheZeroValueOnFailure) {
    // Starts from nonzero values, so the zeros after a failure can only come from the parser.
    engine::Vector3 v{9, 9, 9};
    EXPECT_FALSE(LuaData::V3ConvertFromString("(1, 2)", v));
    EXPECT_EQ(v, engine::Vector3{});
    // One component too many fails just as one too few does.
    EXPECT_FALSE(LuaData::V3ConvertFromString("(1, 2, 3, 4)", v));
    EXPECT_FALSE(LuaData::V3ConvertFromString("(1, x, 3)", v));
    EXPECT_FALSE(LuaData::V3ConvertFromString("", v));
    // Spaces around a number and a leading plus sign are accepted.
    EXPECT_TRUE(LuaData::V3ConvertFromString("( 1 ,2, +3 )", v));
    EXPECT_EQ(v, (engine::Vector3{1, 2, 3}));
    engine::Color32 c{1, 1, 1, 1};
    EXPECT_FALSE(LuaData::Color32ConvertFromString("RGBA(256, 0, 0, 0)", c));
    // One bad component zeroes the whole color, alpha included; no part that was read earlier is
    // kept.
    EXPECT_EQ(c, (engine::Color32{0, 0, 0, 0}));
    Vector2Int i{1, 1};
    // An integer vector refuses a fraction and does not round it.
    EXPECT_FALSE(LuaData::V2IntConvertFromString("(1.5, 2)", i));
    EXPECT_EQ(i, Vector2Int{});
}

TEST_F(LuaDataTest, InitLuaInjectsDeclaredValuesAndSyncToLuaRepeatsOneKey) {
    // The stored entries and the declaration differ on purpose: some are stored but not declared,
    // one is declared twice and one is stored both as a reference and as a text.
    LuaData& data = MakeData();
    engine::ObjectHandle target = engine::SceneObject::Create("target");
    engine::ObjectHandle gone = engine::SceneObject::Create("gone");
    // The entry "stranger" is never declared, so it must not reach the instance even though its
    // object is alive.
    data.SerializedObjValues = {{"target", target.Get()},
                                {"gone", gone.Get()},
                                {"stranger", target.Get()},
                                {"both", target.Get()}};
    // The key "both" is also among the references; it is declared as a string, and the text is the
    // value expected in the end.
    data.SerializedValues = {{"speed", "2.5"},
                             {"tint", "RGBA(1.000, 0.500, 0.000, 1.000)"},
                             {"label", "twice"},
                             {"both", "text"},
                             {"undeclared", "1"}};
    // Destroyed after it was stored, so the entry remains but its object is gone.
    engine::DestroyImmediate(gone);
    // The class declares through its metatable; "label" twice, the later type wins.
    auto instance = Eval(R"(
        local T, E = T, Native.Engine
        Unit = { _DefineList = {
            { name = "speed", type = T.Float }, { name = "tint", type = E.Color },
            { name = "target", type = Native.Engine.SceneObject }, { name = "gone", type = E.SceneObject },
            { name = "label", type = T.Int32 }, { name = "label", type = T.String },
            { name = "both", type = T.String } } }
        Unit.__index = Unit
        u = setmetatable({ gone = 'kept' }, Unit)
        return u)")
                        .As<Lua::LuaTable>();
    data.InitLua(instance);
    // The value 'kept' shows that InitLua passes over a destroyed reference and leaves the field
    // as the script set it.
    EXPECT_TRUE(Eval("return u.speed == 2.5 and u.tint.g == 0.5 and u.target.name == 'target' "
                     "and u.label == 'twice' and u.both == 'text' and u.stranger == nil "
                     "and u.undeclared == nil and u.gone == 'kept'")
                    .As<bool>());
    ASSERT_TRUE(data.infoDict.has_value());
    // Seven declarations give six entries, since the two for "label" share one key.
    EXPECT_EQ(data.infoDict->size(), 6u);

    // A destroyed reference is set, as nil, by SyncToLua; the stored text follows a reference.
    data.SyncToLua("gone");
    // Read with rawget, so the metatable can't supply a value and the field itself is proved
    // empty.
    EXPECT_TRUE(Eval("return rawget(u, 'gone') == nil").As<bool>());
    // Overwritten first, so the text found afterwards can only come from the second injection.
    env.DoString("u.both = 0");
    data.SyncToLua("both");
    EXPECT_EQ(Eval("return u.both").As<std::string>(), "text");
    data.SyncToLua("nothing stored");  // no value of that key: nothing to do
    data.SerializedValues.push_back({"extra", "1"});
    // This key has a stored value but no declaration, which raises an error, unlike the key above
    // that has no value at all.
    EXPECT_THROW(data.SyncToLua("extra"), LuaDataError);
}

TEST_F(LuaDataTest, DeclarationFailuresAndBadTexts) {
    LuaData& data = MakeData();
    // Before InitLua, SyncToLua does nothing.
    data.SerializedValues = {{"n", "1"}};
    // The value is stored, but with no declaration read yet there is no type to read it as.
    data.SyncToLua("n");
    EXPECT_FALSE(data.infoDict.has_value());

    // Missing "_DefineList": logged, nothing injected, an earlier declaration kept.
    auto bare = Eval("bare = {} return bare").As<Lua::LuaTable>();
    data.InitLua(bare);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "_DefineList null"));
    EXPECT_FALSE(data.infoDict.has_value());
    auto declared = Eval("d = { _DefineList = { { name = 'n', type = T.Int32 } } } return d")
                        .As<Lua::LuaTable>();
    data.InitLua(declared);
    // The second call fails on the missing list and must not wipe what the first one learned.
    data.InitLua(bare);
    ASSERT_TRUE(data.infoDict.has_value());
    EXPECT_EQ(data.infoDict->count("n"), 1u);

    // A bad text: logged, raised, and the values after it are not injected.
    data.SerializedValues = {{"a", "1"}, {"b", "(1, 2)"}, {"c", "3"}};
    auto t = Eval(R"(t = { _DefineList = { { name = 'a', type = T.Int32 },
        { name = 'b', type = Native.Engine.Vector3 }, { name = 'c', type = T.Int32 } } } return t)")
                 .As<Lua::LuaTable>();
    // The values are taken in order: "a" is already set when "b" fails, and "c" is never reached.
    // An error therefore leaves the instance partly filled.
    EXPECT_THROW(data.InitLua(t), LuaDataError);
    EXPECT_TRUE(Eval("return t.a == 1 and t.c == nil").As<bool>());
}

TEST_F(LuaDataTest, OnlyOfferedBoundTypesJoinTheWrapperRegistry) {
    // Pins the number of built-in types and both ends of their order, so an added or moved type
    // shows here.
    ASSERT_EQ(LuaData::WrapTypeOrder().size(), 20u);
    EXPECT_EQ(LuaData::WrapTypeOrder().front(), typeid(CasualGame::lib_Vorlane::LuaTypes::Int32));
    EXPECT_EQ(LuaData::WrapTypeOrder().back(),
              typeid(CasualGame::lib_Vorlane::LuaTypes::ColorList));
    // A valid text for a quaternion, so the refusals below come from the type and not from the
    // text.
    const std::string quat = R"({"obj":{"x":0,"y":0,"z":0,"w":1}})";
    // A bound class nobody offered, and a table that is no bound class: unregistered, nil.
    for (const char* type : {"Native.Engine.Quaternion", "{}"}) {
        // Cleared in each round; after the loop the log holds only the messages for the plain
        // table, which the next check relies on.
        log.Clear();
        Run("v = LuaData.JsonToValue(...)", quat, type);
        EXPECT_TRUE(Eval("return v == nil").As<bool>()) << type;
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "msut register ")) << type;
    }
    EXPECT_TRUE(log.Contains("msut register table: "));
    // Cleared again so that the full message checked next belongs to the bound class alone.
    log.Clear();
    Run("v = LuaData.JsonToValue(...)", quat, "Native.Engine.Quaternion");
    EXPECT_TRUE(
        log.Contains("msut register Engine.Quaternion in wrapTypeDict, because it is value type!"));
    // Offered with a reader: added on first use, at the end.
    LuaData::OfferWrapType<engine::Quaternion>("Engine.Quaternion", [](const auto& j) {
        auto v = CasualGame::lib_Vorlane::JsonCodec<engine::Vector4>::Read(j);
        return engine::Quaternion{v.x, v.y, v.z, v.w};
    });
    // Offering a type only makes it known; it joins the registry when a value of that type is
    // first read, as the next lines show.
    EXPECT_FALSE(LuaData::HasWrapType(typeid(engine::Quaternion)));
    Run("v = LuaData.JsonToValue(...)", quat, "Native.Engine.Quaternion");
    EXPECT_TRUE(Eval("return v.w == 1").As<bool>());
    EXPECT_EQ(LuaData::WrapTypeOrder().back(), typeid(engine::Quaternion));
}

TEST_F(LuaDataTest, RemoveSameKeyKeepsFirstPositionsWithLastRecords) {
    LuaData& data = MakeData();
    // Keys "a" and "b" appear twice with other keys in between, so both the position and the
    // surviving record can be told apart.
    data.SerializedValues = {{"a", "1"}, {"b", "2"}, {"a", "3"}, {"c", "4"}, {"b", "5"}};
    data.SerializedValuesRemoveSameKey();
    ASSERT_EQ(data.SerializedValues.size(), 3u);
    std::string got;
    for (auto& v : data.SerializedValues) got += v.key + ":" + v.jsonStr + " ";
    // "a" stays first but carries 3, and "b" stays second but carries 5; "c" moves up behind them.
    EXPECT_EQ(got, "a:3 b:5 c:4 ");
}

TEST(LuaDataLoader, ReadsWithoutTouchingTheFileMode) {
    engine::LogCapture log;
    // The process id in the name keeps test runs at the same time out of each other's directory.
    auto dir =
        std::filesystem::temp_directory_path() / ("lua_data_loader_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto file = dir / "a.lua";
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the mode is changed and the file is read.
    std::ofstream(file, std::ios::binary) << "return 1\n";
    ::chmod(file.c_str(), 0444);
    auto bytes = LuaDataLoader::SafeReadAllBytes(file.string());
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "return 1\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // Only the permission bits are compared; a reader that made the file writable first would
    // change them.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    // Empty and missing paths: none, quietly; a path that cannot be read: none, logged.
    EXPECT_FALSE(LuaDataLoader::SafeReadAllBytes("").has_value());
    EXPECT_FALSE(LuaDataLoader::SafeReadAllBytes((dir / "missing.lua").string()).has_value());
    // Counted before the directory case, so it covers the empty and the missing path only.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    // A directory exists but can't be read as a file, which makes it the case that must be logged.
    EXPECT_FALSE(LuaDataLoader::SafeReadAllBytes(dir.string()).has_value());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "SafeReadAllBytes failed! path = " + dir.string() + " with err = "));
    std::string name = "a";
    EXPECT_FALSE(LuaDataLoader::CustomLoader(name).has_value());
    // An ASSERT that fails above returns early and leaves the directory behind.
    std::filesystem::remove_all(dir);
}

}  // namespace
