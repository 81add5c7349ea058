// DatagramSender: a queue under one lock, drained by its thread with sendmmsg.
#include "net/datagram_sender.h"

#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Net::Udp::Common {

namespace {
constexpr size_t kBatch = 64;  // datagrams per sendmmsg
}  // namespace

DatagramSender::DatagramSender(SocketPtr sock) : m_Socket(std::move(sock)) {
    m_Thread = std::thread(&DatagramSender::Run, this);
}

DatagramSender::~DatagramSender() {
    Stop();
}

void DatagramSender::Send(std::span<const uint8_t> datagram, const sockaddr_storage& to,
                          socklen_t toLen) {
    bool wake;
    {
        std::lock_guard lock(m_Lock);
        if (m_Stop || m_Data.size() + datagram.size() > kMaxQueuedBytes) return;
        m_Entries.push_back(Entry{m_Data.size(), datagram.size(), to, toLen});
        m_Data.insert(m_Data.end(), datagram.begin(), datagram.end());
        wake = m_Idle;
        m_Idle = false;
    }
    if (wake) m_Cv.notify_one();
}

void DatagramSender::Stop() {
    {
        std::lock_guard lock(m_Lock);
        m_Stop = true;
    }
    m_Cv.notify_one();
    if (m_Thread.joinable()) {
        if (m_Thread.get_id() == std::this_thread::get_id()) {
            m_Thread.detach();
        } else {
            m_Thread.join();
        }
    }
}

void DatagramSender::Run() {
    std::vector<uint8_t> data;
    std::vector<Entry> entries;
    for (;;) {
        {
            std::unique_lock lock(m_Lock);
            while (m_Entries.empty() && !m_Stop) {
                m_Idle = true;
                m_Cv.wait(lock);
            }
            if (m_Entries.empty()) return;  // stopped, nothing left
            // The arrays swap: each side keeps the capacity it grew to.
            data.swap(m_Data);
            entries.swap(m_Entries);
        }
        SendBatch(data, entries);
        data.clear();
        entries.clear();
    }
}

void DatagramSender::SendBatch(const std::vector<uint8_t>& data,
                               const std::vector<Entry>& entries) {
    const int fd = m_Socket->Handle();
    mmsghdr msgs[kBatch];
    iovec iovs[kBatch];
    size_t next = 0;
    while (next < entries.size()) {
        const size_t n = std::min(kBatch, entries.size() - next);
        for (size_t i = 0; i < n; ++i) {
            const Entry& e = entries[next + i];
            iovs[i].iov_base = const_cast<uint8_t*>(data.data() + e.at);
            iovs[i].iov_len = e.size;
            msgs[i] = mmsghdr{};
            msgs[i].msg_hdr.msg_name = const_cast<sockaddr_storage*>(&e.to);
            msgs[i].msg_hdr.msg_namelen = e.toLen;
            msgs[i].msg_hdr.msg_iov = &iovs[i];
            msgs[i].msg_hdr.msg_iovlen = 1;
        }
        const int sent =
            ::sendmmsg(fd, msgs, static_cast<unsigned>(n), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            next += static_cast<size_t>(sent);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EBADF) return;
        // What the socket refuses is dropped, as sendto without waiting drops it: KCP resends.
        // A full buffer refuses the whole batch; another error only the datagram it names.
        next += errno == EAGAIN || errno == EWOULDBLOCK ? n : 1;
    }
}

}  // namespace Net::Udp::Common
