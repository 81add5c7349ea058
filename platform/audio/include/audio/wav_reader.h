// WAV reader: RIFF/WAVE bytes to interleaved float samples in [-1, 1]. Reads integer PCM of 8,
// 16, 24 and 32 bits and 32-bit float, plain or in the extensible format header. Bounded: at
// most kMaxChannels channels, kMaxChunks chunks and kMaxSampleBytes of sample data; a clip
// whose header disagrees with its data is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace audio {

class WavError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct WavLimits {
    static constexpr int kMaxChannels = 8;
    static constexpr int kMaxChunks = 64;
    static constexpr int kMaxFrequency = 384000;
    static constexpr size_t kMaxSampleBytes = size_t(64) << 20;
};

struct WavData {
    int channels = 0;
    int frequency = 0;
    int samples = 0;          // frames: one sample of every channel
    std::vector<float> data;  // samples * channels values, interleaved
};

// Throws WavError with the reason ("not a RIFF/WAVE file", "unsupported sample format", ...).
WavData ReadWav(std::span<const uint8_t> bytes);

}  // namespace audio
