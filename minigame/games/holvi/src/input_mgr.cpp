// Screen taps: mouse press or a first touch that began, turned into the start of play.
#include "holvi/input_mgr.h"

#include "holvi/progress_mgr.h"
#include "input/input.h"

namespace CasualGame::Holvi {

namespace {

render::Camera* MainCam() {
    auto* game = TamskG::TamskGame::Instance();
    return game ? game->mainCam() : nullptr;
}

}  // namespace

void InputMgr::Start() {
    // The callback holds a handle instead of a bare this, because it may run after this manager
    // has been destroyed.
    TamskG::TamskGame::RegisterOnAsyncInited([self = engine::Handle<InputMgr>(this)] {
        if (self) self->cam = MainCam();
    });
}

void InputMgr::Update() {
    // Retried each frame until a camera is found, so input doesn't depend on the callback from
    // Start having run.
    if (!cam) cam = MainCam();
    engine::Vector3 press;
    if (input::Input::GetMouseButtonDown(0)) {
        press = input::Input::MousePosition();
    } else if (input::Input::GetMouseButton(0) || input::Input::TouchCount() == 0) {
        // A mouse button that is merely held ends the frame here, before touches are looked at, so
        // one long press starts play once.
        return;
    } else if (input::Input::GetTouch(0).phase == input::TouchPhase::Began) {
        const engine::Vector2 p = input::Input::GetTouch(0).position;
        press = {p.x, p.y, 0};
    } else {
        return;
    }
    ClickScreen(press);
}

void InputMgr::ClickScreen(engine::Vector3 screenPosition) {
    if (cam) cam->ScreenPointToRay(screenPosition);
    auto* progress = TamskG::TamskGame::GetMgr<ProgressMgr>();
    // Before the phase machine exists state() is nullopt, which compares unequal, so an early tap
    // does nothing.
    if (progress && progress->state() == std::optional<std::string>("gamePre"))
        progress->FireBeginRun();
}

}  // namespace CasualGame::Holvi
