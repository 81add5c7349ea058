// A bundle template holding 2D and 3D bodies, run for 10,000 frames with bodies lifted again and
// again: every step's contact calls come 2D first, then 3D, each world's as enters, stays, exits
// in (lower, higher) collider id order; each pair runs enter, a stay every step, exit.
#include <gtest/gtest.h>

#include <engine/receivers.h>
#include <engine/scene.h>
#include <engine/testing/engine_fixture.h>
#include <engine/time.h>

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "assets/asset.h"
#include "assets/bundle.h"
#include "assets/bundle_writer.h"
#include "physics2d/collider2d.h"
#include "physics2d/collision2d.h"
#include "physics2d/physics2d.h"
#include "physics2d/rigidbody2d.h"
#include "physics3d/collider.h"
#include "physics3d/collision.h"
#include "physics3d/physics.h"
#include "physics3d/rigidbody.h"

namespace {

using namespace engine;

// The declaration order matters: Call::operator< compares these values, so enters sort before
// stays and stays before exits.
enum Phase { kEnter, kStay, kExit };

struct Call {
    int64_t frame;
    int world;  // 0 for 2D, 1 for 3D: the order they come in
    Phase phase;
    int self, other;  // collider ids
    // The frame is left out of the key, so the order means something only between calls of one
    // frame. The ids go in as lower and higher, so both sides of a pair get the same key: self 3,
    // other 7 and self 7, other 3 both give (3, 7), and either side may be called first.
    bool operator<(const Call& o) const {
        auto key = [](const Call& c) {
            return std::make_tuple(c.world, c.phase, std::min(c.self, c.other),
                                   std::max(c.self, c.other));
        };
        return key(*this) < key(o);
    }
};

// One list shared by the recorders of both worlds, which makes the order between 2D and 3D calls
// visible. It lives as long as the process, so the fixture empties it before a test.
std::vector<Call>& Calls() {
    static std::vector<Call> calls;
    return calls;
}

class ContactRecorder : public Component,
                        public CollisionReceiver2D,
                        public TriggerReceiver2D,
                        public CollisionReceiver,
                        public TriggerReceiver {
public:
    void OnCollisionEnter2D(const Collision2D& c) override { Note2D(kEnter, c); }
    void OnCollisionStay2D(const Collision2D& c) override { Note2D(kStay, c); }
    void OnCollisionExit2D(const Collision2D& c) override { Note2D(kExit, c); }
    void OnTriggerEnter2D(Collider2D& o) override { Trigger2D(kEnter, o); }
    void OnTriggerStay2D(Collider2D& o) override { Trigger2D(kStay, o); }
    void OnTriggerExit2D(Collider2D& o) override { Trigger2D(kExit, o); }
    void OnCollisionEnter(const Collision& c) override { Note3D(kEnter, c); }
    void OnCollisionStay(const Collision& c) override { Note3D(kStay, c); }
    void OnCollisionExit(const Collision& c) override { Note3D(kExit, c); }
    void OnTriggerEnter(Collider& o) override { Trigger3D(kEnter, o); }
    void OnTriggerStay(Collider& o) override { Trigger3D(kStay, o); }
    void OnTriggerExit(Collider& o) override { Trigger3D(kExit, o); }

private:
    void Add(int world, Phase phase, int self, int other) {
        Calls().push_back({Time::FrameCount(), world, phase, self, other});
    }
    // The contact record names the receiving side's collider `otherCollider` and the one it
    // touched `collider`, hence the swapped look of the arguments.
    void Note2D(Phase p, const Collision2D& c) {
        Add(0, p, c.otherCollider->InstanceId(), c.collider->InstanceId());
    }
    // A trigger call carries just the other collider, so the receiver's own is looked up on its
    // object. This needs a recorder's object to hold a single collider, as in kArena.
    void Trigger2D(Phase p, Collider2D& o) {
        Add(0, p, GetComponent<Collider2D>()->InstanceId(), o.InstanceId());
    }
    void Note3D(Phase p, const Collision& c) {
        Add(1, p, c.otherCollider->InstanceId(), c.collider->InstanceId());
    }
    void Trigger3D(Phase p, Collider& o) {
        Add(1, p, GetComponent<Collider>()->InstanceId(), o.InstanceId());
    }
};

// Every `period` frames puts its object back up at `height`, at rest.
class Lifter : public Component {
public:
    // In frames, and a divisor in Update, so it must not be 0.
    int period = 100;
    float height = 3;
    void Update() override {
        if (Time::FrameCount() % period != 0) return;
        Vector3 p = GetTransform().Position();
        GetTransform().SetPosition({p.x, height, p.z});
        // Either lookup may come back empty, since a lifted object has a body of one world.
        // Without the reset the ball would keep its earlier speed and the fall would not start
        // from rest.
        if (auto rb = GetComponent<Rigidbody2D>()) rb->SetVelocity({0, 0});
        if (auto rb = GetComponent<Rigidbody>()) rb->SetVelocity({0, 0, 0});
    }
};

// Floor tops are at -0.5 + 0.5 = 0, so a ball of radius 0.5 rests at 0.5. The zones span y 1.25 to
// 1.75 and x -3 to -1: the balls at x = -2 fall through them and come to rest below, their tops at
// 1.0, while those at x = 2 pass beside. ball2d_b has no recorder, so its contacts are noted from
// the floor's side alone.
constexpr const char* kArena = R"({"objects":[{"id":"arena","name":"Arena","children":[
  {"name":"floor2d","position":[0,-0.5,0],"components":[
     {"type":"BoxCollider2D","fields":{"size":[20,1]}},{"type":"Test.ContactRecorder"}]},
  {"name":"zone2d","position":[-2,1.5,0],"components":[
     {"type":"BoxCollider2D","fields":{"size":[2,0.5],"isTrigger":true}},
     {"type":"Test.ContactRecorder"}]},
  {"name":"ball2d_a","position":[-2,3,0],"components":[
     {"type":"Rigidbody2D"},{"type":"CircleCollider2D","fields":{"radius":0.5}},
     {"type":"Test.ContactRecorder"},{"type":"Test.Lifter","fields":{"period":300}}]},
  {"name":"ball2d_b","position":[2,2,0],"components":[
     {"type":"Rigidbody2D"},{"type":"CircleCollider2D","fields":{"radius":0.5}},
     {"type":"Test.Lifter","fields":{"period":170,"height":2}}]},
  {"name":"floor3d","position":[0,-0.5,0],"components":[
     {"type":"BoxCollider","fields":{"size":[20,1,20]}},{"type":"Test.ContactRecorder"}]},
  {"name":"zone3d","position":[-2,1.5,0],"components":[
     {"type":"BoxCollider","fields":{"size":[2,0.5,2],"isTrigger":true}},
     {"type":"Test.ContactRecorder"}]},
  {"name":"ball3d_a","position":[-2,3,0],"components":[
     {"type":"Rigidbody"},{"type":"SphereCollider","fields":{"radius":0.5}},
     {"type":"Test.ContactRecorder"},{"type":"Test.Lifter","fields":{"period":230}}]},
  {"name":"ball3d_b","position":[2,2.5,0],"components":[
     {"type":"Rigidbody"},{"type":"SphereCollider","fields":{"radius":0.5}},
     {"type":"Test.ContactRecorder"},{"type":"Test.Lifter","fields":{"period":410}}]}
]}]})";

class MixedTemplate : public ::testing::Test {
protected:
    MixedTemplate() : fx(0.02, [](EngineOptions& o) { o.fixed_delta_time = 0.02; }) {
        RegisterPhysics2DTypes();
        RegisterPhysics3DTypes();
        // The static's initializer runs once per process, so the types are registered a single
        // time however many fixtures are made.
        static bool registered = [] {
            TypeRegistry::Register<ContactRecorder>("Test.ContactRecorder");
            TypeRegistry::Register<Lifter>("Test.Lifter")
                .Field("period", &Lifter::period)
                .Field("height", &Lifter::height);
            return true;
        }();
        (void)registered;
        Calls().clear();
    }
    ~MixedTemplate() override { assets::Bundle::UnloadAll(false); }
    engine::testing::EngineFixture fx;
};

TEST_F(MixedTemplate, BodiesOfBothWorldsKeepTheContactOrderOverTenThousandFrames) {
    assets::BundleWriter w;
    std::string json = kArena;
    w.Add("Assets/Templates/Arena.template", assets::AssetKind::Template,
          std::vector<uint8_t>(json.begin(), json.end()));
    auto bundle = assets::Bundle::LoadFromMemory(w.Finish(), "arena.ab");
    auto tmpl = bundle->LoadAsset<assets::ObjectTemplate>("Assets/Templates/Arena.template");
    ASSERT_TRUE(tmpl);
    ObjectHandle arena = tmpl->Instantiate();
    ASSERT_TRUE(arena);
    Engine::RunFrames(10000);

    const auto& calls = Calls();
    ASSERT_FALSE(calls.empty());
    // Calls of one frame (one fixed step each) are sorted by world, phase and pair.
    for (size_t i = 1; i < calls.size(); ++i) {
        if (calls[i].frame != calls[i - 1].frame) {
            ASSERT_GT(calls[i].frame, calls[i - 1].frame);
            continue;
        }
        // Asking for not-less instead of greater lets equal keys through, as the two sides of one
        // pair have.
        ASSERT_FALSE(calls[i] < calls[i - 1])
            << "out of order at call " << i << ", frame " << calls[i].frame;
    }
    // Per receiving side: enter, then a stay on every following step, then exit.
    struct Side {
        bool touching = false;
        int64_t last = 0;
        int enters = 0;
    };
    // Keyed by world, receiver and other, so a pair with recorders on both objects is followed as
    // two sides, each with its own sequence.
    std::map<std::tuple<int, int, int>, Side> sides;
    for (const Call& c : calls) {
        Side& s = sides[{c.world, c.self, c.other}];
        switch (c.phase) {
            case kEnter:
                ASSERT_FALSE(s.touching) << "enter while touching, frame " << c.frame;
                s.touching = true;
                ++s.enters;
                break;
            case kStay:
                ASSERT_TRUE(s.touching) << "stay without enter, frame " << c.frame;
                // `last` is the frame of this side's previous call, so a stay in the same step as
                // the enter fails just as a skipped one does: after an enter in frame 40 the first
                // stay must come in 41.
                ASSERT_EQ(c.frame, s.last + 1) << "a step without its stay";
                break;
            case kExit:
                ASSERT_TRUE(s.touching) << "exit without enter, frame " << c.frame;
                s.touching = false;
                break;
        }
        s.last = c.frame;
    }
    auto collider_of = [&](const char* name, int world) {
        ObjectHandle o = arena->FindChild(name);
        return world == 0 ? o->GetComponent<Collider2D>()->InstanceId()
                          : o->GetComponent<Collider>()->InstanceId();
    };
    // Each lift ends in a fresh landing, and the lifted balls pass their zones each time.
    struct Expect {
        // `ball` is the receiving side, which is the floor in the row of ball2d_b. `period` is
        // that of the lifted ball, whichever side it is on.
        const char* ball;
        const char* other;
        int world, period;
    } expects[] = {{"ball2d_a", "floor2d", 0, 300}, {"ball2d_a", "zone2d", 0, 300},
                   {"ball3d_a", "floor3d", 1, 230}, {"ball3d_a", "zone3d", 1, 230},
                   {"ball3d_b", "floor3d", 1, 410}, {"floor2d", "ball2d_b", 0, 170}};
    for (const Expect& e : expects) {
        const Side& s =
            sides[{e.world, collider_of(e.ball, e.world), collider_of(e.other, e.world)}];
        // One landing per lift, plus at most one for the first fall: with period 300 that is 33 or
        // 34 enters, with 410 it is 24 or 25.
        EXPECT_GE(s.enters, 10000 / e.period) << e.ball << " with " << e.other;
        EXPECT_LE(s.enters, 10000 / e.period + 1) << e.ball << " with " << e.other;
    }
    // The lift nearest the end is ball2d_a's in frame 9900. A fall of 2.5 takes about 0.71 s, some
    // 36 frames, so the balls have had time to settle by frame 10000.
    for (const char* name : {"ball2d_a", "ball2d_b", "ball3d_a", "ball3d_b"})
        EXPECT_NEAR(arena->FindChild(name)->GetTransform().Position().y, 0.5f, 0.05f) << name;
}

}  // namespace
