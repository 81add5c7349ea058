// The instantiation hook.
#include "launcher/inject_object.h"

#include <engine/log.h>
#include <engine/scene_object.h>

namespace Morv::Inject {

// Logs the name of an instantiated object, or an empty name if the handle holds none, and returns
// the handle unchanged.
engine::ObjectHandle InjectObject::OnInstantiate(engine::ObjectHandle obj) {
    const engine::SceneObject* object = obj.Get();
    engine::Log::Info(std::string("InjectObject OnInstantiate ") +
                      (object != nullptr ? object->Name() : std::string()));
    return obj;
}

}  // namespace Morv::Inject
