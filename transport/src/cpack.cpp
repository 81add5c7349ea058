// Frame codec: encoding and decoding of frames, into fresh or reused arrays.
#include "net/cpack.h"

#include <chrono>
#include <cstring>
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

// Builds and parses frames made of a four-byte length, a flag byte, a four-byte checksum field and
// the payload. EncodeInto chooses the flags itself and writes through MakeFrameInto, while
// EncodeWith takes the caller's flags and can also compress. Encoding compresses, encrypts and
// then checksums; DecodeBodyInto undoes these steps in reverse. The encryptor and decryptor are
// running streams, so encrypted frames must be decoded in the order they were encoded.
uint32_t DefaultDraw() {
    // One generator per thread needs no lock. Its own address is mixed into the seed so that
    // threads starting on the same clock tick still differ.
    thread_local std::minstd_rand rng(
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                              reinterpret_cast<uintptr_t>(&rng)));
    return static_cast<uint32_t>(rng()) & 0x7FFFFFFF;
}

void MakeFrameInto(const uint8_t* payload, size_t size, Crypto::AesEncryptor* encryptor,
                   uint8_t flag, Bytes& frame) {
    // The length field holds size + 5 and must fit a signed 32-bit integer.
    if (size > static_cast<size_t>(INT32_MAX - 5)) throw ArgumentError("Payload too large", "arr");
    // Tested before the resize, so a missing encryptor leaves the caller's frame as it was.
    if ((flag & NetHelper::CCC_Crypto) && !encryptor) throw ArgumentNullError("encryptor");
    // Nine header bytes come before the payload. A reused array may hold old data, but each header
    // byte is written below. A 100-byte payload makes a 109-byte frame whose length field says
    // 105.
    frame.resize(size + 9);
    uint8_t* p = frame.data();
    NetHelper::WriteInt32(p, static_cast<int32_t>(size + 5));
    p[4] = flag;
    if (flag & NetHelper::CCC_Crypto) {
        if (!encryptor) throw ArgumentNullError("encryptor");
        if (size) encryptor->Encrypt(payload, p + 9, size);
    } else if (size) {
        std::memcpy(p + 9, payload, size);
    }
    // Taken over the payload as sent, after any encryption, so the receiver can check it before
    // decrypting. Without the checksum flag the field is 0, and the decoder expects exactly that.
    int32_t crc = (flag & NetHelper::CCC_Crc) ? Crypto::Crc::Crc32(p + 9, size) : 0;
    NetHelper::WriteInt32(p + 5, crc);
}

Bytes MakeFrame(const uint8_t* payload, size_t size, Crypto::AesEncryptor* encryptor,
                uint8_t flag) {
    Bytes frame;
    MakeFrameInto(payload, size, encryptor, flag, frame);
    return frame;
}

// Turns a decompression failure into DecodeError, the type that the other malformed-frame checks
// throw.
Bytes UnZipChecked(const uint8_t* data, size_t size) {
    try {
        return Crypto::ZLib::UnZip(data, size);
    } catch (const Net::InvalidDataError& e) {
        throw DecodeError(e.what());
    }
}

}  // namespace

CPack::CPack(std::function<uint32_t()> draw) : draw_(std::move(draw)) {}

Bytes CPack::Encode(const Bytes& arr, Crypto::AesEncryptor* encryptor, int sidx, uint8_t cccflag) {
    Bytes frame;
    EncodeInto(arr, encryptor, sidx, cccflag, frame);
    return frame;
}

void CPack::EncodeInto(const Bytes& arr, Crypto::AesEncryptor* encryptor, int sidx, uint8_t,
                       Bytes& out) {
    // Only five bits of the index travel, so an sidx of 33 is sent as 1.
    uint8_t flag = static_cast<uint8_t>(sidx & 0x1F);
    uint32_t draw = draw_ ? draw_() : DefaultDraw();
    // Remainders 0, 1 and 2 select encryption, about three frames in ten: a draw of 42 encrypts,
    // 47 does not. The key stream moves only on encrypted frames, and the flag tells the receiver
    // to do the same.
    if (draw % 10 < 3) flag |= NetHelper::CCC_Crypto;
    MakeFrameInto(arr.data(), arr.size(), encryptor, flag, out);
}

Bytes CPack::EncodeWith(const uint8_t* payload, size_t size, Crypto::AesEncryptor* encryptor,
                        uint8_t flag) {
    if (!(flag & NetHelper::CCC_Compress)) return MakeFrame(payload, size, encryptor, flag);
    if ((flag & NetHelper::CCC_Crypto) && !encryptor) throw ArgumentNullError("encryptor");
    // Compress straight into the frame, then encrypt and checksum in place.
    if (size > static_cast<size_t>(LZ4_MAX_INPUT_SIZE))
        throw ArgumentError("Payload too large", "arr");
    int bound = LZ4_compressBound(static_cast<int>(size));
    // Room for the worst case, plus 9 header bytes and 4 for the uncompressed size.
    Bytes frame(static_cast<size_t>(bound) + 13);
    uint8_t* p = frame.data();
    int n = LZ4_compress_default(reinterpret_cast<const char*>(payload),
                                 reinterpret_cast<char*>(p + 13), static_cast<int>(size), bound);
    if (n <= 0) throw InvalidDataError("LZ4 compression failed");
    uint32_t v = static_cast<uint32_t>(size);
    // The uncompressed size goes in front of the LZ4 data, high byte first: 300 is written as 0,
    // 0, 1, 44.
    p[9] = static_cast<uint8_t>(v >> 24);
    p[10] = static_cast<uint8_t>(v >> 16);
    p[11] = static_cast<uint8_t>(v >> 8);
    p[12] = static_cast<uint8_t>(v);
    // The size prefix belongs to the body, so it is encrypted and checksummed with the compressed
    // data.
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

void CPack::DecodeInto(const Bytes& buffer, int offset, int size, Crypto::AesDecryptor* decryptor,
                       int ridx, Bytes& out) {
    if (offset < 0 || size < 0 ||
        static_cast<size_t>(offset) + static_cast<size_t>(size) > buffer.size())
        throw ArgumentOutOfRangeError("Offset and length were out of bounds for the array",
                                      "offset");
    DecodeBodyInto(buffer.data() + offset, size, decryptor, ridx, out);
}

Bytes CPack::DecodeBody(const uint8_t* body, int size, Crypto::AesDecryptor* decryptor, int ridx) {
    Bytes out;
    DecodeBodyInto(body, size, decryptor, ridx, out);
    return out;
}

void CPack::DecodeBodyInto(const uint8_t* body, int size, Crypto::AesDecryptor* decryptor, int ridx,
                           Bytes& out) {
    // Flag and checksum take five bytes; with less, the payload length computed below would wrap
    // round.
    if (size < 5) throw DecodeError("Recv error len " + std::to_string(size));
    uint8_t flag = body[0];
    int idx = flag & 0x1F;
    // The index is compared as it stands, so the caller must keep ridx within 0 to 31.
    if (idx != ridx) {
        throw DecodeError("Recv error idx " + std::to_string(idx) + "   lidx" +
                          std::to_string(ridx));
    }
    const uint8_t* payload = body + 5;
    size_t n = static_cast<size_t>(size) - 5;
    int32_t field = NetHelper::ToInt32(body + 1);
    // Checked before the decryptor is touched, so a frame refused here does not move the key
    // stream.
    int32_t expected = (flag & NetHelper::CCC_Crc) ? Crypto::Crc::Crc32(payload, n) : 0;
    if (field != expected) {
        throw DecodeError("Recv error crc32 " + std::to_string(field) + "   ncrc32" +
                          std::to_string(expected));
    }
    bool crypto = flag & NetHelper::CCC_Crypto;
    bool zip = flag & NetHelper::CCC_Compress;
    if (crypto && !decryptor) throw DecodeError("Recv error decryptor null");
    if (crypto && zip) {
        // Grows to the largest frame seen on this thread and is not shrunk, so n and not
        // scratch.size() bounds the valid data.
        thread_local Bytes scratch;
        if (scratch.size() < n) scratch.resize(n);
        decryptor->Decrypt(payload, scratch.data(), n);
        out = UnZipChecked(scratch.data(), n);
        return;
    }
    if (zip) {
        out = UnZipChecked(payload, n);
        return;
    }
    // Also clears what a reused array held before: an empty payload leaves out empty.
    out.resize(n);
    if (n == 0) return;
    if (crypto) {
        decryptor->Decrypt(payload, out.data(), n);
    } else {
        std::memcpy(out.data(), payload, n);
    }
}

}  // namespace Net::Common
