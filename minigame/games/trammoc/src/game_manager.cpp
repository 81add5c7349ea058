// GameManager: the thief's turn, the grandma's wander, the box, the win and the loss.
#include "trammoc/game_manager.h"

#include <algorithm>

#include <engine/log.h>
#include <engine/random.h>
#include <engine/scene_object.h>
#include <engine/task.h>
#include <tween/sequence.h>
#include <tween/shortcuts.h>
#include <tween/tweens.h>
#include <tween/ui_shortcuts.h>
#include <ui/rect_layout.h>

#include "trammoc/music_manager.h"
#include "trammoc/statics.h"

namespace Trammoc {

using engine::Handle;

namespace {

// A point without edges, or with only dead handles, counts as blocked.
bool HasFreeNeighbour(const MovePoint& p) {
    for (const auto& n : p.connectPointList)
        if (n && n->isEnpty) return true;
    return false;
}

// A tween of the piece's anchored Y (its local Y without a rectangle), relative when asked.
tween::TweenPtr AnchoredY(engine::SceneObject& o, float value, float duration, bool relative) {
    tween::TweenPtr y;
    if (auto rect = o.GetComponent<ui::RectLayout>())
        y = tween::DOAnchorPosY(*rect, value, duration);
    else
        y = tween::DOLocalMoveY(o, value, duration);
    y->SetRelative(relative);
    return y;
}

// Runs over a copy, so an action may add or remove actions; one added meanwhile waits for the next
// call.
void Invoke(const std::vector<std::function<void()>>& actions) {
    for (const auto& a : std::vector<std::function<void()>>(actions))
        if (a) a();
}

// The action is taken by value so that it lives in the coroutine's frame until the wait is over; a
// reference could dangle by then.
engine::Task<void> After(double seconds, std::function<void()> action) {
    co_await engine::WaitSeconds(seconds);
    action();
}

}  // namespace

Handle<GameManager> GameManager::Instance() {
    return Statics().gameManager;
}

void GameManager::OnCreated() {
    Statics().gameManager = Handle<GameManager>(this);
}

// The checks on theif and its NowPoint let ThiefTurn dereference both without testing.
void GameManager::Update() {
    if (Statics().isGameOver || !isPlayerMove || !theif || !theif->NowPoint) return;
    ThiefTurn();
}

// Lets the thief's search pass through the grandma and the box. A point shared with the hiding
// thief stays occupied, as does the box's while intervalTime counts down.
void GameManager::FreeGrandmaAndBox() {
    if (grandma && grandma->NowPoint && !grandma->isTheifHide) grandma->NowPoint->isEnpty = true;
    if (box && box->NowPoint && !box->isTheifHide && box->intervalTime == 0)
        box->NowPoint->isEnpty = true;
}

void GameManager::OccupyGrandmaAndBox() {
    if (grandma && grandma->NowPoint) grandma->NowPoint->isEnpty = false;
    if (box && box->NowPoint) box->NowPoint->isEnpty = false;
}

// Stricter than FreeGrandmaAndBox: a piece's point is freed only if that piece has a free
// neighbour itself. The freeing outlasts the call, so OccupyGrandmaAndBox must follow before
// others move.
bool GameManager::IsTheifCanMove(MovePoint& point) {
    if (grandma && grandma->NowPoint && HasFreeNeighbour(*grandma->NowPoint) &&
        !grandma->isTheifHide)
        grandma->NowPoint->isEnpty = true;
    if (box && box->NowPoint && HasFreeNeighbour(*box->NowPoint) && !box->isTheifHide &&
        box->intervalTime == 0)
        box->NowPoint->isEnpty = true;
    return HasFreeNeighbour(point);
}

// A shorter way found later relabels a point and walks on from it again. Exits are labelled but
// not walked through. The start keeps step 0, which reads as unlabelled, so its being occupied is
// what keeps the search from coming back to it.
void GameManager::GetAllMovePoint(MovePoint& point) {
    if (point.pointType == E_PointType::Exit) return;
    FreeGrandmaAndBox();
    auto& list = point.canMovePointList;
    const Handle<MovePoint> self(&point);
    for (const auto& handle : point.connectPointList) {
        MovePoint* n = handle.Get();
        if (!n) continue;
        point.temp = point.step + 1;
        auto listed = std::find_if(list.begin(), list.end(), [&](const Handle<MovePoint>& h) {
            return SameHandle(h, handle);
        });
        // From step 2 the offer is 3: a neighbour at 5 is relabelled 3, one at 3 or less is
        // refused. Refusing equal steps also makes the recursion end.
        if (!n->isEnpty || (n->step != 0 && point.temp >= n->step)) {
            if (listed != list.end()) list.erase(listed);  // listed at most once
        } else {
            n->step = point.temp;
            n->frontPoint = self;
            if (listed == list.end()) list.push_back(handle);
        }
    }
    // Descends after all neighbours have their step, so a direct neighbour of the start has 1
    // before a detour can offer it 2.
    for (size_t i = 0; i < point.canMovePointList.size(); ++i)
        if (MovePoint* next = point.canMovePointList[i].Get()) GetAllMovePoint(*next);
}

void GameManager::ThiefTurn() {
    MovePoint& from = *theif->NowPoint;
    if (!IsTheifCanMove(from)) {
        Win();
        return;
    }
    // Cleared up front, so one police move gets one answer.
    isPlayerMove = false;
    GetAllMovePoint(from);
    auto points = PointManager::Instance();
    Handle<MovePoint> exit = points ? points->GetNextPoint() : Handle<MovePoint>();
    if (exit) {
        Handle<MovePoint> p = exit;
        // Walks back to the point at step 1, next to the thief. An exit at step 3 takes two hops;
        // an exit at step 1 takes none and is the target itself.
        for (int i = 0; i < exit->step - 1 && p; ++i) p = p->frontPoint;
        nextPoint = p;
    } else if (!from.canMovePointList.empty()) {
        const auto& list = from.canMovePointList;
        nextPoint = list[size_t(engine::Random::Range(0, int32_t(list.size())))];
    } else {
        nextPoint = {};
    }
    if (!nextPoint) {  // nothing labelled: nowhere to go
        Win();
        return;
    }

    const bool hasBox = box && box->NowPoint;
    // Compared before the move: a thief leaving the box makes both objects visible again.
    if (hasBox && theif->NowPoint == box->NowPoint) {
        box->isTheifHide = false;
        if (hideTheif) hideTheif->SetActive(false);
        box->Owner().SetActive(true);
        theif->Owner().SetActive(true);
    }
    theif->move(nextPoint);
    // Undoes the freeing done for the search, and occupies the box's point again if the thief has
    // just left it.
    OccupyGrandmaAndBox();
    if (hasBox && theif->NowPoint == box->NowPoint) {
        box->isTheifHide = true;
        if (hideTheif) hideTheif->SetActive(true);
        box->Owner().SetActive(false);
        theif->Owner().SetActive(false);
        // Counted down to 2 in this same turn. The thief leaves in the next one (1), finds the box
        // shut in the one after (then 0), and can enter again from there on.
        box->intervalTime = 3;
    }
    if (hasBox && box->intervalTime > 0) --box->intervalTime;
    if (nextPoint->pointType == E_PointType::Exit) {
        if (Statics().level > 5)
            FailVoid();
        else
            StartRoutine(After(1.5, [this] { FailVoid(); }));
        // Set at once even when the loss itself waits 1.5 s, so input and turns stop meanwhile.
        Statics().isGameOver = true;
        return;
    }
    if (points) points->ClearAllPoint();
    if (grandma && grandma->NowPoint != theif->NowPoint) grandma->isTheifHide = false;
    // Checked again after the move, so a thief who is now trapped loses without another police
    // move.
    if (IsTheifCanMove(*theif->NowPoint)) {
        OccupyGrandmaAndBox();
        GrandmaMove();
        // GrandmaMove filled her old point's list; left there, it would offer stale moves to a
        // police piece standing on that point later.
        if (points) points->ClearAllPoint();
        return;
    }
    Win();
}

// Sharing the thief's point keeps her in place, and isTheifHide then stops that point from being
// freed. Otherwise a random draw may also leave her standing.
void GameManager::GrandmaMove() {
    if (!grandma || !grandma->NowPoint) return;
    if (grandma->NowPoint == theif->NowPoint) {
        grandma->isTheifHide = true;
        return;
    }
    if (engine::Random::Range(0, 3) == 1) {
        engine::Log::Info("不动");
        return;
    }
    MovePoint& at = *grandma->NowPoint;
    at.GetCanMovePoint();
    if (at.canMovePointList.empty()) return;
    grandma->move(
        at.canMovePointList[size_t(engine::Random::Range(0, int32_t(at.canMovePointList.size())))]);
}

// The callbacks run after 1 s, while the thief's tween is still going. It rises 60, drops 60, then
// goes to the absolute Y 1000, which takes 2.5 s without the delay.
void GameManager::FailVoid() {
    StartRoutine(After(1.0, [this] { FailMessage(); }));
    isFail = true;
    if (theif) {
        engine::SceneObject& t = theif->Owner();
        auto fall = tween::Tweens::NewSequence();
        auto up = AnchoredY(t, 60, 0.5f, true);
        up->SetDelay(0.5f);
        fall->Append(up)
            .Append(AnchoredY(t, -60, 0.5f, true))
            .Append(AnchoredY(t, 1000, 1.5f, false));
        fall->SetTarget(&t).SetLink(&t);
    }
    MusicManager::Play(MusicManager::kLoss);
    engine::Log::Info("失败");
}

void GameManager::FailMessage() {
    isFail = false;
    Invoke(failCallBack);
}

// The flag is set first, so the success actions already see the game as over. Each hop is
// relative, 15 up and 15 down, and so ends at the height it began.
void GameManager::Win() {
    Statics().isGameOver = true;
    Invoke(successCallBack);
    if (auto police = PoliceManager::Instance())
        for (const auto& p : police->polices) {
            if (!p) continue;
            engine::SceneObject& o = p->Owner();
            auto hop = tween::Tweens::NewSequence();
            auto up = tween::DOLocalMoveY(o, 15, 0.1f);
            up->SetRelative().SetDelay(0.5f);
            auto down = tween::DOLocalMoveY(o, -15, 0.5f);
            down->SetRelative();
            hop->Append(up).Append(down);
            hop->SetTarget(&o).SetLink(&o);
        }
    MusicManager::Play(MusicManager::kWin);
    engine::Log::Info("gameover");
}

}  // namespace Trammoc
