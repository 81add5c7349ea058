// GameManager: the thief's turn after each police move (towards the nearest reachable exit, else
// a random free step), the grandma's wander, the box, and the win and loss with their tweens.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <engine/component.h>
#include <engine/handle.h>

#include <render/camera.h>

#include "trammoc/board.h"

namespace Trammoc {

class GameManager : public engine::Component {
public:
    engine::Handle<AIController> theif, grandma, box;
    engine::ObjectHandle hideTheif;
    engine::Handle<render::Camera> UICamera;
    bool isFail = false;
    bool isPlayerMove = false;
    engine::Handle<MovePoint> nextPoint;
    std::vector<std::function<void()>> failCallBack, successCallBack;

    // The game manager created last, or none.
    static engine::Handle<GameManager> Instance();

    // Whether point has a free neighbour, after freeing the grandma's and an open box's points.
    bool IsTheifCanMove(MovePoint& point);
    // Depth-first labelling of steps and predecessors from point.
    void GetAllMovePoint(MovePoint& point);
    void FailVoid();
    void FailMessage();
    void Win();
    void GrandmaMove();
    // The thief's answer to a police move: what each frame runs while isPlayerMove is set.
    void ThiefTurn();

protected:
    void OnCreated() override;
    void Update() override;

private:
    void OccupyGrandmaAndBox();
    void FreeGrandmaAndBox();
};

}  // namespace Trammoc
