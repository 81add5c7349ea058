// WaitForSeconds: the argument check.
#include "engine/wait_for_seconds.h"

#include <cmath>
#include <stdexcept>

namespace engine {

WaitForSeconds::WaitForSeconds(double seconds) : seconds_(seconds) {
    if (std::isnan(seconds)) throw std::invalid_argument("WaitForSeconds: seconds is not a number");
}

}  // namespace engine
