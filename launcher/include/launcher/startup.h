// The start-up work that a library above the launcher adds to it (the updater's sequence).
#pragma once

#include <engine/handle.h>
#include <engine/task.h>

namespace Morv {

class Launch;

// Implemented by the start-up sequence and registered with Launch::SetStartup; the launcher
// calls it and knows nothing else of it. Main thread only.
class IStartup {
public:
    virtual ~IStartup() = default;
    // At the launcher's creation, after it became Launch::I.
    virtual void Created(Launch& launch) = 0;
    // The sequence that the launcher's Start() runs once as its routine.
    virtual engine::Task<void> Run(engine::Handle<Launch> launch) = 0;
};

}  // namespace Morv
