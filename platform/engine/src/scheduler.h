// Private side of the task scheduler: the frame loop's task and end-of-frame steps.
#pragma once

namespace engine::detail {

// Step 5 of the frame: resumes waits that are over, in the order they began.
void RunTaskStep();
// Step 8 of the frame: resumes end-of-frame waits.
void RunEndOfFrameStep();
// Stops every chain and forgets every wait (engine shutdown).
void ResetScheduler();
size_t WaitingCount();

}  // namespace engine::detail
