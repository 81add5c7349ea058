// Registration of the render component types (cameras, renderers, lights, mesh filters,
// particle systems); later calls do nothing.
#pragma once

namespace render {

void RegisterTypes();

}  // namespace render
