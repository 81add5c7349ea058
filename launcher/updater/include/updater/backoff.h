// Exponential back-off of the updater's unlimited retries: the wait before the next try after a
// number of failures in a row.
#pragma once

namespace AB {

// first * 2^(failures - 1), at most max; 0 before the first failure.
double BackoffSeconds(int failures, double first, double max);

}  // namespace AB
