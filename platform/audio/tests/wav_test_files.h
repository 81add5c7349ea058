// Builds small WAV files for the tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace audio::testing {

inline void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void PutTag(std::vector<uint8_t>& b, const char* tag) {
    // One byte at a time: g++ 12 warns falsely about a range insert into an empty vector.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(tag[i]));
}

struct WavSpec {
    uint16_t format = 1;
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint16_t bits = 16;
    int block = -1;            // -1: channels * bits / 8
    bool extensible = false;   // format goes into the sub-format
    bool extra_chunk = false;  // an odd-sized chunk before the data
};

inline std::vector<uint8_t> MakeWav(const WavSpec& s, const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> b;
    PutTag(b, "RIFF");
    Put32(b, 0);
    PutTag(b, "WAVE");
    PutTag(b, "fmt ");
    Put32(b, s.extensible ? 40 : 16);
    Put16(b, s.extensible ? 0xFFFE : s.format);
    Put16(b, s.channels);
    Put32(b, s.rate);
    uint16_t block = s.block >= 0 ? uint16_t(s.block) : uint16_t(s.channels * s.bits / 8);
    Put32(b, s.rate * block);
    Put16(b, block);
    Put16(b, s.bits);
    if (s.extensible) {
        Put16(b, 22);
        Put16(b, s.bits);
        Put32(b, 0);
        Put16(b, s.format);
        b.insert(b.end(), 14, 0);
    }
    if (s.extra_chunk) {
        PutTag(b, "LIST");
        Put32(b, 3);
        b.insert(b.end(), {1, 2, 3, 0});  // padded to even
    }
    PutTag(b, "data");
    Put32(b, uint32_t(samples.size()));
    b.insert(b.end(), samples.begin(), samples.end());
    uint32_t riff = uint32_t(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    return b;
}

}  // namespace audio::testing
