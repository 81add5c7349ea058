// Colour pairs by level index (random state kept), emission colours, angle helpers, the
// component get-or-add / get-and-destroy helpers, and the service managers: pointer hub, pooled
// effects and sounds, haptics gate.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <stdexcept>

#include "audio/audio_source.h"
#include "engine/application.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/time.h"
#include "engine/transform.h"
#include "holvi/holvi_color_mgr.h"
#include "holvi/holvi_extension.h"
#include "holvi/holvi_input_mgr.h"
#include "holvi/holvi_sfx_mgr.h"
#include "holvi/holvi_vfx_mgr.h"
#include "holvi/vibration_mgr.h"
#include "render/mesh.h"
#include "render/particle_system.h"
#include "render/render_types.h"
#include "render/renderer.h"

namespace {

using CasualGame::Holvi::HolviColorMgr;
using CasualGame::Holvi::HolviColorPair;
using CasualGame::Holvi::HolviExtension;

namespace TamskG = CasualGame::Holvi::TamskG;

// Shared set-up for the service tests. The root is built only on request, because the haptics test
// first needs a world without one.
class HolviServices : public ::testing::Test {
protected:
    // A root with the pool manager (and the gate still closed).
    TamskG::TamskGame& Root() {
        // Builds the root once and returns the same one afterwards. The pool manager gets its own
        // parent object, so a test can tell that an instance has gone back by finding it under the
        // shelf.
        if (!root) {
            auto o = engine::SceneObject::Create("Root");
            root = o->AddComponent<TamskG::TamskGame>().Get();
            root->SetAsInstance();
            auto* pools = TamskG::TamskGame::AddMgr<TamskG::TamskPoolMgr>();
            shelf = engine::SceneObject::Create("shelf");
            pools->poolDefaultParent = shelf;
        }
        return *root;
    }
    // Advances by a duration counted from the current game time, so calls can follow one another
    // without tracking absolute times.
    static void RunFor(double seconds) {
        const double end = engine::Time::GameTime() + seconds;
        while (engine::Time::GameTime() < end - 1e-6) engine::Engine::RunFrame();
    }

    // Declared first, so the engine exists before the other members and is torn down after the
    // handle below has gone.
    engine::testing::EngineFixture fixture{0.02};
    // Not owned here: the component belongs to the scene object created in Root().
    TamskG::TamskGame* root = nullptr;
    // Where returned instances go.
    engine::ObjectHandle shelf;
};

TEST_F(HolviServices, ColorPairByLevelIndex) {
    auto mgr = engine::SceneObject::Create("HolviColorMgr")->AddComponent<HolviColorMgr>();
    // With an empty table both the direct lookup and the random draw have nothing to give, and
    // both must throw.
    EXPECT_THROW(mgr->GetColorPair(1), std::out_of_range);
    EXPECT_THROW(mgr->GetColorPair(0), std::out_of_range);
    for (int i = 0; i < 12; ++i)
        mgr->colorPairs.push_back({engine::Color(float(i) / 12, 0, 0), {}, {}, {}});
    // Entry i was stored with red i/12, so multiplying by 12 and rounding gives back the entry's
    // position in the table.
    auto id = [&](int index) {
        return int(std::lround(mgr->GetColorPair(index).groundColor.r * 12));
    };

    // Index i picks entry i directly for 1 to 11. Entry 0 is not reached this way, since index 0
    // means a random draw.
    for (int i = 1; i < 12; ++i) EXPECT_EQ(id(i), i);

    // Beyond the table: fixed per index, and the shared random sequence is untouched.
    engine::Random::InitState(5);
    // Takes the first number that seed 5 yields, as the reference for the check below.
    const uint32_t expectedNext = [] {
        engine::Random::InitState(5);
        return engine::Random::NextUInt();
    }();
    // The reference draw used up one number, so the sequence is rewound before the lookups.
    engine::Random::InitState(5);
    // 12 is the first index past the 12 entries (0 to 11).
    const int first = id(12), again = id(12);
    EXPECT_EQ(first, again);
    EXPECT_EQ(id(40), id(40));
    // Still the first number of the seed: the lookups for 12 and 40 either drew nothing from the
    // shared sequence or restored it.
    EXPECT_EQ(engine::Random::NextUInt(), expectedNext);

    // 0 and below draw from the shared state.
    std::set<int> seen;
    // Alternates 0 and -1 over 60 draws. More than three different entries is a loose bound that a
    // fixed choice would fail, and the seed set above keeps the outcome repeatable.
    for (int i = 0; i < 60; ++i) seen.insert(id(i % 2 == 0 ? 0 : -1));
    EXPECT_GT(seen.size(), 3u);
}

TEST_F(HolviServices, ColorToEmission) {
    struct Case {
        engine::Color in;
        float hueOffset;
        engine::Color out;
    };
    // The expected colours have saturation 1/3 and value 1/3, so the strongest channel is 1/3 and
    // the weakest 1/3 * (1 - 1/3) = 2/9. Only the hue comes from the input: red plus 1/3 of a turn
    // is green, and blue at 2/3 plus 0.5 wraps past 1 to 1/6, yellow.
    for (Case c : {Case{{1, 0, 0, 1}, 0, {1 / 3.f, 2 / 9.f, 2 / 9.f, 1}},
                   Case{{1, 0, 0, 0.5f}, 1 / 3.f, {2 / 9.f, 1 / 3.f, 2 / 9.f, 1}},
                   Case{{0, 0, 1, 1}, 0.5f, {1 / 3.f, 1 / 3.f, 2 / 9.f, 1}}}) {
        engine::Color got = HolviColorMgr::ColorToEmission(c.in, c.hueOffset);
        EXPECT_NEAR(got.r, c.out.r, 1e-3f);
        EXPECT_NEAR(got.g, c.out.g, 1e-3f);
        EXPECT_NEAR(got.b, c.out.b, 1e-3f);
        // Alpha comes out as 1 even for the input with alpha 0.5.
        EXPECT_FLOAT_EQ(got.a, 1);
    }
}

TEST_F(HolviServices, AngleHelpers) {
    constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
    // Results lie within one turn from 0: negative angles wrap upwards, and -720 shows that
    // several turns are removed, not just one.
    for (auto [in, out] : {std::pair{-30.f, 330.f}, {370.f, 10.f}, {0.f, 0.f}, {-720.f, 0.f}})
        EXPECT_NEAR(HolviExtension::AngleNormalize(in), out, 1e-4f) << in;
    // Despite its name this helper works in radians, with a full turn of 2 pi.
    EXPECT_NEAR(HolviExtension::DegreeNormalize(-1), kTwoPi - 1, 1e-5f);
    EXPECT_NEAR(HolviExtension::DegreeNormalize(kTwoPi + 0.5f), 0.5f, 1e-5f);
}

TEST_F(HolviServices, GetOrAddAndGetAndDestroyComponents) {
    auto object = engine::SceneObject::Create("wall");
    auto added = HolviExtension::GetOrAddComponent<render::MeshFilter>(*object);
    ASSERT_TRUE(added);
    // Called on a component instead of its object, the helper still looks on the owning object and
    // returns the one already there, so the count below stays at 1.
    EXPECT_EQ(HolviExtension::GetOrAddComponent<render::MeshFilter>(*added), added);
    EXPECT_EQ(object->ComponentCount(), 1u);

    // The result tells whether there was a component to destroy; a missing one is reported as
    // false and is no error.
    EXPECT_FALSE(HolviExtension::GetAndDestroComponent<render::MeshRenderer>(*object));
    EXPECT_TRUE(HolviExtension::GetAndDestroComponent<render::MeshFilter>(*object));
    // The lookup comes a frame later, so the test does not depend on the component vanishing at
    // the moment of the call.
    engine::Engine::RunFrame();
    EXPECT_FALSE(object->GetComponent<render::MeshFilter>());
}

TEST_F(HolviServices, PointerHubKeepsTheEventDataUntilReleaseListenersRan) {
    // Width and height differ so that the two axes of the drag scaling cannot be mixed up
    // unnoticed.
    engine::Application::SetScreenSize(1000, 2000);
    auto hub =
        engine::SceneObject::Create("Input")->AddComponent<CasualGame::Holvi::HolviInputMgr>();
    std::vector<std::string> seen;
    hub->onPointerDown.AddListener(
        [&] { seen.push_back("down " + std::to_string(int(hub->ped->position.x))); });
    // Writes "none" if the event data were already cleared, which would show that the hub dropped
    // it before telling its listeners.
    hub->onPointerUp.AddListener([&] {
        seen.push_back(std::string("up ") +
                       (hub->ped ? std::to_string(int(hub->ped->position.x)) : "none"));
    });
    hub->onDrag.AddListener([&](engine::Vector2 d) {
        seen.push_back("drag " + std::to_string(d.x) + " " + std::to_string(d.y) + " at " +
                       std::to_string(int(hub->ped->position.x)));
    });

    ui::PointerEventData e;
    e.position = {10, 10};
    hub->OnPointerDown(e);
    e.position = {110, 410};
    // The hub reports drags as fractions of the screen: 100/1000 = 0.1 and 400/2000 = 0.2.
    e.delta = {100, 400};
    // Beginning a drag calls none of the three listeners; only OnDrag adds an entry.
    hub->OnBeginDrag(e);
    hub->OnDrag(e);
    EXPECT_EQ(hub->ped->position.x, 110);
    hub->OnPointerUp(e);
    EXPECT_FALSE(hub->ped);
    // The end of the drag arrives after the release and must not bring the event data back.
    hub->OnEndDrag(e);
    EXPECT_FALSE(hub->ped);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"down 10", "drag 0.100000 0.200000 at 110", "up 110"}));
    // The screen size belongs to the application, not to the hub, so a usual portrait size is set
    // for whatever runs next.
    engine::Application::SetScreenSize(1080, 1920);
}

TEST_F(HolviServices, EffectsComeFromTheirPoolAndGoBack) {
    render::RegisterTypes();
    // Called for its effect: the pool manager must exist before WarmPool below can fill a pool.
    Root();
    auto vfx = engine::SceneObject::Create("Vfx")->AddComponent<CasualGame::Holvi::HolviVfxMgr>();
    auto prefab = engine::SceneObject::Create("spark");
    // With play-on-awake off, a playing system proves that the manager started it.
    prefab->AddComponent<render::ParticleSystem>()->main.playOnAwake = false;
    prefab->SetActive(false);
    TamskG::TamskGame::WarmPool("spark", prefab, 2);

    auto particles = vfx->PlayVfxForAWhile("spark", 1, {1, 2, 3}, engine::Quaternion::Identity(),
                                           engine::Vector3{2, 2, 2});
    ASSERT_TRUE(particles);
    auto& o = particles->Owner();
    EXPECT_TRUE(particles->IsPlaying());
    EXPECT_TRUE(o.ActiveSelf());
    // While it plays, the instance hangs under the manager; the change of parent to the shelf
    // later marks its return.
    EXPECT_EQ(o.Parent().Get(), &vfx->Owner());
    EXPECT_TRUE(
        engine::Approximately(o.GetTransform().Position(), engine::Vector3{1, 2, 3}, 1e-4f));
    EXPECT_TRUE(
        engine::Approximately(o.GetTransform().LocalScale(), engine::Vector3{2, 2, 2}, 1e-4f));
    // Runs just past the 1 s lifetime, so the timed return has happened.
    RunFor(1.1);
    EXPECT_EQ(o.Parent(), shelf);

    // A name without a pool gives none; its return routine finds nothing to return.
    engine::LogCapture log;
    EXPECT_FALSE(vfx->PlayVfxForAWhile("missing", 0.1f, {}, engine::Quaternion::Identity()));
    RunFor(0.2);
}

TEST_F(HolviServices, SoundsWaitForTheWarmPoolAndNeverFailOnTheVolume) {
    audio::AudioSource::RegisterType();
    Root();
    auto prefab = engine::SceneObject::Create("source");
    auto source = prefab->AddComponent<audio::AudioSource>();
    prefab->SetActive(false);
    auto sfxObject = engine::SceneObject::Create("Sfx");
    // Kept inactive until the template and the clips are in place, so that nothing in the manager
    // runs on half-filled fields.
    sfxObject->SetActive(false);
    auto sfx = sfxObject->AddComponent<CasualGame::Holvi::UI::HolviSfxMgr>();
    sfx->sourceTemplate = source;
    sfx->dict["ball_shoot"] = audio::AudioClip::Create("shoot", 8000, 1, 8000);
    sfxObject->SetActive(true);

    engine::LogCapture log;
    // While the gate is closed a known sound is refused quietly: no source comes back and nothing
    // is logged.
    EXPECT_FALSE(sfx->PlaySfxForAWhile("ball_shoot", 2, 1));
    EXPECT_EQ(log.Entries().size(), 0u);

    // Opening the gate must reach the manager within this call, since no frame runs before
    // isInited is checked.
    TamskG::TamskGame::SetInited();
    ASSERT_TRUE(sfx->isInited);
    // An empty name and an unknown one both give no source; the unknown one is named in an error.
    EXPECT_FALSE(sfx->PlaySfxForAWhile("", 2, 1));
    EXPECT_FALSE(sfx->PlaySfxForAWhile("nope", 2, 1));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Sound not found: nope"));

    // No host: the volume reads as 1, with one warning for any number of plays.
    auto a = sfx->PlaySfxForAWhile("ball_shoot", 2, 1.5f);
    auto b = sfx->PlaySfxForAWhile("ball_shoot", 2, 1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u);
    // The instance is renamed after the sound's key, not after the clip, which is called "shoot".
    EXPECT_EQ(a->Owner().Name(), "as:ball_shoot");
    EXPECT_TRUE(a->IsPlaying());
    EXPECT_FALSE(a->Loop());
    EXPECT_FLOAT_EQ(a->Pitch(), 1.5f);
    EXPECT_FLOAT_EQ(a->Volume(), 1);
    EXPECT_EQ(a->Owner().Parent().Get(), &sfx->Owner());
    // Runs past the 2 s asked for, after which the source goes back to its pool.
    RunFor(2.1);
    EXPECT_EQ(a->Owner().Parent(), shelf);

    // Without a duration the sound loops and stays out until it is handed back: after 3 s it still
    // sits under the manager.
    auto looped = sfx->PlaySfx("ball_shoot");
    ASSERT_TRUE(looped);
    EXPECT_TRUE(looped->Loop());
    RunFor(3);
    EXPECT_EQ(looped->Owner().Parent().Get(), &sfx->Owner());
    sfx->BackSfx(looped);
    // BackSfx takes effect at once; no frame is run in between.
    EXPECT_EQ(looped->Owner().Parent(), shelf);
}

TEST_F(HolviServices, HapticsGateOnSwitchAndFrameRate) {
    using CasualGame::Holvi::HapticType;
    auto vib = engine::SceneObject::Create("Vib")->AddComponent<CasualGame::Holvi::VibrationMgr>();
    // No root and no frame-rate manager: the switch alone decides.
    EXPECT_TRUE(vib->PlayPreset(HapticType::LightImpact));
    // The switch must stop all three kinds of haptics, not just the presets.
    vib->isOn = false;
    EXPECT_FALSE(vib->PlayPreset(HapticType::LightImpact));
    EXPECT_FALSE(vib->PlayEmphasis(1, 1));
    EXPECT_FALSE(vib->PlayConstant(1, 1, 1));
    vib->isOn = true;

    Root();
    // From here on a frame-rate manager exists and its value counts as well as the switch.
    auto* fps = TamskG::TamskGame::AddMgr<TamskG::FpsMgr>();
    struct Case {
        int fps;
        bool plays;
    };
    // The limit lies between 34 and 35, and 35 itself still plays.
    for (Case c : {Case{30, false}, Case{34, false}, Case{35, true}, Case{60, true}}) {
        // Written straight into the manager and read back without running a frame, so no measured
        // rate replaces it.
        fps->fps = c.fps;
        EXPECT_EQ(vib->PlayPreset(HapticType::Success), c.plays) << c.fps;
        EXPECT_EQ(vib->PlayEmphasis(1, 1), c.plays) << c.fps;
        EXPECT_EQ(vib->PlayConstant(1, 1, 0.1f), c.plays) << c.fps;
    }
}

}  // namespace
