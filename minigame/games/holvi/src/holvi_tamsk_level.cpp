// Level: building the part stack, the part views and the hole-in routine.
#include "holvi/holvi_tamsk_level.h"

#include <string>

#include "engine/log.h"
#include "engine/scene.h"
#include "engine/scene_object.h"
#include "engine/transform.h"
#include "feedback/feedback_player.h"
#include "holvi/camera_mgr.h"
#include "holvi/config_mgr.h"
#include "holvi/holvi_level_ball.h"
#include "holvi/holvi_level_mgr.h"
#include "holvi/holvi_sfx_mgr.h"
#include "holvi/holvi_vfx_mgr.h"
#include "holvi/progress_mgr.h"
#include "holvi/ui_mgr.h"
#include "physics3d/rigidbody.h"

namespace CasualGame::Holvi {

using engine::Vector3;
using EState = HolviTamskLevelPart::EState;

namespace {

// Hue offset of the ground emission, the same for every level.
constexpr float kEmissionHueOffset = -0.15f;

Vector3 WorldPoint(const HolviTamskLevelPart& part, Vector3 local) {
    return part.GetTransform().TransformPoint(local);
}

void PlayFeedbacks(engine::SceneObject& object) {
    if (auto player = object.GetComponent<feedback::FeedbackPlayer>()) player->PlayFeedbacks();
}

}  // namespace

// Null is a normal answer: partIndex is -1 at the start of Init, and an empty level has no valid
// index. Callers have to test the result.
HolviTamskLevelPart* HolviTamskLevel::curPart() const {
    if (partIndex < 0 || partIndex >= int32_t(levelParts.size())) return nullptr;
    return levelParts[size_t(partIndex)].Get();
}

// Clones the templates named by the config, places them as a stack, then takes the ball from the
// first part. An id without a template is logged and skipped, so the level may hold fewer parts
// than the config lists.
void HolviTamskLevel::Gen() {
    height = ConfigMgr::Instance()->levelPartHeight;
    partIndex = 0;
    auto* mgr = HolviLevelMgr::Instance();
    for (int32_t id : levelConfig.fragmentIndex) {
        engine::Handle<HolviTamskLevelPart> found;
        if (mgr)
            if (auto it = mgr->levelParts.find(id); it != mgr->levelParts.end()) found = it->second;
        if (!found) {
            engine::Log::Error("未找到对应片段 : " + std::to_string(id));
            continue;
        }
        auto part = engine::Instantiate(found, OwnerHandle());
        part->Owner().SetActive(true);
        levelParts.push_back(part);
    }
    // Rebuilds the list from the active parts in the hierarchy. This has to precede the creation
    // of bgPart, which is a part too and would otherwise be counted as the last playable one.
    levelParts = Owner().GetComponentsInChildren<HolviTamskLevelPart>(false);

    if (mgr && mgr->bgPartPrefab) {
        bgPart = engine::Instantiate(mgr->bgPartPrefab, OwnerHandle());
        bgPart->Owner().SetActive(true);
        bgPart->level = engine::Handle<HolviTamskLevel>(this);
        bgPart->index = -1;
        bgPart->SetColor(EState::Next);
    }
    SyncPartsView(true);

    if (!levelParts.empty() && levelParts.front()->holviBall) {
        // The ball moves from the first part to the level so that it outlives that part's turn and
        // travels down the stack. Part Awake switched it off, hence the explicit activation.
        ball = levelParts.front()->holviBall;
        ball->Owner().SetParent(OwnerHandle());
        ball->Owner().SetActive(true);
    }
    for (auto& part : levelParts)
        if (part) part->SyncColor();

    // Mixes 30% opaque black into the ground colour: a channel of 0.5 becomes 0.35, an alpha of
    // 0.5 becomes 0.65 and an alpha of 1 stays 1. SyncPartsView ran before these values existed,
    // so parts pick them up at their next switch to Current.
    const engine::Color g = colorPair.groundColor;
    groundColor = {g.r * 0.7f, g.g * 0.7f, g.b * 0.7f, g.a + (1 - g.a) * 0.3f};
    groundEmissionColor = HolviColorMgr::ColorToEmission(groundColor, kEmissionHueOffset);
}

// Lines up the start of part with the end of above in x and z, and sets its pivot height units
// lower. The offset holds for a part standing at x and z 0: with its start at x 1 and the end
// above at x 5, it moves to x 4 and its start lands on 5.
void HolviTamskLevel::PlaceUnder(HolviTamskLevelPart& part,
                                 const HolviTamskLevelPart& above) const {
    const Vector3 e = WorldPoint(above, above.posEnd);
    const Vector3 s = WorldPoint(part, part.posStart);
    part.GetTransform().SetPosition(
        {e.x - s.x, above.GetTransform().Position().y - height, e.z - s.z});
}

// Brings index, sibling order and view state in line with partIndex. Positions below the first
// part are set only when called from Gen, so later calls do not shift the stack.
void HolviTamskLevel::SyncPartsView(bool fromGen) {
    for (size_t i = 0; i < levelParts.size(); ++i) {
        HolviTamskLevelPart* part = levelParts[i].Get();
        if (!part) continue;
        part->level = engine::Handle<HolviTamskLevel>(this);
        part->index = int32_t(i);
        part->Owner().SetAsLastSibling();
        if (i == 0)
            part->GetTransform().SetPosition(Vector3::Zero());
        else if (fromGen && levelParts[i - 1])
            PlaceUnder(*part, *levelParts[i - 1]);
        const int32_t n = int32_t(i);
        // With partIndex 1, part 0 is hidden, part 1 is current and part 2 onwards shows as next.
        part->SetState(n > partIndex    ? EState::Next
                       : n == partIndex ? EState::Current
                                        : EState::Hide);
    }
    if (!bgPart) return;
    if (!levelParts.empty() && partIndex == int32_t(levelParts.size()) - 1)
        bgPart->SetColor(EState::Next);
    bgPart->Owner().SetAsLastSibling();
    if (fromGen && !levelParts.empty() && levelParts.back())
        PlaceUnder(*bgPart, *levelParts.back());
}

// Starting from -1 lets NextPart step to 0, so the first part takes the same path as later ones.
engine::Task<void> HolviTamskLevel::Init() {
    co_await engine::NextFrame();
    partIndex = -1;
    NextPart();
}

engine::Task<void> HolviTamskLevel::InitLevel() {
    co_await engine::NextFrame();
}

void HolviTamskLevel::NextPart() {
    // The cast to a signed type matters for an empty level: size() - 1 would wrap to a huge value,
    // while here -1 < -1 is false and nothing advances. On the last part the index stays put, but
    // the camera still moves to it.
    if (partIndex < int32_t(levelParts.size()) - 1) {
        ++partIndex;
        SyncPartsView(false);
    }
    if (HolviTamskLevelPart* part = curPart())
        if (auto* camera = CameraMgr::Instance())
            camera->TranToLevel2(part->GetTransform().Position(), 0.5f);
}

void HolviTamskLevel::NextPartTransition() {
    StartRoutine(HoleInRoutine());
}

// partIndex stays on the finished part through the effects, the wait and the first camera move,
// and advances only afterwards. Code that runs in between, such as the trigger handlers, still
// sees the old part as current.
engine::Task<void> HolviTamskLevel::HoleInRoutine() {
    HolviTamskLevelPart* part = curPart();
    if (!part) co_return;
    // A handle is kept across the waits because the part may be destroyed while the routine is
    // suspended; it is tested again before each later use.
    const engine::Handle<HolviTamskLevelPart> current(part);
    const bool last = partIndex == int32_t(levelParts.size()) - 1;
    auto* camera = CameraMgr::Instance();

    if (current->holviGround) {
        auto& ground = current->holviGround->Owner();
        if (auto* vfx = HolviVfxMgr::Instance())
            vfx->PlayVfxForAWhile(last ? "MINI_xiaoqiu_jindong02" : "MINI_xiaoqiu_jindong01", 1,
                                  ground.GetTransform().Position() + Vector3{0, 0.68f, 0},
                                  engine::Quaternion::Identity());
        PlayFeedbacks(ground);
    }
    if (camera) camera->Shake(0.15f, 0.1f, 1);
    if (auto* sfx = UI::HolviSfxMgr::Instance()) sfx->PlaySfxForAWhile("ball_Holed", 2, 1);
    if (auto* ui = TamskG::TamskGame::GetMgr<UI::UIMgr>()) {
        auto* game = TamskG::TamskGame::Instance();
        const int32_t levelIndex = game ? game->levelIndex : 0;
        // The last two arguments count holes from the part index: with four parts, the first hole
        // passes 3 and 1.
        ui->ShowUI(levelIndex, levelIndex + 1, int32_t(levelParts.size()) - 1, partIndex + 1);
    }
    if (ball) PlayFeedbacks(ball->Owner());
    co_await engine::WaitSeconds(0.5);

    HolviTamskLevelPart* next = last ? nullptr : levelParts[size_t(partIndex) + 1].Get();
    if (ball) ball->CloseUI();
    if (next && ball) {
        // The next part is switched on ahead of the index change so that its children are active
        // when the ball is placed on it.
        next->SetState(EState::Current);
        ball->ResetBall();
        // Placed 0.2 above the start along the part's own up axis, so a tilted part still gets the
        // ball on its upper side.
        ball->GetTransform().SetPosition(WorldPoint(*next, next->posStart) +
                                         next->GetTransform().Up() * 0.2f);
        ball->SetState(0);
        ball->ResetLife();
    } else if (ball) {
        ball->Owner().SetActive(false);
    }
    if (next && camera && current) {
        auto move = camera->TranToEnd(WorldPoint(*current, current->posEnd), 0.7f);
        co_await move;
    }

    // The last hole ends the routine here without advancing, so partIndex stays valid and curPart
    // still returns the final part.
    if (last) {
        if (auto* progress = TamskG::TamskGame::GetMgr<ProgressMgr>()) progress->FireWinRun();
        co_return;
    }
    ++partIndex;
    if (HolviTamskLevelPart* now = curPart(); now && camera) {
        auto move = camera->TranToStart(WorldPoint(*now, now->posStart), 0.3f);
        co_await move;
    }

    // The finished part stays visible until the camera has reached the start of the next one.
    if (current) current->SetState(EState::Hide);
    if (HolviTamskLevelPart* now = curPart(); now && camera) {
        auto move = camera->TranToLevel(now->GetTransform().Position(), 0.95f);
        co_await move;
    }
    if (ball) ball->OpenUI();
    // Applies the new index to the whole stack, confirming the states set by hand above and
    // refreshing the background part.
    SyncPartsView(false);
}

}  // namespace CasualGame::Holvi
