// ResetChatState: the order matters; the connection goes first so that no I/O thread reaches the
// objects reset after it.
#include "hesk/chat/testing.h"

#include "hesk/chat/chat_implement.h"
#include "hesk/chat/chat_msg_mgr.h"
#include "hesk/chat/common_util.h"
#include "hesk/chat/connection_mgr.h"
#include "hesk/chat/heart_beat.h"
#include "hesk/chat/internal_chat_handler.h"
#include "hesk/chat/logger.h"
#include "hesk/chat/thread_mgr.h"

#include "hesk/chat/chat_settings.h"
#include "session_cache.h"

namespace Hesk::Chat::testing {

void ResetChatState() {
    ConnectionMgr::Instance().OnExplicitDisconnect();
    ChatImplement::Reset();
    ChatMsgMgr::Reset();
    ConnectionMgr::CleanInstance();
    HeartBeat::CleanInstance();
    HeartBeat::heartBeatInterval = ChatSettings::kDefaultHeartBeatMs;
    Utils::CommonUtil::CleanInstance();
    Utils::CommonUtil::sReceiveStanzaUtcTime = 0;
    // Joins the foreground threads and drops the queued main-thread actions, so that neither runs
    // after the handler is cleared on the next line.
    Utils::ThreadMgr::Reset();
    GlobalValues::SetExternalChatHandler(nullptr);
    InternalChatHandler::isLogin = false;
    Logger::enableInternalLog = false;
    ChatSettings::SetSystemSender("platform@localhost");
}

// Waits for file tasks only. Notices and merges they hand to the main thread still need a
// ThreadMgr::FixedUpdate.
void WaitSessionFile() {
    SessionCache::WaitIdle();
}

// An empty function removes the hook, since the rewrite tests it before calling.
void SetSessionRewriteHook(std::function<void()> hook) {
    SessionCache::SetBeforeRenameHook(std::move(hook));
}

}  // namespace Hesk::Chat::testing
