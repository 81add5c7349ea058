// Events of an animation-player state: callbacks at normalised times of the state, fired in time
// order as the playing state's time passes them (a looping state fires them again each pass; a
// state that does not loop fires those at 1 or later when it reaches its end). A sequence can be
// locked with a reason by the code that shares it; changing a locked sequence throws
// SequenceLockedError naming the reason.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace animation {

struct PlayerEvent {
    float normalizedTime = 0;
    std::function<void()> callback;
};

class SequenceLockedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class PlayerEventSequence {
public:
    // Keeps time order: an event joins after those of the same time. Throws
    // std::invalid_argument for a time that is not finite.
    void Add(PlayerEvent event);
    void Add(float normalizedTime, std::function<void()> callback);
    void Clear();
    const std::vector<PlayerEvent>& Events() const { return events_; }
    size_t Count() const { return events_.size(); }

    // A reason is required (std::invalid_argument when empty).
    void Lock(std::string reason);
    void Unlock() { lock_reason_.clear(); }
    bool IsLocked() const { return !lock_reason_.empty(); }
    // Why the sequence may not be modified; empty when it may.
    const std::string& LockReason() const { return lock_reason_; }

private:
    void CheckUnlocked() const;
    std::vector<PlayerEvent> events_;
    std::string lock_reason_;
};

}  // namespace animation
