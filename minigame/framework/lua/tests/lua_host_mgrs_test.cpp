// Managers of the Lua-host copy: configuration tables read into Lua, the camera manager, UI
// canvases, pooled effects and sounds returned on the engine clock, and the root's GetMgr by type
// object.
#include <gtest/gtest.h>

#include "audio/audio_clip.h"
#include "audio/audio_source.h"
#include "engine/engine.h"
#include "engine/errors.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/transform.h"
#include "luabridge/export_list.h"
#include "luabridge/lua_env.h"
#include "render/camera.h"
#include "render/particle_system.h"
#include "tamskg/lua_host_mgrs.h"
#include "tamskg/lua_mono_exports.h"
#include "tamskg/pool_mgr.h"

namespace {

using namespace CasualGame::lib_Vorlane;
using Game = TamskG::TamskGame;
using PoolMgr = TamskG::TamskPoolMgr;

// Builds a root with a main camera and a bound Lua environment, then leaves each test to add the
// managers it needs under that root. Managers that wait for the gate do their work only when the
// test calls Game::SetInited, so the tests can look at the state before and after it.
class LuaHostMgrTest : public ::testing::Test {
protected:
    LuaHostMgrTest() {
        Lua::AddBridgeExports(exports);
        AddLuaMonoExports(exports);
        exports.RegisterInto(*registry);
        Lua::Binder::Attach(env, registry);
        engine::ObjectHandle root = engine::SceneObject::Create("Root");
        game = root->AddComponent<Game>().Get();
        game->SetAsInstance();
        engine::ObjectHandle camObject = engine::SceneObject::Create("MainCam");
        // The camera is placed and handed to the root before any manager exists, because CameraMgr
        // copies both the camera and its position when it starts.
        camObject->GetTransform().SetPosition({1, 2, -10});
        cam = camObject->AddComponent<render::Camera>().Get();
        game->mainCam(cam);
        // Leaves short global names behind for the later chunks, which reach manager types as
        // Lib.ConfigMgr and the root as Game.
        env.DoString(
            "Lib = Native.CasualGame.lib_Vorlane Game = Lib.TamskG.TamskGame "
            "Log = {}");
    }
    Lua::LuaRef Eval(const std::string& code) { return env.DoString(code)[0]; }
    // A pool manager under the root with the given templates.
    PoolMgr* OpenPools(std::vector<TamskG::TamskReferCollectionData> templates) {
        auto refer = std::make_shared<TamskG::TamskReferSo>();
        refer->data = std::move(templates);
        // Called by hand because the table is built in code and not loaded, so nothing else would
        // run its post-load step.
        refer->OnAfterDeserialize();
        engine::ObjectHandle o = engine::SceneObject::Create("pools");
        o->SetParent(game->OwnerHandle());
        // Kept inactive until poolRefer is assigned, so the manager does not start up without its
        // templates.
        o->SetActive(false);
        PoolMgr* mgr = o->AddComponent<PoolMgr>().Get();
        mgr->poolRefer = refer;
        o->SetActive(true);
        Game::AddMgr(mgr);
        return mgr;
    }
    // The object is already active when the component is added, so this suits only managers that
    // need nothing assigned before they start. Those that do are built by hand on an inactive
    // object.
    template <class T>
    T* Under(const char* name) {
        engine::ObjectHandle o = engine::SceneObject::Create(name);
        o->SetParent(game->OwnerHandle());
        return o->AddComponent<T>().Get();
    }

    engine::testing::EngineFixture engine_;
    Lua::LuaEnv env;
    Lua::ExportList exports;
    std::shared_ptr<Lua::BindingRegistry> registry = std::make_shared<Lua::BindingRegistry>();
    Game* game = nullptr;
    render::Camera* cam = nullptr;
    engine::LogCapture log;
};

// The first line is a free note, the second names the columns and the third gives their types.
// Data follows, with one row of two fields where six are expected. Indexed from the types as 0,
// ogre is 1, troll 2 and giant 3.
constexpr const char* kMonsters =
    "exported by the sheet\n"
    "id,name,hp,alive,tags,speed\r\n"
    "int,string,float,bool,string[],double\r\n"
    "3,ogre,1.5,TRUE,a|b,2\r\n"
    "short,row\r\n"
    "x,troll,2,false,,1\r\n"
    "4294967296,giant,3,true,,1\r\n";

TEST_F(LuaHostMgrTest, ConfigMgrReadsRowsIntoLuaTables) {
    Under<ConfigMgr>("config");
    // The long bracket passes the text without escapes, which works as long as it holds no "]]".
    // Lua turns each CRLF in such a literal into a single newline, so the CRLF endings reach the
    // parser only through the direct C++ call at the end.
    env.DoString(std::string("csv = [[") + kMonsters + "]]");
    // Reached from Lua through the root's GetMgr with the manager's type object.
    env.DoString(
        "cfg = Game.GetMgr(Lib.ConfigMgr) tableData = cfg:ConvertCSVtoDataTable(csv) "
        "t = {} cfg:SetLuaValue(tableData, 1, t)");
    // Row 1 shows the conversions: an int stays a Lua integer, TRUE in capitals becomes a boolean,
    // and a string[] cell is passed on as its raw text 'a|b'.
    EXPECT_TRUE(Eval("return math.type(t.id) == 'integer' and t.id == 3 and t.name == 'ogre' "
                     "and t.hp == 1.5 and t.alive == true and t.tags == 'a|b'")
                    .As<bool>());
    // An unsupported type is logged and its key left unset; the others are written.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "not supported type : double"));
    EXPECT_TRUE(Eval("return t.speed == nil").As<bool>());
    // Index 0 holds the types.
    log.Clear();
    // The log was cleared first, so the message found next must come from this call. The empty z
    // shows that nothing was written before the index was refused.
    env.DoString("z = {} cfg:SetLuaValue(tableData, 0, z)");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "index cannot be 0"));
    EXPECT_TRUE(Eval("return next(z) == nil").As<bool>());
    // The short row was skipped: rows 2 and 3 are troll and giant, whose ids do not parse (the
    // giant's overflows 32 bits); row 4 is past the end. Each raises to the script.
    for (int row : {2, 3, 4}) {
        // pcall takes a plain function, so cfg is passed explicitly as self. ok and err are
        // globals on purpose: the checks that follow run as separate chunks.
        env.DoString("ok, err = pcall(cfg.SetLuaValue, cfg, tableData, " + std::to_string(row) +
                     ", {})");
        EXPECT_FALSE(Eval("return ok").As<bool>()) << row;
    }
    // err still holds the message of the last pass through the loop, the one for row 4.
    EXPECT_TRUE(Eval("return tostring(err):find('past the end') ~= nil").As<bool>());
    // A text without a header line.
    EXPECT_THROW(ConfigMgr::ConvertCSVtoDataTable("only one line"), ConfigError);
    // The four rows are the types line, ogre, troll and giant; the note, the column names and the
    // short row are not counted.
    EXPECT_EQ(ConfigMgr::ConvertCSVtoDataTable(kMonsters).RowCount(), 4u);
}

TEST_F(LuaHostMgrTest, CameraMgrTakesTheRootCameras) {
    engine::ObjectHandle uiObject = engine::SceneObject::Create("UICam");
    auto* ui = uiObject->AddComponent<render::Camera>().Get();
    // Has to come before the manager is created, since the manager takes both cameras from the
    // root as it starts and no frame is run afterwards.
    game->uiCam(ui);
    auto* mgr = Under<CameraMgr>("camera");
    EXPECT_EQ(mgr->mainCam.Get(), cam);
    EXPECT_EQ(mgr->uiCam.Get(), ui);
    EXPECT_EQ(mgr->initPos, (engine::Vector3{1, 2, -10}));
    EXPECT_EQ(mgr->targetPos, mgr->initPos);
}

TEST_F(LuaHostMgrTest, UIMgrGivesTheSetCanvasesTheMainCamera) {
    Under<CameraMgr>("camera");
    engine::ObjectHandle uiObject = engine::SceneObject::Create("ui");
    uiObject->SetParent(game->OwnerHandle());
    // The canvases must be assigned before the manager starts, so the object is activated only
    // after both are set.
    uiObject->SetActive(false);
    auto* withCanvases = uiObject->AddComponent<UIMgr>().Get();
    auto world = engine::SceneObject::Create("world")->AddComponent<ui::Canvas>();
    auto overlay = engine::SceneObject::Create("overlay")->AddComponent<ui::Canvas>();
    withCanvases->worldCanvas = world;
    withCanvases->overlayCanvas = overlay;
    uiObject->SetActive(true);
    // Without canvases the callback only looks the camera manager up.
    auto* bare = engine::SceneObject::Create("bare")->AddComponent<UIMgr>().Get();
    engine::Engine::RunFrame();  // Start registers with the gate
    // Starting alone changes nothing; the camera is handed out by the gate callback, which runs
    // inside SetInited below.
    EXPECT_EQ(world->worldCamera, nullptr);
    Game::SetInited();
    EXPECT_EQ(world->worldCamera, cam);
    EXPECT_EQ(overlay->worldCamera, cam);
    EXPECT_NE(Game::GetMgrByName("CameraMgr"), nullptr);
    EXPECT_EQ(bare->screenCanvas.Get(), nullptr);
}

TEST_F(LuaHostMgrTest, PooledSoundsAndEffectsGoBackOnTheEngineClock) {
    engine::ObjectHandle sparkTemplate = engine::SceneObject::Create("Spark");
    sparkTemplate->AddComponent<render::ParticleSystem>();
    PoolMgr* pools = OpenPools({{"Spark", sparkTemplate.Get()}});
    engine::ObjectHandle soundTemplate = engine::SceneObject::Create("sound");
    auto source = soundTemplate->AddComponent<audio::AudioSource>();

    engine::ObjectHandle sfxObject = engine::SceneObject::Create("sfx");
    sfxObject->SetParent(game->OwnerHandle());
    sfxObject->SetActive(false);
    auto* sfx = sfxObject->AddComponent<UI::TamskSfxMgr>().Get();
    sfx->prefab = source;
    // 44100 samples at 44100 Hz make one second, about 0.83 s at pitch 1.2. That is longer than
    // the 0.5 s asked for below, so the sound's return is due to the requested time and not to the
    // clip ending.
    sfx->dict["hit"] = audio::AudioClip::Create("hit", 44100, 1, 44100);
    sfxObject->SetActive(true);
    auto* vfx = Under<TamskVfxMgr>("vfx");
    // Lets the managers run Start and register with the gate; SetInited then warms the sound pool.
    engine::Engine::RunFrame();
    // Before the pool is warmed: null, quietly.
    EXPECT_EQ(sfx->PlaySfx("hit"), nullptr);
    EXPECT_EQ(sfx->PlaySfx(""), nullptr);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    Game::SetInited();
    ASSERT_TRUE(sfx->isInited);
    EXPECT_EQ(sfx->PlaySfx("miss"), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Sound not found: miss"));

    audio::AudioSource* once = sfx->PlaySfxForAWhile("hit", 0.5f, 1.2f);
    ASSERT_NE(once, nullptr);
    EXPECT_EQ(once->Owner().Name(), "as:hit");
    EXPECT_FLOAT_EQ(once->Pitch(), 1.2f);
    EXPECT_FALSE(once->Loop());
    audio::AudioSource* looping = sfx->PlaySfx("hit");
    ASSERT_NE(looping, nullptr);
    EXPECT_TRUE(looping->Loop());
    // at() throws if the name is absent, so this also checks that warming registered the pool with
    // the pool manager under kPoolName.
    auto& soundPool = *pools->prefabLookup.at(UI::TamskSfxMgr::kPoolName);
    EXPECT_EQ(soundPool.CountUsedItems(), 2);

    render::ParticleSystem* spark = vfx->PlayVfxForAWhile("Spark", 0.25f, {1, 0, 0});
    ASSERT_NE(spark, nullptr);
    EXPECT_TRUE(spark->IsPlaying());
    // No rotation was passed, and the effect comes out unrotated.
    EXPECT_EQ(spark->Owner().GetTransform().Rotation(), engine::Quaternion::Identity());
    auto& sparkPool = *pools->prefabLookup.at("Spark");
    EXPECT_EQ(sparkPool.CountUsedItems(), 1);

    // 20 frames are about 0.33 s: past the effect's 0.25 s but short of the sound's 0.5 s, so only
    // the effect has gone back.
    engine::Engine::RunFrames(20);  // a third of a second
    EXPECT_EQ(sparkPool.CountUsedItems(), 0);
    EXPECT_EQ(soundPool.CountUsedItems(), 2);
    // 35 frames in all, about 0.58 s, which is past the 0.5 s of the one-off sound.
    engine::Engine::RunFrames(15);
    EXPECT_EQ(soundPool.CountUsedItems(), 1);  // the looping one stays until handed back
    sfx->BackSfx(looping);
    EXPECT_EQ(soundPool.CountUsedItems(), 0);

    // No pool of that name: nothing played; a scale on the missing effect is an error.
    EXPECT_EQ(vfx->PlayVfxForAWhile("Nope", 1, {}), nullptr);
    // The nullopt skips the rotation so that a scale can be given. The scale is applied to the
    // effect without asking whether one was obtained, hence the exception where the call above
    // returned null.
    EXPECT_THROW(vfx->PlayVfxForAWhile("Nope", 1, {}, std::nullopt, engine::Vector3{2, 2, 2}),
                 engine::MissingObjectError);
}

TEST_F(LuaHostMgrTest, VibrationOnlyLooksTheFrameRateManagerUp) {
    auto* fps = Under<TamskG::FpsMgr>("fps");
    auto* vib = Under<VibrationMgr>("vibration");
    // While switched off, a call returns before the lookup, so _fpsMgr stays null; the first call
    // made while on fills it.
    vib->isOn = false;
    vib->PlayPreset(HapticType::Success);
    EXPECT_EQ(vib->_fpsMgr.Get(), nullptr);
    vib->isOn = true;
    vib->PlayEmphasis(1, 1);
    EXPECT_EQ(vib->_fpsMgr.Get(), fps);
    EXPECT_EQ(static_cast<int>(HapticType::None), -1);
}

}  // namespace
