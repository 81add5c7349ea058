// InjectObject: a hook the host may call for each object it instantiates; it only logs.
#pragma once

#include <engine/handle.h>

namespace Morv::Inject {

class InjectObject {
public:
    // Logs "InjectObject OnInstantiate " + the object's name (empty for none); returns obj.
    static engine::ObjectHandle OnInstantiate(engine::ObjectHandle obj);
};

}  // namespace Morv::Inject
