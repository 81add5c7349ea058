// Test support: puts every process-wide object of the chat back to its first-use state.
#pragma once

#include <functional>

namespace Hesk::Chat::testing {

// Closes the connection, empties both queues, forgets the handlers, the pending pings, the
// watchdog and heartbeat singletons (their timers stop) and the log flag. Main thread only.
void ResetChatState();
// Waits until every queued read and write of the session cache file has ended.
void WaitSessionFile();
// Runs in the login rewrite of the session cache after the temporary file is synced, before
// the rename; a hook that throws fails the rewrite. None: no hook.
void SetSessionRewriteHook(std::function<void()> hook);

}  // namespace Hesk::Chat::testing
