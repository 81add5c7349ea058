// Registration of the line drawer's component types and their fields.
#include <engine/type_registry.h>
#include <physics2d/collider2d.h>
#include <physics2d/physics2d.h>
#include <render/render_types.h>

#include "vividev/lines_drawer.h"

namespace Drell::ViviDev {

// Makes the line drawer's components known to the engine's type registry, tying each listed field
// to a string key equal to its member name. The physics and render types go in first, ahead of the
// components whose fields refer to them. The test fixture calls this in its constructor before it
// creates an object, so it runs again for every test in a process.
void RegisterViviDevTypes() {
    using engine::TypeRegistry;
    engine::RegisterPhysics2DTypes();
    render::RegisterTypes();
    TypeRegistry::Register<Line>("Line")
        .Field("lineRenderer", &Line::lineRenderer)
        .Field("rigidBody", &Line::rigidBody)
        .Field("pointsMinDistance", &Line::pointsMinDistance)
        .Field("pointsMaxDistance", &Line::pointsMaxDistance)
        .Field("circleColliderRadius", &Line::circleColliderRadius)
        .Field("touchPosList", &Line::touchPosList)
        .Field("colliderWidth", &Line::colliderWidth)
        .Field("pointList2", &Line::pointList2);
    TypeRegistry::Register<LinesDrawer>("LinesDrawer")
        .Field("linePrefab", &LinesDrawer::linePrefab)
        .Field("limitLineLength", &LinesDrawer::limitLineLength)
        .Field("drawLineLength", &LinesDrawer::drawLineLength)
        .Field("cantDrawOverLayer", &LinesDrawer::cantDrawOverLayer)
        .Field("cantDrawOverLayerIndex", &LinesDrawer::cantDrawOverLayerIndex)
        .Field("lineColor", &LinesDrawer::lineColor)
        .Field("linePointsMinDistance", &LinesDrawer::linePointsMinDistance)
        .Field("lineWidth", &LinesDrawer::lineWidth)
        .Field("cam", &LinesDrawer::cam);
    // No fields are listed for this one: the commit test adds it to an object as a bare marker and
    // expects that object to be hidden.
    TypeRegistry::Register<LineDrawCollider>("LineDrawCollider");
}

}  // namespace Drell::ViviDev
