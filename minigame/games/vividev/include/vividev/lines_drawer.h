// LinesDrawer: follows the primary pointer and draws one Line up to a length limit, shows a red
// line where the stroke would cross an obstacle, and on release turns the line into a falling
// body and tells the host to start the game. LineDrawCollider marks objects shown only while
// drawing.
#pragma once

#include <engine/component.h>
#include <engine/gradient.h>
#include <engine/handle.h>
#include <engine/math.h>
#include <render/camera.h>

#include "vividev/line.h"

namespace Drell::ViviDev {

// Marks an object that is hidden once a line is committed.
class LineDrawCollider : public engine::Component {};

class LinesDrawer : public engine::Component {
public:
    static constexpr float DRAW_LINE_WIDTH = 0.125f;
    static constexpr float REAL_LINE_WIDTH = 0.085f;
    // Layers whose objects block drawing: 0, 2 and 3.
    static constexpr int kBlockingMask = 13;
    static constexpr const char* kLineCloneName = "Line(Clone)";
    static constexpr const char* kRedLineName = "RedLine";
    static constexpr const char* kLineLayerName = "image_effect";
    static constexpr const char* kStartEvent = "MiniGame2StartCDTime";

    engine::ObjectHandle linePrefab;
    float limitLineLength = 10;
    float drawLineLength = 0;
    int cantDrawOverLayer = 0;  // not read
    int cantDrawOverLayerIndex = -1;
    engine::Gradient lineColor;
    float linePointsMinDistance = 0.1f;
    float lineWidth = 0;  // not read
    engine::Handle<Line> currentLine;
    engine::Handle<render::Camera> cam;
    bool isHit = false;
    engine::Vector3 _hitStartPos{};
    engine::Handle<Line> _hitRedLine;
    engine::Vector3 _startPos{};
    bool isCanGameStart = false;

    void BeginDraw();
    void Draw();
    void EndDraw();
    // The pointer's screen position in world space through cam.
    engine::Vector2 GetCurPos() const;
    // True once a line was committed; presses are ignored until the drawer is enabled again.
    bool HasCommitted() const { return committed_; }

protected:
    void OnEnabled() override;
    void Start() override;
    void Update() override;

private:
    engine::Handle<Line> MakeLine();
    // A hit on the segment whose object is active and is not a drawn line.
    static bool Blocked(engine::Vector2 from, engine::Vector2 to);
    bool committed_ = false;
    bool start_logged_ = false;
    bool event_logged_ = false;
};

// Registers Line, LinesDrawer and LineDrawCollider with their fields (idempotent).
void RegisterViviDevTypes();

}  // namespace Drell::ViviDev
