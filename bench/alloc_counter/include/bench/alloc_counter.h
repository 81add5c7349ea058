// Heap allocations made by the process so far, counted by the replaced global operator new of
// the bench_alloc_counter library (any thread).
#pragma once

namespace bench {

long Allocations();

}  // namespace bench
