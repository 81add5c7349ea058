// The chase board: points of a graph on the level's canvas, the pieces standing on them (thief,
// grandma and box move by the game's rules, police by the player), and the managers of points
// and police. Positions are anchored positions of the objects' rectangles.
#pragma once

#include <vector>

#include <animation/animator.h>
#include <engine/component.h>
#include <engine/handle.h>
#include <engine/math.h>
#include <ui/event_system.h>

namespace Trammoc {

enum class E_PointType { Normal = 0, Exit = 1 };

// Whether two handles name the same object, without resolving them (the board's hot loops).
template <class T>
bool SameHandle(const engine::Handle<T>& a, const engine::Handle<T>& b) {
    return a.RawSlot() == b.RawSlot() && a.RawGeneration() == b.RawGeneration();
}

class MovePoint : public engine::Component, public ui::IPointerClickHandler {
public:
    E_PointType pointType = E_PointType::Normal;
    std::vector<engine::Handle<MovePoint>> connectPointList;  // edges, used one way
    std::vector<engine::Handle<MovePoint>> canMovePointList;  // work list
    int step = 0;                                             // 0: not labelled
    int temp = 0;
    bool isEnpty = true;  // free
    engine::Handle<MovePoint> frontPoint;

    // Fills canMovePointList with the free neighbours, in neighbour order, once each.
    void GetCanMovePoint();
    // Shows or hides the highlight (first child) of every point in canMovePointList.
    void ChangeBKPoint(bool show);
    engine::Vector2 AnchoredPosition() const;
    // A click on the point moves the selected police piece there.
    void OnPointerClick(ui::PointerEventData&) override;
};

class BaseController : public engine::Component {
public:
    static constexpr float kMoveSeconds = 0.5f;
    engine::Handle<MovePoint> NowPoint;

    // Tweens the piece to the point in 0.5 s, frees the old point and occupies the new one.
    virtual void move(engine::Handle<MovePoint> point);

protected:
    void OnCreated() override;
};

// The thief, the grandma and the box.
class AIController : public BaseController {
public:
    bool isTheifHide = false;
    int intervalTime = 0;
};

// A police piece.
class PlayerController : public BaseController,
                         public ui::IPointerDownHandler,
                         public ui::IDragHandler,
                         public ui::IPointerUpHandler {
public:
    // A release nearer than this to a free neighbour moves the piece there.
    static constexpr float kSnapDistance = 60;
    bool isChoose = false;
    bool isMouseChoose = false;
    engine::Handle<animation::Animator> _animator;  // bool parameter "isChoose"
    void move(engine::Handle<MovePoint> point) override;
    // Selects the piece and shows where it may go.
    void OnPointerDown(ui::PointerEventData&) override;
    // The piece follows the pointer on its parent's rectangle.
    void OnDrag(ui::PointerEventData& e) override;
    // Moves to the first listed point within kSnapDistance, else snaps back.
    void OnPointerUp(ui::PointerEventData&) override;
    // isChoose and the animator's "isChoose" together.
    void SetChoose(bool choose);
};

class PointManager : public engine::Component {
public:
    std::vector<engine::Handle<MovePoint>> allPoint;
    std::vector<engine::Handle<MovePoint>> endPoint;

    static engine::Handle<PointManager> Instance();
    // Exits by step, ascending and stable (equal steps keep their editor order); the first
    // labelled one, or none.
    engine::Handle<MovePoint> GetNextPoint();
    // Every point unlabelled, its work list emptied.
    void ClearAllPoint();

protected:
    void OnCreated() override;
};

class PoliceManager : public engine::Component {
public:
    std::vector<engine::Handle<PlayerController>> polices;

    static engine::Handle<PoliceManager> Instance();
    void ChangeChoose(PlayerController& piece);
    // Moves each selected piece that may step onto point there.
    void MovePolice(engine::Handle<MovePoint> point);
    void ClearAllChoose();

protected:
    void OnCreated() override;
};

// Registers the board's component types with their fields (idempotent).
void RegisterBoardTypes();

}  // namespace Trammoc
