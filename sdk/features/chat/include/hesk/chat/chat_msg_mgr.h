// The queue of received stanzas: filled by the XMPP I/O threads, drained by ChatClient::Update
// (at most 50 stanzas or 25 ms a call) or, while the application is paused, one stanza per
// 100 ms background tick. The two never dispatch at the same time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hesk/chat/xml_element.h"

namespace Hesk::Chat {

class ChatMsgMgr {
public:
    static constexpr int MAX_INVOKE_COUNT = 50;
    static constexpr int MAX_INVOKE_TICK = 25;  // ms

    static void Init() {}
    // Appends a stanza read by session `generation`; any thread.
    static void AddMsg(std::uint64_t generation, XmlElement data);
    // Dispatches queued stanzas: the first always, then more while at most 25 ms have passed,
    // 50 at most. Stanzas of an earlier session are dropped uncounted. A dispatch that throws
    // leaves with the exception; the rest wait.
    static void FixedUpdate();
    // true: start the background timer (once); false: stop and forget it.
    static void OnApplicationPause(bool focus);
    static void InvokeRecvHook(const XmlElement& data);
    static std::size_t Count();
    static bool BackgroundTimerRunning();
    // Tests: empties the queue and stops the background timer.
    static void Reset();
};

}  // namespace Hesk::Chat
