// Contact records for scripts, one line per member.
#include "luabridge/contact_types.h"

#include "luabridge/binder.h"
#include "physics2d/collider2d.h"
#include "physics2d/collision2d.h"
#include "physics2d/rigidbody2d.h"
#include "physics3d/collider.h"
#include "physics3d/collision.h"
#include "physics3d/rigidbody.h"

namespace Lua {
namespace {
// Colliders and bodies reach scripts as components (their own classes are not bound).
template <class T>
engine::Component* AsComponent(const engine::Handle<T>& h) {
    // The return converts T* to its base engine::Component*, so the static type the binder sees is
    // one that RegisterEngineTypes binds. The conversion needs the complete collider and body
    // types, hence their headers above.
    return h.Get();
}
}  // namespace

// A script holds a copy of the record, but its handles are resolved on each property read, not
// when the contact was recorded.
void RegisterContactTypes(BindingRegistry& registry) {
    using engine::Collision;
    using engine::Collision2D;
    registry.Class<Collision>("Engine.Collision")
        .Property("gameObject", [](const Collision& c) { return c.gameObject.Get(); })
        .Property("collider", [](const Collision& c) { return AsComponent(c.collider); })
        .Property("otherCollider", [](const Collision& c) { return AsComponent(c.otherCollider); })
        .Property("rigidbody", [](const Collision& c) { return AsComponent(c.rigidbody); })
        .Property("contactCount", &Collision::ContactCount);
    // Like those of Engine.Collision, these properties have a getter and no setter. That includes
    // enabled: a script can read it, but assigning to it raises an error.
    registry.Class<Collision2D>("Engine.Collision2D")
        .Property("gameObject", [](const Collision2D& c) { return c.gameObject.Get(); })
        .Property("collider", [](const Collision2D& c) { return AsComponent(c.collider); })
        .Property("otherCollider",
                  [](const Collision2D& c) { return AsComponent(c.otherCollider); })
        .Property("rigidbody", [](const Collision2D& c) { return AsComponent(c.rigidbody); })
        .Property("otherRigidbody",
                  [](const Collision2D& c) { return AsComponent(c.otherRigidbody); })
        .Property("contactCount", &Collision2D::ContactCount)
        .Property("enabled", [](const Collision2D& c) { return c.enabled; });
}

}  // namespace Lua
