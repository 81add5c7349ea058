// The reference passes as Graphics blit passes, and the plain loops over float buffers.
#include "tamskg/testing/image_passes.h"

#include <memory>

#include "pass_kernels.h"
#include "render/graphics.h"
#include "render/material.h"
#include "render/render_image.h"

namespace CasualGame::TamskGShared::testing {
namespace {

using render::ImageFormat;
using render::Material;
using render::RenderImage;
using View = kernels::FloatView<float>;
using ConstView = kernels::FloatView<const float>;

// Per-pixel access to any image (8-bit ones).
struct PixelView {
    // Not owned, so the image must outlive the view. Set can be const because it changes the image
    // and not the pointer.
    RenderImage* image;
    int Width() const { return image->Width(); }
    int Height() const { return image->Height(); }
    engine::Color Get(int x, int y) const { return image->GetPixel(x, y); }
    void Set(int x, int y, engine::Color c) const { image->SetPixel(x, y, c); }
};

// The view points into the vector's storage and is valid only until pixels is resized or
// destroyed. The same goes for Mutable.
ConstView Const(const FloatImage& i) {
    return {i.pixels.data(), i.width, i.height};
}
View Mutable(FloatImage& i) {
    return {i.pixels.data(), i.width, i.height};
}

// A null image counts as float, so a pass without a second input can still take the fast path.
bool IsFloat(const RenderImage* i) {
    return !i || i->Format() == ImageFormat::RGBAFloat;
}

// Runs f with views of the images: float buffers when all are float, per-pixel access else.
template <class F>
void WithViews(const RenderImage& s, const RenderImage* extra, RenderImage& d, F&& f) {
    // One image that is not float sends all of them through per-pixel access. f is compiled for
    // both kinds of view, so callers pass a generic lambda.
    if (IsFloat(&s) && IsFloat(extra) && IsFloat(&d)) {
        ConstView sv{s.FloatPixels().data(), s.Width(), s.Height()};
        // Without a second image the source view stands in, so f receives a valid view in either
        // case.
        ConstView ev =
            extra ? ConstView{extra->FloatPixels().data(), extra->Width(), extra->Height()} : sv;
        f(sv, ev, View{d.FloatPixels().data(), d.Width(), d.Height()});
        return;
    }
    // The cast is needed because PixelView holds a non-const pointer. The kernels only call Get on
    // the first two views, so the inputs are not written.
    PixelView sv{const_cast<RenderImage*>(&s)};
    PixelView ev{const_cast<RenderImage*>(extra ? extra : &s)};
    f(sv, ev, PixelView{&d});
}

// Gives null both when no texture is set and when the texture is not a RenderImage. The pointer is
// not owning, so the texture has to stay alive for the duration of the pass.
const RenderImage* Texture(const Material& m, int id) {
    return dynamic_cast<const RenderImage*>(m.GetTexture(id).get());
}

struct Ids {
    int blurAmount = render::Shader::PropertyToID("_BlurAmount");
    int bloomColor = render::Shader::PropertyToID("_BloomColor");
    int bloomData = render::Shader::PropertyToID("_BloomData");
    int bloomTex = render::Shader::PropertyToID("_BloomTex");
    int blurTex = render::Shader::PropertyToID("_BlurTex");
    int intensity = render::Shader::PropertyToID("_Intensity");
    int radius = render::Shader::PropertyToID("_Radius");
    int area = render::Shader::PropertyToID("_Area");
    int sharpness = render::Shader::PropertyToID("_Sharpness");
    int threshold = render::Shader::PropertyToID("_Threshold");
};
const Ids& Id() {
    static const Ids ids;  // property ids stay for the process
    return ids;
}

// Passes 0 and 1 shrink the image, with the threshold applied in pass 0 only; pass 2 adds a
// smaller level and later ones combine. A null source clears the target.
void BloomPass(const RenderImage* source, RenderImage& d, const Material& m, int pass) {
    if (!source) return d.Fill(engine::Color::Clear());
    const Ids& id = Id();
    const RenderImage* bloom = pass >= 2 ? Texture(m, id.bloomTex) : nullptr;
    // With no bloom texture set, the source takes its place, so pass 2 then adds the source,
    // scaled by the blur amount, to itself.
    if (pass >= 2 && !bloom) bloom = source;
    WithViews(*source, bloom, d, [&](const auto& s, const auto& b, const auto& out) {
        switch (pass) {
            case 0: {
                engine::Vector4 data = m.GetVector(id.bloomData);
                kernels::DownsampleThreshold(s, out, data);
                break;
            }
            case 1:
                kernels::Downsample(s, out);
                break;
            case 2:
                kernels::UpsampleAdd(s, b, out, m.GetFloat(id.blurAmount));
                break;
            default:
                kernels::Combine(s, b, out, m.GetColor(id.bloomColor));
                break;
        }
    });
}

// Pass 0 computes occlusion, pass 1 halves it and may be repeated, and pass 2 applies it to the
// source.
void SSAOPass(const RenderImage* source, RenderImage& d, const Material& m, int pass) {
    if (!source) return d.Fill(engine::Color::Clear());
    const Ids& id = Id();
    const RenderImage* blur = pass == 2 ? Texture(m, id.blurTex) : nullptr;
    // Without a blur texture the source is used, and its own red channel then acts as the
    // occlusion factor.
    if (pass == 2 && !blur) blur = source;
    WithViews(*source, blur, d, [&](const auto& s, const auto& b, const auto& out) {
        switch (pass) {
            case 0:
                kernels::Occlusion(s, out, m.GetFloat(id.intensity), m.GetFloat(id.radius),
                                   m.GetFloat(id.area), m.IsKeywordEnabled("FAST"));
                break;
            case 1:
                kernels::Downsample(s, out);
                break;
            default:
                kernels::ApplyOcclusion(s, b, out);
                break;
        }
    });
}

// The shader has one pass here, so the pass index is ignored.
void FXAAPass(const RenderImage* source, RenderImage& d, const Material& m, int) {
    if (!source) return d.Fill(engine::Color::Clear());
    const Ids& id = Id();
    WithViews(*source, nullptr, d, [&](const auto& s, const auto&, const auto& out) {
        kernels::Fxaa(s, out, m.GetFloat(id.sharpness), m.GetFloat(id.threshold));
    });
}

}  // namespace

void RegisterReferencePasses() {
    render::Graphics::RegisterPass(kBloomShader, &BloomPass);
    render::Graphics::RegisterPass(kSSAOShader, &SSAOPass);
    render::Graphics::RegisterPass(kFXAAShader, &FXAAPass);
}

// Sizes are halved before the first level is added, and never drop below 1. A 20x6 source with
// four levels gives 10x3, 5x1, 2x1 and 1x1. Earlier contents of both lists are discarded.
void MakeBloomLevels(int w, int h, int levels, std::vector<FloatImage>& down,
                     std::vector<FloatImage>& up) {
    down.clear();
    up.clear();
    for (int i = 0; i < levels; ++i) {
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
        down.emplace_back(w, h);
        up.emplace_back(w, h);
    }
}

// Needs at least one level, as down[0] is used unchecked. With three levels, src fills down[0],
// then down[1] and down[2]. Going back, up[1] is down[1] plus blurred down[2], and up[0] is
// down[0] plus blurred up[1], which is combined with src.
void PlainBloom(const FloatImage& src, FloatImage& dst, const BloomValues& v,
                std::vector<FloatImage>& down, std::vector<FloatImage>& up) {
    const int n = int(down.size());
    kernels::DownsampleThreshold(Const(src), Mutable(down[0]), v.bloomData);
    for (int i = 0; i + 1 < n; ++i)
        kernels::Downsample(Const(down[size_t(i)]), Mutable(down[size_t(i) + 1]));
    // The index is signed because it ends at -1. With a single level it starts there and the loop
    // is skipped.
    for (int j = n - 2; j >= 0; --j) {
        // The first step up has no earlier up result, so it starts from the smallest down level.
        const FloatImage& bloom = j == n - 2 ? down[size_t(n) - 1] : up[size_t(j) + 1];
        kernels::UpsampleAdd(Const(down[size_t(j)]), Const(bloom), Mutable(up[size_t(j)]),
                             v.blurAmount);
    }
    // With one level nothing was written to up, so the thresholded level is used directly.
    const FloatImage& bloom = n == 1 ? down[0] : up[0];
    kernels::Combine(Const(src), Const(bloom), Mutable(dst), v.bloomColor);
}

// Occlusion goes into a and is averaged down through b to c, and those two reductions are the
// blur. Each buffer must be separate from the one it is made from, since the kernels read
// neighbouring pixels.
void PlainSSAO(const FloatImage& src, FloatImage& dst, const SSAOValues& v, FloatImage& a,
               FloatImage& b, FloatImage& c) {
    kernels::Occlusion(Const(src), Mutable(a), v.intensity, v.radius, v.area, v.fast);
    kernels::Downsample(Const(a), Mutable(b));
    kernels::Downsample(Const(b), Mutable(c));
    kernels::ApplyOcclusion(Const(src), Const(c), Mutable(dst));
}

// dst must not share storage with src, because each pixel also reads the row below, which would
// already be overwritten.
void PlainFXAA(const FloatImage& src, FloatImage& dst, float sharpness, float threshold) {
    kernels::Fxaa(Const(src), Mutable(dst), sharpness, threshold);
}

}  // namespace CasualGame::TamskGShared::testing
