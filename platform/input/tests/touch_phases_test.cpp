// Touch phases, mouse simulation, primary pointer and finger events as the driver scripts them.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/testing/engine_fixture.h"
#include "input/finger_events.h"
#include "input/input.h"
#include "input/testing/input_driver.h"

namespace {

using engine::Vector2;
using input::Input;
using input::TouchPhase;

class InputTouchTest : public ::testing::Test {
protected:
    engine::testing::EngineFixture fixture;
    // Declared after fixture, so it is destroyed first and its cleanup runs before the engine
    // fixture's.
    input::testing::InputDriver driver;

    // Phase of the touch with this finger id, or "none".
    std::string PhaseOf(int finger) {
        // Indexed by the phase's numeric value, so the names must stay in the order of the
        // TouchPhase enumerators.
        static const char* names[] = {"began", "moved", "stationary", "ended", "canceled"};
        for (const auto& t : Input::Touches())
            if (t.fingerId == finger) return names[int(t.phase)];
        return "none";
    }
};

TEST_F(InputTouchTest, PhasesFollowTheScript) {
    struct Step {
        std::function<void()> act;
        std::string expected;
    };
    // Each step scripts its input and then runs exactly one frame, so an empty action shows what a
    // frame without reports does: a held finger turns stationary and an ended one disappears. The
    // second press reuses id 3 to show that the id is free again.
    std::vector<Step> steps = {
        {[&] {
             driver.Press(3, {10, 10});
         },
         "began"},
        {[] {}, "stationary"},
        {[&] {
             driver.Move(3, {12, 15});
         },
         "moved"},
        {[&] {
             driver.Move(3, {12, 15});
         },
         "stationary"},  // same place: no move
        {[&] { driver.Release(3); }, "ended"},
        {[] {}, "none"},
        {[&] {
             driver.Press(3, {0, 0});
         },
         "began"},
        {[&] { driver.Cancel(3); }, "canceled"},
        {[] {}, "none"},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[i].act();
        engine::Engine::RunFrame();
        EXPECT_EQ(PhaseOf(3), steps[i].expected) << "step " << i;
    }
}

TEST_F(InputTouchTest, MoveCarriesDeltaAndPressAndReleaseInOneFrameAreNotLost) {
    driver.Press(0, {10, 10});
    engine::Engine::RunFrame();
    driver.Move(0, {14, 11});
    driver.Move(0, {20, 13});
    engine::Engine::RunFrame();
    // The two moves add up: (4, 1) from (10, 10) to (14, 11), then (6, 2) to (20, 13), giving (10,
    // 3).
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vector2{10, 3}));
    EXPECT_EQ(Input::GetTouch(0).position, (Vector2{20, 13}));
    driver.Release(0);
    engine::Engine::RunFrame();

    // Finger 0 showed Ended in the frame before, so the next sample erases it and finger 1 is the
    // only touch left. The tap then needs three frames: began, ended, gone.
    driver.Tap(1, {5, 5});
    engine::Engine::RunFrame();
    EXPECT_EQ(PhaseOf(1), "began");
    engine::Engine::RunFrame();
    EXPECT_EQ(PhaseOf(1), "ended");
    engine::Engine::RunFrame();
    EXPECT_EQ(Input::TouchCount(), 0);
    EXPECT_THROW(Input::GetTouch(0), std::out_of_range);
}

TEST_F(InputTouchTest, TwoFingersAreOrderedByIdAndTheFirstDrivesTheMouse) {
    // Pressed in descending id order on purpose, so that finger 1 at index 0 proves sorting by id
    // rather than by arrival.
    driver.Press(2, {50, 60});
    driver.Press(1, {10, 20});
    engine::Engine::RunFrame();
    ASSERT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::MousePosition(), (engine::Vector3{10, 20, 0}));
    auto p = Input::PrimaryPointer();
    EXPECT_TRUE(p.pressedThisFrame);
    EXPECT_EQ(p.position, (Vector2{10, 20}));
    // With no new reports the touch is stationary, so button 0 stays held but its down edge is
    // gone.
    engine::Engine::RunFrame();
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    driver.Release(1);
    driver.Release(2);
    engine::Engine::RunFrame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_TRUE(Input::PrimaryPointer().releasedThisFrame);

    Input::SetSimulateMouseWithTouches(false);
    // The released fingers are erased in this sample, leaving finger 4 as the first touch. With
    // simulation off, button 0 follows the device alone, which never reported it down.
    driver.Press(4, {1, 1});
    engine::Engine::RunFrame();
    EXPECT_FALSE(Input::GetMouseButton(0));
}

TEST_F(InputTouchTest, MouseButtonsAndPointerWithoutTouches) {
    driver.MouseMove({100, 200});
    driver.MouseDown(1);
    engine::Engine::RunFrame();
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_FALSE(Input::GetMouseButton(0));
    // A button number outside 0 to 2 reads as not pressed instead of throwing.
    EXPECT_FALSE(Input::GetMouseButton(7));
    driver.MouseDown(0);
    driver.MouseMove({110, 205});
    engine::Engine::RunFrame();
    auto p = Input::PrimaryPointer();
    EXPECT_TRUE(p.pressedThisFrame);
    // No touch is down, so the pointer follows the mouse: (110, 205) minus the previous frame's
    // (100, 200) is (10, 5).
    EXPECT_EQ(p.delta, (Vector2{10, 5}));
    driver.MouseUp(0);
    driver.MouseUp(1);
    engine::Engine::RunFrame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_TRUE(Input::GetMouseButtonUp(1));
}

TEST_F(InputTouchTest, FingerEventsFireForEveryTouchBeforeUpdate) {
    std::vector<std::string> log;
    input::FingerEvents::OnFingerDown().AddListener(
        [&](const input::Finger& f) { log.push_back("down " + std::to_string(f.index)); });
    input::FingerEvents::OnFingerUp().AddListener([&](const input::Finger& f) {
        log.push_back("up " + std::to_string(int(f.ScreenDelta().x)));
    });
    input::FingerEvents::OnFingerCancel().AddListener(
        [&](const input::Finger& f) { log.push_back("cancel " + std::to_string(f.index)); });
    int updates = 0;
    input::FingerEvents::OnFingerUpdate().AddListener([&](const input::Finger&) { ++updates; });
    // The listeners must be added before these frames run, since events are raised inside RunFrame
    // and not replayed.
    driver.Press(7, {0, 0});
    engine::Engine::RunFrame();
    driver.Move(7, {4, 0});
    engine::Engine::RunFrame();
    driver.Release(7);
    driver.Press(8, {1, 1});
    engine::Engine::RunFrame();
    driver.Cancel(8);
    engine::Engine::RunFrame();
    // Finger 7 moved by 4 a frame earlier, but its last position caught up before the release,
    // hence "up 0". Its up precedes "down 8" in the shared frame because events go in finger id
    // order.
    EXPECT_EQ(log, (std::vector<std::string>{"down 7", "up 0", "down 8", "cancel 8"}));
    // Finger 7 counts three times, for began, moved and ended; finger 8 counts once for began, and
    // its canceled frame adds nothing.
    EXPECT_EQ(updates, 4);
}

}  // namespace
