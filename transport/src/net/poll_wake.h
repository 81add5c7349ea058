// PollWake: an eventfd that another thread signals to end a receive thread's poll early.
#pragma once

namespace Net::Tcp::Common {

class PollWake {
public:
    // Without a descriptor to spare Handle() is -1 and Signal does nothing.
    PollWake();
    ~PollWake();
    PollWake(const PollWake&) = delete;
    PollWake& operator=(const PollWake&) = delete;

    // Readable once signalled, until drained; poll it beside the socket.
    int Handle() const { return fd_; }
    void Signal();
    void Drain();

private:
    int fd_;
};

}  // namespace Net::Tcp::Common
