// Frame encode+decode for 64 B, 1 KiB and 16 KiB payloads with no flags, CRC, AES and AES+LZ4,
// printed beside OpenSSL AES-CTR, zlib crc32, LZ4 and memcpy on the same buffers in the same run.
#include <lz4.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "crypto/aes.h"
#include "net/cpack.h"

namespace {
// Counts calls to the replaced operator new from the whole program. Memory that a C library takes
// straight from malloc does not show up here.
std::atomic<long> g_allocs{0};
}

// The standard array form and std::allocator end up here too, so vector buffers are counted. A
// request for zero bytes asks for one, because malloc(0) may return null while operator new must
// not.
void* operator new(size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Both forms of delete must use free, since the memory came from malloc.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

using Net::Bytes;
using Clock = std::chrono::steady_clock;

// Best of several rounds, in nanoseconds per call.
double Measure(size_t bytes, const std::function<void()>& fn) {
    // Aims at about 16 MiB per round so that small payloads run long enough to time: 131072 calls
    // for 64 bytes, 15420 for 1 KiB and 1020 for 16 KiB. Very large sizes still get 200.
    size_t iters = std::max<size_t>(200, (64u << 20) / (bytes + 64) / 4);
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        auto t0 = Clock::now();
        for (size_t i = 0; i < iters; ++i) fn();
        double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / iters;
        if (ns < best) best = ns;
    }
    return best;
}

// Writes to a volatile cannot be dropped, so the work that produces the stored value has to be
// done.
volatile uint32_t g_sink;

}  // namespace

int main() {
    // Sixteen bytes, the size of an AES-128 key and also of its counter block, so one buffer
    // serves for both arguments.
    const Bytes key(16, 7);
    double ratio = 0;
    for (size_t size : {size_t{64}, size_t{1024}, size_t{16384}}) {
        Bytes payload(size);
        // Values 0 to 16 in a pattern that repeats after 251 bytes. LZ4 therefore finds long
        // matches at 1 KiB and 16 KiB, while 64 bytes end before the first repeat.
        for (size_t i = 0; i < size; ++i) payload[i] = static_cast<uint8_t>((i * 131) % 251 % 17);
        Bytes out(size + 64);

        // Raw primitives on the same buffers.
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, key.data(), key.data());
        // The context is set up once outside the timing and its counter runs on from call to call,
        // so the figure is the cipher's work without key setup.
        double aes = Measure(size, [&] {
            int outl = 0;
            EVP_EncryptUpdate(ctx, out.data(), &outl, payload.data(), static_cast<int>(size));
        });
        EVP_CIPHER_CTX_free(ctx);
        double crc = Measure(
            size, [&] { g_sink = static_cast<uint32_t>(crc32_z(0, payload.data(), size)); });
        double copy = Measure(size, [&] {
            std::memcpy(out.data(), payload.data(), size);
            g_sink = out[size / 2];
        });
        // Sized for the worst case, so compression cannot fail for lack of room.
        Bytes lzbuf(static_cast<size_t>(LZ4_compressBound(static_cast<int>(size))));
        int lzlen = 0;
        // One figure covers both directions, as the codec figures do. The length from compressing
        // is what decompression needs as its input size.
        double lz4 = Measure(size, [&] {
            lzlen = LZ4_compress_default(reinterpret_cast<const char*>(payload.data()),
                                         reinterpret_cast<char*>(lzbuf.data()),
                                         static_cast<int>(size), static_cast<int>(lzbuf.size()));
            LZ4_decompress_safe(reinterpret_cast<const char*>(lzbuf.data()),
                                reinterpret_cast<char*>(out.data()), lzlen, static_cast<int>(size));
        });
        std::printf("RESULT primitive_aes_ctr_ns_%zu %.1f\n", size, aes);
        std::printf("RESULT primitive_crc32_ns_%zu %.1f\n", size, crc);
        std::printf("RESULT primitive_lz4_roundtrip_ns_%zu %.1f\n", size, lz4);
        std::printf("RESULT primitive_memcpy_ns_%zu %.1f\n", size, copy);

        struct Mode {
            const char* name;
            uint8_t flag;
        };
        // The flags are bits that combine: 0x60 is 0x20 with 0x40, and 0xC0 is 0x40 with 0x80, the
        // LZ4 bit.
        const Mode modes[] = {
            {"none", 0x00}, {"crc", 0x20}, {"aes", 0x40}, {"aes_crc", 0x60}, {"aes_lz4", 0xC0}};
        for (const auto& m : modes) {
            // Each mode gets a fresh pair. Every frame that enc produces is decoded once by dec,
            // in order, so the two go through the same sequence.
            Crypto::AesEncryptor enc(key, key);
            Crypto::AesDecryptor dec(key, key);
            // Warm the per-thread scratch buffer so only steady-state allocations are counted.
            {
                Bytes f = Net::Common::CPack::EncodeWith(payload.data(), size, &enc, m.flag);
                // The decoder takes the frame without its first four bytes, so pointer and length
                // both move by 4.
                Net::Common::CPack::DecodeBody(f.data() + 4, static_cast<int>(f.size() - 4), &dec,
                                               0);
            }
            long a0 = g_allocs.load();
            const int probe = 100;
            for (int i = 0; i < probe; ++i) {
                Bytes f = Net::Common::CPack::EncodeWith(payload.data(), size, &enc, m.flag);
                Bytes p = Net::Common::CPack::DecodeBody(f.data() + 4,
                                                         static_cast<int>(f.size() - 4), &dec, 0);
            }
            // The average for one encode plus one decode, including the buffers of the two
            // returned vectors.
            double allocs = double(g_allocs.load() - a0) / probe;
            double ns = Measure(size, [&] {
                Bytes f = Net::Common::CPack::EncodeWith(payload.data(), size, &enc, m.flag);
                Bytes p = Net::Common::CPack::DecodeBody(f.data() + 4,
                                                         static_cast<int>(f.size() - 4), &dec, 0);
                g_sink = p.empty() ? 0 : p[0];
            });
            std::printf("RESULT codec_%s_ns_%zu %.1f\n", m.name, size, ns);
            // Counts payload bytes, not frame bytes, over the whole round trip: 16384 bytes in
            // 10000 ns gives 1562.5 MiB/s.
            std::printf("RESULT codec_%s_mib_s_%zu %.1f\n", m.name, size,
                        double(size) / ns * 1e9 / (1 << 20));
            std::printf("RESULT codec_%s_allocs_per_frame_%zu %.2f\n", m.name, size, allocs);
            // Encoding and decoding each run the cipher and the checksum, hence twice both
            // primitives. The ratio stays 0 if the 16384 size or the 0x60 mode is taken out of the
            // lists.
            if (size == 16384 && m.flag == 0x60) ratio = ns / (2 * aes + 2 * crc);
        }
    }
    std::printf("RESULT ratio_codec_vs_primitives_16k %.3f\n", ratio);
    return 0;
}
