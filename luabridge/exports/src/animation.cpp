// Animation for scripts. The 2D skeletal animation has no counterpart here: a type table, its
// values opaque handles.
#include "export_groups.h"

namespace Lua {

void RegisterAnimationExports(BindingRegistry& registry) {
    RegisterOpaque<1>(registry);  // 2D skeletal animation
}

}  // namespace Lua
