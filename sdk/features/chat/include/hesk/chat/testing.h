// Test support: puts every process-wide object of the chat back to its first-use state.
#pragma once

namespace Hesk::Chat::testing {

// Closes the connection, empties both queues, forgets the handlers, the pending pings, the
// watchdog and heartbeat singletons (their timers stop) and the log flag. Main thread only.
void ResetChatState();

}  // namespace Hesk::Chat::testing
