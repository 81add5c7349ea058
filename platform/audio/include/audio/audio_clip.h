// AudioClip: an asset of interleaved float samples (from a WAV file or made in code). Nothing
// sounds; the samples are there for tests and for whoever reads them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/asset_object.h"

namespace audio {

class AudioClip : public engine::AssetObject {
public:
    // Silent clip; throws std::invalid_argument for samples < 0, channels outside 1..8 or a
    // frequency outside 1..384000.
    static std::shared_ptr<AudioClip> Create(std::string name, int samples, int channels,
                                             int frequency);
    // Throws WavError (wav_reader.h) for bytes that are not a readable WAV file.
    static std::shared_ptr<AudioClip> FromWav(std::string name, std::span<const uint8_t> bytes);

    int Samples() const { return samples_; }  // frames
    int Channels() const { return channels_; }
    int Frequency() const { return frequency_; }
    float Length() const { return float(double(samples_) / frequency_); }  // seconds

    // Copies samples starting at frame `offset` into out (as many as fit and exist); false when
    // offset is outside the clip.
    bool GetData(std::span<float> out, int offset) const;
    bool SetData(std::span<const float> in, int offset);
    const std::vector<float>& Data() const { return data_; }

protected:
    std::shared_ptr<engine::AssetObject> CloneAsset() const override;

private:
    AudioClip(std::string name, int samples, int channels, int frequency);
    int samples_, channels_, frequency_;
    std::vector<float> data_;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

}  // namespace audio
