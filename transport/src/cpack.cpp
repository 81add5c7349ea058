// Frame codec, frame cutting and the receive-buffer pool.
#include "net/cpack.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <random>

#include <lz4.h>

#include "crypto/aes.h"
#include "crypto/crc.h"
#include "crypto/zlib.h"
#include "net/net_helper.h"
#include "net/settings.h"

namespace Net::Common {

using Helper::NetHelper;

namespace {

uint32_t DefaultDraw() {
    thread_local std::minstd_rand rng(
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                              reinterpret_cast<uintptr_t>(&rng)));
    return static_cast<uint32_t>(rng()) & 0x7FFFFFFF;
}

Bytes MakeFrame(const uint8_t* payload, size_t size, Crypto::AesEncryptor* encryptor,
                uint8_t flag) {
    if (size > static_cast<size_t>(INT32_MAX - 5)) throw ArgumentError("Payload too large", "arr");
    Bytes frame(size + 9);
    uint8_t* p = frame.data();
    NetHelper::WriteInt32(p, static_cast<int32_t>(size + 5));
    p[4] = flag;
    if (flag & NetHelper::CCC_Crypto) {
        if (!encryptor) throw ArgumentNullError("encryptor");
        if (size) encryptor->Encrypt(payload, p + 9, size);
    } else if (size) {
        std::memcpy(p + 9, payload, size);
    }
    int32_t crc = (flag & NetHelper::CCC_Crc) ? Crypto::Crc::Crc32(p + 9, size) : 0;
    NetHelper::WriteInt32(p + 5, crc);
    return frame;
}

Bytes UnZipChecked(const uint8_t* data, size_t size) {
    try {
        return Crypto::ZLib::UnZip(data, size);
    } catch (const Net::InvalidDataError& e) {
        throw DecodeError(e.what());
    }
}

}  // namespace

CPack::CPack(std::function<uint32_t()> draw) : draw_(std::move(draw)) {}

Bytes CPack::Encode(const Bytes& arr, Crypto::AesEncryptor* encryptor, int sidx, uint8_t) {
    uint8_t flag = static_cast<uint8_t>(sidx & 0x1F);
    uint32_t draw = draw_ ? draw_() : DefaultDraw();
    if (draw % 10 < 3) flag |= NetHelper::CCC_Crypto;
    return MakeFrame(arr.data(), arr.size(), encryptor, flag);
}

Bytes CPack::EncodeWith(const uint8_t* payload, size_t size, Crypto::AesEncryptor* encryptor,
                        uint8_t flag) {
    if (!(flag & NetHelper::CCC_Compress)) return MakeFrame(payload, size, encryptor, flag);
    if ((flag & NetHelper::CCC_Crypto) && !encryptor) throw ArgumentNullError("encryptor");
    // Compress straight into the frame, then encrypt and checksum in place.
    if (size > static_cast<size_t>(LZ4_MAX_INPUT_SIZE))
        throw ArgumentError("Payload too large", "arr");
    int bound = LZ4_compressBound(static_cast<int>(size));
    Bytes frame(static_cast<size_t>(bound) + 13);
    uint8_t* p = frame.data();
    int n = LZ4_compress_default(reinterpret_cast<const char*>(payload),
                                 reinterpret_cast<char*>(p + 13), static_cast<int>(size), bound);
    if (n <= 0) throw InvalidDataError("LZ4 compression failed");
    uint32_t v = static_cast<uint32_t>(size);
    p[9] = static_cast<uint8_t>(v >> 24);
    p[10] = static_cast<uint8_t>(v >> 16);
    p[11] = static_cast<uint8_t>(v >> 8);
    p[12] = static_cast<uint8_t>(v);
    size_t body = static_cast<size_t>(n) + 4;
    frame.resize(body + 9);
    NetHelper::WriteInt32(p, static_cast<int32_t>(body + 5));
    p[4] = flag;
    if (flag & NetHelper::CCC_Crypto) encryptor->Encrypt(p + 9, p + 9, body);
    NetHelper::WriteInt32(p + 5, (flag & NetHelper::CCC_Crc) ? Crypto::Crc::Crc32(p + 9, body) : 0);
    return frame;
}

Bytes CPack::Decode(const Bytes& buffer, int offset, int size, Crypto::AesDecryptor* decryptor,
                    int ridx) {
    if (offset < 0 || size < 0 ||
        static_cast<size_t>(offset) + static_cast<size_t>(size) > buffer.size())
        throw ArgumentOutOfRangeError("Offset and length were out of bounds for the array",
                                      "offset");
    return DecodeBody(buffer.data() + offset, size, decryptor, ridx);
}

Bytes CPack::DecodeBody(const uint8_t* body, int size, Crypto::AesDecryptor* decryptor, int ridx) {
    if (size < 5) throw DecodeError("Recv error len " + std::to_string(size));
    uint8_t flag = body[0];
    int idx = flag & 0x1F;
    if (idx != ridx) {
        throw DecodeError("Recv error idx " + std::to_string(idx) + "   lidx" +
                          std::to_string(ridx));
    }
    const uint8_t* payload = body + 5;
    size_t n = static_cast<size_t>(size) - 5;
    int32_t field = NetHelper::ToInt32(body + 1);
    int32_t expected = (flag & NetHelper::CCC_Crc) ? Crypto::Crc::Crc32(payload, n) : 0;
    if (field != expected) {
        throw DecodeError("Recv error crc32 " + std::to_string(field) + "   ncrc32" +
                          std::to_string(expected));
    }
    bool crypto = flag & NetHelper::CCC_Crypto;
    bool zip = flag & NetHelper::CCC_Compress;
    if (crypto && !decryptor) throw DecodeError("Recv error decryptor null");
    if (crypto && zip) {
        thread_local Bytes scratch;
        if (scratch.size() < n) scratch.resize(n);
        decryptor->Decrypt(payload, scratch.data(), n);
        return UnZipChecked(scratch.data(), n);
    }
    if (crypto) {
        Bytes out(n);
        if (n) decryptor->Decrypt(payload, out.data(), n);
        return out;
    }
    if (zip) return UnZipChecked(payload, n);
    return Bytes(payload, payload + n);
}

int FrameCutter::Cut(const uint8_t* buf, int filled, int capacity, int* needed,
                     const std::function<void(int bodyOffset, int size)>& deliver) {
    int pos = 0;
    if (needed) *needed = 0;
    const int max = TransportSettings::MaxFrameLength();
    while (filled - pos > NetHelper::PackHeadSize) {
        int32_t len = NetHelper::ToInt32(buf + pos);
        if (len < 5 || len > max) throw DecodeError("Recv error len " + std::to_string(len));
        if (filled - pos - NetHelper::PackHeadSize < len) {
            if (needed && len + NetHelper::PackHeadSize > capacity)
                *needed = len + NetHelper::PackHeadSize;
            break;
        }
        deliver(pos + NetHelper::PackHeadSize, len);
        pos += NetHelper::PackHeadSize + len;
    }
    return pos;
}

int FrameCutter::GrowCapacity(int n) {
    int64_t p = 1;
    while (p <= n) p <<= 1;
    if (p > INT32_MAX) throw DecodeError("Recv error len " + std::to_string(n));
    return static_cast<int>(p);
}

namespace {
struct Pool {
    std::mutex s_BufferLock;
    std::vector<Bytes> s_Buffers;
};
Pool& ThePool() {
    static Pool* pool = new Pool();  // used by receive threads until process exit
    return *pool;
}
}  // namespace

Bytes BufferManager::Pop() {
    Pool& p = ThePool();
    {
        std::lock_guard lock(p.s_BufferLock);
        if (!p.s_Buffers.empty()) {
            Bytes b = std::move(p.s_Buffers.back());
            p.s_Buffers.pop_back();
            return b;
        }
    }
    return Bytes(BufferSize);
}

void BufferManager::Push(Bytes&& buffer) {
    if (buffer.size() != static_cast<size_t>(BufferSize)) return;
    Pool& p = ThePool();
    std::lock_guard lock(p.s_BufferLock);
    p.s_Buffers.push_back(std::move(buffer));
}

void BufferManager::Alloc(ReceiveState& e) {
    e.Buffer = Pop();
    e.SetBuffer(0, BufferSize);
}

void BufferManager::Free(ReceiveState& e) {
    Push(std::move(e.Buffer));
    e.Buffer = Bytes();
    e.SetBuffer(0, 0);
}

size_t BufferManager::PooledCount() {
    Pool& p = ThePool();
    std::lock_guard lock(p.s_BufferLock);
    return p.s_Buffers.size();
}

}  // namespace Net::Common
