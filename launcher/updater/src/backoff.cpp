// Exponential back-off with a ceiling.
#include "updater/backoff.h"

#include <algorithm>

namespace AB {

double BackoffSeconds(int failures, double first, double max) {
    if (failures <= 0) return 0;
    double wait = first;
    for (int i = 1; i < failures && wait < max; ++i) wait *= 2;
    return std::min(wait, max);
}

}  // namespace AB
