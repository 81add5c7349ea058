// Colliders as the components scripts receive in contact calls.
#include "luabridge/contact_forwarder.h"

#include "physics2d/collider2d.h"
#include "physics3d/collider.h"

namespace Lua::detail {

engine::Component* ColliderComponent(engine::Collider& c) {
    return &c;
}
engine::Component* ColliderComponent(engine::Collider2D& c) {
    return &c;
}

}  // namespace Lua::detail
