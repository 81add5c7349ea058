// The session cache's process state beyond ChatImplement's interface: the folder, the file
// writer queue and the test hooks.
#pragma once

#include <functional>
#include <string>

namespace Hesk::Chat::SessionCache {

void SetSavePath(std::string savePath);
// Waits until every queued read and write of the cache file has ended.
void WaitIdle();
// Called after the login rewrite's temporary file is synced, before the rename; a hook that
// throws fails the rewrite.
void SetBeforeRenameHook(std::function<void()> hook);
// Forgets the table, the paths and the hook; the switch goes back on. Waits for the writer.
void Reset();

}  // namespace Hesk::Chat::SessionCache
