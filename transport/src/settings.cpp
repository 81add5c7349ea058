// Transport settings: process-wide values under one lock, optionally read from a JSON file.
#include "net/settings.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "net/errors.h"

namespace Net {
namespace {

// Holds the process-wide transport limits, key texts and thread count in one object behind one
// mutex. Each getter and setter locks for its own access and getters return copies, so a value
// stays valid after a later change, but two reads in a row are no common snapshot. LoadFile goes
// through the public setters, so values from a file meet the same lower bounds as values set in
// code.
struct Values {
    std::mutex mutex;
    int max_frame = TransportSettings::kDefaultMaxFrameLength;
    int kex_timeout = TransportSettings::kDefaultKeyExchangeTimeoutMs;
    size_t send_queue = TransportSettings::kDefaultMaxSendQueueBytes;
    int pending_udp = TransportSettings::kDefaultMaxPendingUdpSessions;
    int udp_rcvbuf = TransportSettings::kDefaultUdpReceiveBufferBytes;
    std::string rsa_pub;
    std::string rsa_key;
    std::string ws_ca;
    // 0 means no explicit choice; WsEventThreads then derives the count from the cores.
    int ws_threads = 0;
};

Values& V() {
    // Built once even if threads race here. It is never deleted, so no static destructor can
    // remove the mutex under a running thread.
    static Values* v = new Values();  // read by transport threads until process exit
    return *v;
}

}  // namespace

int TransportSettings::MaxFrameLength() {
    std::lock_guard l(V().mutex);
    return V().max_frame;
}
void TransportSettings::SetMaxFrameLength(int bytes) {
    std::lock_guard l(V().mutex);
    // Only the lower end is bounded: 0 or a negative number becomes 5.
    V().max_frame = bytes < 5 ? 5 : bytes;
}
int TransportSettings::KeyExchangeTimeoutMs() {
    std::lock_guard l(V().mutex);
    return V().kex_timeout;
}
void TransportSettings::SetKeyExchangeTimeoutMs(int ms) {
    std::lock_guard l(V().mutex);
    V().kex_timeout = ms < 1 ? 1 : ms;
}
size_t TransportSettings::MaxSendQueueBytes() {
    std::lock_guard l(V().mutex);
    return V().send_queue;
}
// Stored as given. With 0, SendQueue reports Overflow as soon as the kernel leaves a byte unsent.
void TransportSettings::SetMaxSendQueueBytes(size_t bytes) {
    std::lock_guard l(V().mutex);
    V().send_queue = bytes;
}
int TransportSettings::MaxPendingUdpSessions() {
    std::lock_guard l(V().mutex);
    return V().pending_udp;
}
void TransportSettings::SetMaxPendingUdpSessions(int count) {
    std::lock_guard l(V().mutex);
    V().pending_udp = count < 1 ? 1 : count;
}
int TransportSettings::UdpReceiveBufferBytes() {
    std::lock_guard l(V().mutex);
    return V().udp_rcvbuf;
}
void TransportSettings::SetUdpReceiveBufferBytes(int bytes) {
    std::lock_guard l(V().mutex);
    V().udp_rcvbuf = bytes < 0 ? 0 : bytes;
}
std::string TransportSettings::DefaultRsaPub() {
    std::lock_guard l(V().mutex);
    return V().rsa_pub;
}
// The text is not parsed here, so a malformed key is accepted at this point.
void TransportSettings::SetDefaultRsaPub(std::string xml) {
    std::lock_guard l(V().mutex);
    V().rsa_pub = std::move(xml);
}
std::string TransportSettings::DefaultRsaKey() {
    std::lock_guard l(V().mutex);
    return V().rsa_key;
}
void TransportSettings::SetDefaultRsaKey(std::string xml) {
    std::lock_guard l(V().mutex);
    V().rsa_key = std::move(xml);
}
std::string TransportSettings::WsCaFile() {
    std::lock_guard l(V().mutex);
    return V().ws_ca;
}
void TransportSettings::SetWsCaFile(std::string path) {
    std::lock_guard l(V().mutex);
    V().ws_ca = std::move(path);
}
// A positive setting is returned as it is, even above 8; the clamp covers only the derived value.
int TransportSettings::WsEventThreads() {
    {
        std::lock_guard l(V().mutex);
        if (V().ws_threads > 0) return V().ws_threads;
    }
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    // hardware_concurrency may return 0 when unknown, which gives 2; 12 cores give 6 and 32 give
    // 8.
    return std::clamp(cores / 2, 2, 8);
}
// 0 or a negative count goes back to the derived number.
void TransportSettings::SetWsEventThreads(int count) {
    std::lock_guard l(V().mutex);
    V().ws_threads = count < 0 ? 0 : count;
}

// Absent keys leave their settings alone and unknown keys are ignored. Failures to open, parse or
// convert throw Exception with the path.
void TransportSettings::LoadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw Exception("Cannot read transport settings " + path);
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        throw Exception("Bad transport settings " + path + ": " + e.what());
    }
    // contains is false on an array, so without this check a file holding [] would load quietly
    // and change nothing.
    if (!j.is_object()) throw Exception("Bad transport settings " + path + ": not an object");
    // Settings take effect one by one: if a later key has the wrong type, the earlier ones stay
    // changed. The mutex must not be held here, since each setter locks it and it is not
    // recursive.
    try {
        if (j.contains("max_frame_length")) SetMaxFrameLength(j["max_frame_length"].get<int>());
        if (j.contains("key_exchange_timeout_ms"))
            SetKeyExchangeTimeoutMs(j["key_exchange_timeout_ms"].get<int>());
        if (j.contains("max_send_queue_bytes"))
            SetMaxSendQueueBytes(j["max_send_queue_bytes"].get<size_t>());
        if (j.contains("max_pending_udp_sessions"))
            SetMaxPendingUdpSessions(j["max_pending_udp_sessions"].get<int>());
        if (j.contains("udp_receive_buffer_bytes"))
            SetUdpReceiveBufferBytes(j["udp_receive_buffer_bytes"].get<int>());
        if (j.contains("default_rsa_pub"))
            SetDefaultRsaPub(j["default_rsa_pub"].get<std::string>());
        if (j.contains("default_rsa_key"))
            SetDefaultRsaKey(j["default_rsa_key"].get<std::string>());
        if (j.contains("ws_ca_file")) SetWsCaFile(j["ws_ca_file"].get<std::string>());
        if (j.contains("ws_event_threads")) SetWsEventThreads(j["ws_event_threads"].get<int>());
    } catch (const nlohmann::json::exception& e) {
        throw Exception("Bad transport settings " + path + ": " + e.what());
    }
}

}  // namespace Net
