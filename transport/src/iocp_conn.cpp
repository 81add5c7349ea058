// Receive threads: poll the socket every 50 ms, drain it without blocking, feed the consumer.
#include "net/iocp_conn.h"

#include <openssl/crypto.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "net/buffer_manager.h"
#include "net/cpack.h"
#include "net/nd.h"
#include "net/poll_wake.h"

namespace Net::Tcp::Common {

using Net::Common::BufferManager;
using Net::Common::ReceiveState;

namespace {

// Gives each connection a detached thread that waits in poll, reads into a pooled buffer and
// passes the data to the IIOCP callbacks. Start prepares a ReceiveState, calls IOCPInitialize and
// launches Run, which holds the state until FreeState or CloseState recycles it. The state stack,
// the thread count and the poll interval are shared by the whole process. WaitForThreads watches
// the count that Start raises and ThreadDone lowers.
struct Shared {
    std::mutex s_StackLock;  // guards the stack of receive states
    std::vector<std::shared_ptr<ReceiveState>> s_SocketAsyncEventArgsStack;
    std::mutex threads_mutex;  // guards active and wakes WaitForThreads
    std::condition_variable threads_cv;
    int active = 0;
    std::atomic<int> poll_ms{IOCPConn::PollMs};
};

Shared& S() {
    static Shared* s = new Shared();  // receive threads may outlive static destruction
    return *s;
}

std::shared_ptr<ReceiveState> PopState() {
    {
        std::lock_guard lock(S().s_StackLock);
        auto& st = S().s_SocketAsyncEventArgsStack;
        if (!st.empty()) {
            auto e = std::move(st.back());
            st.pop_back();
            return e;
        }
    }
    return std::make_shared<ReceiveState>();
}

void PushState(std::shared_ptr<ReceiveState> e) {
    // Cleared before pooling, so that the next connection does not inherit an old token, error or
    // address.
    e->UserToken = nullptr;
    e->LastError = 0;
    e->BytesTransferred = 0;
    e->RemoteEndPoint.reset();
    std::lock_guard lock(S().s_StackLock);
    S().s_SocketAsyncEventArgsStack.push_back(std::move(e));
}

void FreeState(const std::shared_ptr<ReceiveState>& e) {
    // The buffer must go first: once the state is on the stack, another thread may take it and
    // give it a new one.
    BufferManager::Free(*e);
    PushState(e);
}

// Exceptions from IOCPClose are swallowed because this also runs inside Run's catch handlers,
// where an escaping one would end the process. The state is already recycled by then, so the
// caller must not touch it afterwards.
void CloseState(const std::shared_ptr<ReceiveState>& e, IIOCP& iocp) {
    FreeState(e);
    try {
        iocp.IOCPClose();
    } catch (...) {
    }
}

void ThreadDone() {
    std::lock_guard lock(S().threads_mutex);
    --S().active;
    S().threads_cv.notify_all();
}

void Run(std::shared_ptr<IIOCP> iocp, std::shared_ptr<ReceiveState> e) {
    try {
        if (auto sock = iocp->Socket()) sock->SetNonBlocking(true);
        PollWake* wake = iocp->Wake();
        const int wakeFd = wake ? wake->Handle() : -1;
        for (;;) {
            // Asked for anew each round, so a connection that has given up its socket ends the
            // loop.
            SocketPtr sock = iocp->Socket();
            if (!sock || e->LastError != 0) break;
            // Tested once per round, so on a quiet socket a timeout can be noticed up to one poll
            // interval late.
            if (auto deadline = iocp->Deadline();
                deadline && std::chrono::steady_clock::now() >= *deadline) {
                ND::LogError("Key exchange timed out, socket closed");
                CloseState(e, *iocp);
                return;
            }
            // POLLOUT is requested only while output is waiting. An idle socket is nearly always
            // writable, and poll would then return at once every time.
            pollfd p[2] = {{sock->Handle(),
                            static_cast<short>(POLLIN | (iocp->WantsWrite() ? POLLOUT : 0)), 0},
                           {wakeFd, POLLIN, 0}};
            // Without a wake handle only the first entry is polled; the second keeps revents at 0,
            // so wake is not dereferenced below.
            int r = ::poll(p, wakeFd >= 0 ? 2 : 1, S().poll_ms.load(std::memory_order_relaxed));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                e->LastError = errno;
                break;
            }
            if (r == 0) continue;
            // Drained before WantsWrite is read again, so no later signal is lost.
            if (p[1].revents & POLLIN) wake->Drain();
            if (p[0].revents & POLLOUT) iocp->IOCPWritable();
            // Errors and hang-ups go on to recv as well, which tells the actual error or the end
            // of the stream.
            if (!(p[0].revents & (POLLIN | POLLERR | POLLHUP))) continue;

            int total = 0;
            int err = 0;
            bool eof = false;
            for (;;) {
                int room = e->Count - total;
                // The buffer is full. What remains in the socket makes the next poll return at
                // once.
                if (room <= 0) break;
                ssize_t n = ::recv(sock->Handle(), e->Buffer.data() + e->Offset + total,
                                   static_cast<size_t>(room), MSG_DONTWAIT);
                if (n > 0) {
                    total += static_cast<int>(n);
                    // A short read has drained the socket: no second call to hear so.
                    if (n < room) break;
                    continue;
                }
                if (n == 0) {
                    eof = true;
                    break;
                }
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) err = errno;
                break;
            }
            // If data came before the end of the stream, it is delivered first; the next round
            // reads 0 bytes again and closes here.
            if (total == 0 && eof) {
                CloseState(e, *iocp);  // the peer has closed
                return;
            }
            if (err != 0) {
                // A broken link is closed rather than left open without a receiver.
                e->LastError = err;
                ND::LogError("Socket receive error {0}", std::strerror(err));
                CloseState(e, *iocp);
                return;
            }
            if (total > 0) {
                e->BytesTransferred = total;
                // A false result ends the thread without IOCPClose; only the state and its buffer
                // are given back.
                if (!iocp->IOCPReceived(total, *e)) break;
            }
        }
    } catch (const std::exception& ex) {
        ND::LogException(ex);
        CloseState(e, *iocp);
        return;
    } catch (...) {
        ND::LogException("Unknown error on a receive thread");
        CloseState(e, *iocp);
        return;
    }
    FreeState(e);
}

}  // namespace

void IOCPConn::Start(std::shared_ptr<IIOCP> iocp) {
    auto e = PopState();
    BufferManager::Alloc(*e);
    e->UserToken = static_cast<const IIOCP*>(iocp.get());
    e->LastError = 0;
    // Runs before the thread exists, so it finishes before the first IOCPReceived.
    iocp->IOCPInitialize(*e);
    {
        std::lock_guard lock(S().threads_mutex);
        // Counted before the launch, so WaitForThreads cannot miss a thread that has not run yet.
        ++S().active;
    }
    try {
        // The lambda gets a copy of e, so the catch block can still free the state if no thread
        // could be created.
        std::thread([iocp = std::move(iocp), e]() mutable {
            Run(std::move(iocp), std::move(e));
            // The crypto library's per-thread state goes before the thread counts as ended.
            OPENSSL_thread_stop();
            ThreadDone();
        }).detach();
    } catch (...) {
        // Takes back the count raised above, as no thread will do it.
        ThreadDone();
        FreeState(e);
        throw;
    }
}

void IOCPConn::Close(const SocketPtr& sock) {
    if (sock) sock->Close();
}

std::chrono::milliseconds IOCPConn::PollInterval() {
    return std::chrono::milliseconds(S().poll_ms.load());
}

void IOCPConn::SetPollInterval(std::chrono::milliseconds interval) {
    // A poll timeout of 0 would spin and a negative one would wait without limit, so the range
    // starts at 1 ms.
    S().poll_ms = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
        interval.count(), 1, std::numeric_limits<int>::max()));
}

int IOCPConn::ActiveThreads() {
    std::lock_guard lock(S().threads_mutex);
    return S().active;
}

bool IOCPConn::WaitForThreads(int count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(S().threads_mutex);
    // False means that more than count threads were still active when the timeout ran out.
    return S().threads_cv.wait_for(lock, timeout, [&] { return S().active <= count; });
}

}  // namespace Net::Tcp::Common
