// WAV reading: sample formats, chunk walking, and refusal of files that disagree with
// themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_clip.h"
#include "audio/wav_reader.h"
#include "wav_test_files.h"

namespace {

using audio::ReadWav;
using audio::WavError;
using audio::testing::MakeWav;
using audio::testing::WavSpec;

// Feeds ReadWav small files built in memory by MakeWav and checks the samples, the refusals and
// the handling of a cut-off file. Each test starts from a WavSpec whose defaults give 16-bit mono
// PCM at 8000 Hz and changes only the fields it is about. The last test goes on through AudioClip,
// from loading to cloning. The expected values are fractions that a float holds exactly, so whole
// vectors can be compared for equality.
TEST(AudioWavReader, SampleFormats) {
    struct Row {
        const char* name;
        WavSpec spec;
        std::vector<uint8_t> bytes;
        std::vector<float> expected;
    };
    // Bytes are low byte first: 00 40 is 0x4000, or 16384 / 32768 = 0.5. In the float row the
    // second value is 0x40800000, which is 4.0 and is clamped to 1.
    const Row rows[] = {
        {"pcm16 mono", {}, {0x00, 0x40, 0x00, 0xC0}, {0.5f, -0.5f}},
        {"pcm8 stereo",
         {.channels = 2, .bits = 8},
         {0x80, 0xC0, 0x00, 0xFF},
         {0, 0.5f, -1, 127 / 128.0f}},
        {"pcm24", {.bits = 24}, {0x00, 0x00, 0x40, 0x00, 0x00, 0x80}, {0.5f, -1}},
        {"pcm32", {.bits = 32}, {0, 0, 0, 0x40}, {0.5f}},
        {"float32 clamped",
         {.format = 3, .bits = 32},
         {0, 0, 0, 0x3F, 0, 0, 0x80, 0x40},
         {0.5f, 1}},
        {"extensible pcm16", {.extensible = true}, {0x00, 0x40}, {0.5f}},
        {"odd chunk before data", {.extra_chunk = true}, {0x00, 0x40}, {0.5f}},
    };
    for (const auto& row : rows) {
        auto wav = ReadWav(MakeWav(row.spec, row.bytes));
        EXPECT_EQ(wav.data, row.expected) << row.name;
        EXPECT_EQ(wav.channels, row.spec.channels) << row.name;
        EXPECT_EQ(wav.samples, int(row.expected.size()) / row.spec.channels) << row.name;
    }
}

TEST(AudioWavReader, RefusesBrokenFiles) {
    auto good = MakeWav({}, {0, 0});
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    auto no_riff = good;
    no_riff[0] = 'X';
    auto long_fmt = good;
    // The size field starts at byte 16, after the 12-byte header and the 4-byte tag, so the chunk
    // now claims 65535 bytes.
    long_fmt[16] = 0xFF;  // fmt size runs past the end
    long_fmt[17] = 0xFF;
    std::vector<uint8_t> header_only(good.begin(), good.begin() + 12);
    // 36 bytes are the 12-byte header, the 8-byte chunk head and 16 bytes of format, so the file
    // ends just before the data chunk.
    std::vector<uint8_t> no_data(good.begin(), good.begin() + 36);
    // Rows break one thing where they can: nine channels come with 18 bytes, one whole frame, so
    // that only the channel count is wrong.
    const Row rows[] = {
        {"empty", {}},
        {"not riff", no_riff},
        {"header only", header_only},
        {"no data chunk", no_data},
        {"format chunk past the end", long_fmt},
        {"no channels", MakeWav({.channels = 0}, {0, 0})},
        {"nine channels", MakeWav({.channels = 9}, std::vector<uint8_t>(18))},
        {"zero rate", MakeWav({.rate = 0}, {0, 0})},
        {"12-bit", MakeWav({.bits = 12}, {0, 0})},
        {"float64", MakeWav({.format = 3, .bits = 64}, std::vector<uint8_t>(8))},
        {"mu-law", MakeWav({.format = 7, .bits = 8}, {0})},
        {"block disagrees", MakeWav({.block = 3}, {0, 0})},
    };
    // Only the exception type is checked, so a row also passes when another check refuses it
    // first.
    for (const auto& row : rows) EXPECT_THROW(ReadWav(row.bytes), WavError) << row.name;
}

TEST(AudioWavReader, TruncatedDataKeepsTheWholeFramesThatArrived) {
    auto bytes = MakeWav({.channels = 2}, {0, 0x40, 0, 0x40, 0, 0xC0, 0, 0xC0});
    // 5 of the 8 data bytes remain, which is one 4-byte stereo frame and a byte that is dropped.
    bytes.resize(bytes.size() - 3);
    auto wav = ReadWav(bytes);
    EXPECT_EQ(wav.samples, 1);
    EXPECT_EQ(wav.data, (std::vector<float>{0.5f, 0.5f}));
}

TEST(AudioWavReader, ClipFromWavHasItsLengthAndCopies) {
    std::vector<uint8_t> samples(8000 * 2);  // one second of 16-bit mono at 8 kHz
    auto clip = audio::AudioClip::FromWav("beep", MakeWav({}, samples));
    EXPECT_EQ(clip->Name(), "beep");
    EXPECT_FLOAT_EQ(clip->Length(), 1);
    EXPECT_EQ(clip->Frequency(), 8000);
    std::vector<float> one = {0.25f};
    EXPECT_TRUE(clip->SetData(one, 10));
    // The clip has 8000 frames, so 8000 would still be accepted as an offset and 8001 is the first
    // one refused.
    EXPECT_FALSE(clip->SetData(one, 8001));
    auto copy = engine::Instantiate(clip);
    EXPECT_EQ(copy->Name(), "beep(Clone)");
    std::vector<float> out(1);
    // The copy was made after SetData, so it must carry the changed sample at frame 10.
    EXPECT_TRUE(copy->GetData(out, 10));
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_THROW(audio::AudioClip::Create("x", 1, 0, 8000), std::invalid_argument);
}

}  // namespace
