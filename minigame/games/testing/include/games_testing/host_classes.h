// Stand-in host classes for the mini-games' tests: the members RefHotUtil reaches (volumes, texts,
// host events, the line-drawing game's start), registered in HostReflection under the host's
// names, each call recorded in order.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace games::testing {

class HostClasses {
public:
    // Registers the host assembly and its classes; RefHotUtil then finds them.
    HostClasses();
    // Forgets every registered assembly and RefHotUtil's kept one.
    ~HostClasses();
    HostClasses(const HostClasses&) = delete;
    HostClasses& operator=(const HostClasses&) = delete;

    // Calls in order: "GetSoundSetting", "GetMusicSetting", "GetLocalizedText <key>",
    // "StartViviDevGame", "FireEvent <event name>".
    const std::vector<std::string>& Calls() const { return calls_; }
    void ClearCalls() { calls_.clear(); }

    // Called with each call's record as it is made (to look at the scene at that moment).
    std::function<void(const std::string&)> onCall;

    float soundVolume = 1;
    float musicVolume = 1;
    // Texts by key; a key without an entry gives no text (the bridge then answers the key).
    std::map<std::string, std::string> texts;

    // Host event names, in value order, known to the stand-in.
    static const std::vector<std::string>& EventNames();

private:
    void Record(std::string call);
    std::vector<std::string> calls_;
};

}  // namespace games::testing
