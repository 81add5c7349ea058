// Feeds arbitrary bytes to the WAV reader; a file it accepts must agree with its own header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "audio/wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto wav = audio::ReadWav(std::span<const std::uint8_t>(data, size));
        if (wav.data.size() != std::size_t(wav.samples) * wav.channels) std::abort();
        for (float v : wav.data)
            if (!(v >= -1 && v <= 1)) std::abort();
    } catch (const audio::WavError&) {
    }
    return 0;
}
