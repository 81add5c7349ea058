// RIFF/WAVE parsing with every size checked against the bytes at hand.
#include "audio/wav_reader.h"

#include <cstring>

namespace audio {
namespace {

// Turns the bytes of a WAV file into interleaved floats. ReadWav first walks the chunks and only
// notes the format fields and where the samples lie, then checks the fields against each other,
// and last converts value by value through Sample. Because the checks wait for the end of the
// walk, the format chunk may come before or after the data. Multi-byte fields are put together
// byte by byte, low byte first, so neither alignment nor the host's byte order matters.
uint32_t U32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
uint16_t U16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

constexpr uint16_t kPcm = 1;
constexpr uint16_t kFloat = 3;
constexpr uint16_t kExtensible = 0xFFFE;

float Sample(const uint8_t* p, int bits, bool is_float) {
    if (is_float) {
        float f;
        uint32_t u = U32(p);
        std::memcpy(&f, &u, 4);
        // NaN fails both comparisons below and would pass through the clamp unchanged.
        if (!(f == f)) return 0;  // NaN
        return f < -1 ? -1 : (f > 1 ? 1 : f);
    }
    switch (bits) {
        case 8:
            // 8-bit samples are unsigned with silence at 128: 0xC0 is 192, giving 64 / 128 = 0.5.
            return (int(p[0]) - 128) / 128.0f;
        case 16:
            return int16_t(U16(p)) / 32768.0f;
        case 24: {
            // The three bytes go to the top of the word so that the shift back carries the sign
            // down. Bytes 00 00 80 become 0x80000000, then -8388608, then -1.
            int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
            return float(v >> 8) / 8388608.0f;
        }
        default:
            return float(double(int32_t(U32(p))) / 2147483648.0);
    }
}

}  // namespace

WavData ReadWav(std::span<const uint8_t> bytes) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        throw WavError("not a RIFF/WAVE file");
    size_t pos = 12;
    bool have_format = false;
    uint16_t format = 0, channels = 0, bits = 0, block = 0;
    uint32_t rate = 0;
    const uint8_t* data = nullptr;
    size_t data_size = 0;
    int chunks = 0;
    while (pos + 8 <= bytes.size()) {
        if (++chunks > WavLimits::kMaxChunks) throw WavError("too many chunks");
        const uint8_t* head = bytes.data() + pos;
        uint32_t size = U32(head + 4);
        size_t body = pos + 8;
        // body is at most bytes.size() here, so the subtraction cannot wrap.
        if (size > bytes.size() - body) {
            // A truncated data chunk at the end is taken as far as it goes; others are refused.
            if (std::memcmp(head, "data", 4) != 0) throw WavError("chunk runs past the end");
            size = uint32_t(bytes.size() - body);
        }
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (size < 16) throw WavError("format chunk too short");
            const uint8_t* f = bytes.data() + body;
            format = U16(f);
            channels = U16(f + 2);
            rate = U32(f + 4);
            block = U16(f + 12);
            bits = U16(f + 14);
            if (format == kExtensible) {
                if (size < 40) throw WavError("extensible format chunk too short");
                format = U16(f + 24);  // first two bytes of the sub-format GUID
            }
            have_format = true;
        } else if (std::memcmp(head, "data", 4) == 0 && !data) {
            // The first data chunk counts and later ones are skipped, while a repeated format
            // chunk overwrites the earlier one.
            data = bytes.data() + body;
            data_size = size;
        }
        // A 3-byte chunk moves on by 4. The step may pass the end by one, which ends the loop.
        pos = body + size + (size & 1);  // chunks are padded to even sizes
    }
    if (!have_format) throw WavError("no format chunk");
    if (!data) throw WavError("no data chunk");
    if (channels < 1 || channels > WavLimits::kMaxChannels)
        throw WavError("unsupported channel count " + std::to_string(channels));
    if (rate < 1 || rate > uint32_t(WavLimits::kMaxFrequency))
        throw WavError("unsupported sample rate " + std::to_string(rate));
    bool is_float = format == kFloat;
    if (!((format == kPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
          (is_float && bits == 32)))
        throw WavError("unsupported sample format " + std::to_string(format) + "/" +
                       std::to_string(bits));
    size_t width = bits / 8;
    // Also makes block nonzero for the division below, since width and channels are at least 1 by
    // now.
    if (block != width * channels) throw WavError("block size disagrees with the format");
    if (data_size > WavLimits::kMaxSampleBytes) throw WavError("sample data too large");
    WavData out;
    out.channels = channels;
    out.frequency = int(rate);
    // Rounds down, so a partial last frame is dropped: 5 bytes of 4-byte frames give 1. The loop
    // below therefore stays inside the data chunk.
    out.samples = int(data_size / block);
    out.data.resize(size_t(out.samples) * channels);
    const uint8_t* p = data;
    for (float& v : out.data) {
        v = Sample(p, bits, is_float);
        p += width;
    }
    return out;
}

}  // namespace audio
