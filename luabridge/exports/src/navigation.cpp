// Path finding, navigation and terrain: no counterpart here, so type tables only; their values
// are opaque handles.
#include "export_groups.h"

namespace Lua {

void RegisterNavigationExports(BindingRegistry& registry) {
    RegisterOpaque<0>(registry);  // terrain layer
    RegisterOpaque<2>(registry);  // grid graph
    RegisterOpaque<3>(registry);  // graph data
    RegisterOpaque<4>(registry);  // navigation mesh surface
}

}  // namespace Lua
