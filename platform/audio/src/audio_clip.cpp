// AudioClip creation, sample access and copying.
#include "audio/audio_clip.h"

#include <algorithm>
#include <stdexcept>

#include "audio/wav_reader.h"

namespace audio {

// Builds clips of interleaved float samples and copies blocks of them in and out. Create and
// FromWav fill data_ with samples_ * channels_ values, and GetData, SetData and CloneAsset rely on
// that size. Offsets count frames, while the spans count single floats.
AudioClip::AudioClip(std::string name, int samples, int channels, int frequency)
    : engine::AssetObject(std::move(name)),
      samples_(samples),
      channels_(channels),
      frequency_(frequency) {}

AudioClipPtr AudioClip::Create(std::string name, int samples, int channels, int frequency) {
    if (samples < 0) throw std::invalid_argument("audio clip length must not be negative");
    if (channels < 1 || channels > WavLimits::kMaxChannels)
        throw std::invalid_argument("audio clip channel count out of range");
    if (frequency < 1 || frequency > WavLimits::kMaxFrequency)
        throw std::invalid_argument("audio clip frequency out of range");
    // The cast comes first so that the product is not worked out in int. The bound is 128 MiB,
    // which is 16,777,216 stereo frames.
    if (size_t(samples) * channels * sizeof(float) > WavLimits::kMaxSampleBytes * 2)
        throw std::invalid_argument("audio clip too large");
    auto clip = AudioClipPtr(new AudioClip(std::move(name), samples, channels, frequency));
    clip->data_.assign(size_t(samples) * channels, 0.0f);
    return clip;
}

AudioClipPtr AudioClip::FromWav(std::string name, std::span<const uint8_t> bytes) {
    WavData wav = ReadWav(bytes);
    auto clip =
        AudioClipPtr(new AudioClip(std::move(name), wav.samples, wav.channels, wav.frequency));
    clip->data_ = std::move(wav.data);
    return clip;
}

bool AudioClip::GetData(std::span<float> out, int offset) const {
    if (offset < 0 || offset > samples_) return false;
    size_t start = size_t(offset) * channels_;
    // An offset equal to samples_ is accepted and copies nothing. With 1000 stereo frames and
    // offset 990, 20 floats are left; the rest of a longer span stays untouched and the result is
    // still true.
    size_t n = std::min(out.size(), data_.size() - start);
    std::copy_n(data_.begin() + std::ptrdiff_t(start), n, out.begin());
    return true;
}

bool AudioClip::SetData(std::span<const float> in, int offset) {
    if (offset < 0 || offset > samples_) return false;
    size_t start = size_t(offset) * channels_;
    size_t n = std::min(in.size(), data_.size() - start);
    std::copy_n(in.begin(), n, data_.begin() + std::ptrdiff_t(start));
    return true;
}

std::shared_ptr<engine::AssetObject> AudioClip::CloneAsset() const {
    auto copy = AudioClipPtr(new AudioClip({}, samples_, channels_, frequency_));
    // The samples are copied in full, so later SetData calls on either clip do not show in the
    // other.
    copy->data_ = data_;
    return copy;
}

}  // namespace audio
