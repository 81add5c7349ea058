// The warning of a second release into a kit pool.
#include "kit/object_pool.h"

#include <engine/log.h>

namespace Drell::MiniGameBase::detail {

void WarnDoubleRelease(const std::type_info& type) {
    engine::Log::Warning("ObjectPool.Release: the " + ShortTypeName(type) +
                         " is already in its pool; the second release is ignored");
}

}  // namespace Drell::MiniGameBase::detail
