// WhenAll: a task that finishes once every given started task has finished or been stopped.
// When some of them failed, it then fails with the first failure in list order; every handle
// still gives its own error (TaskHandle::Error).
#pragma once

#include <vector>

#include "engine/task.h"

namespace engine {

Task<void> WhenAll(std::vector<TaskHandle> tasks);

}  // namespace engine
