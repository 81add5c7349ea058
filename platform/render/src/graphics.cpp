// Blits through registered CPU passes, and their log.
#include "render/graphics.h"

#include "render/material.h"
#include "render/render_image.h"
#include "render_state.h"

namespace render {
namespace {

// Copies one image into another, pixel by pixel, or hands the work to a CPU pass registered under
// a shader's name, and logs each request. The plain Blit goes straight here; the material Blit
// looks up its shader's name in the pass table and falls back to this copy when no pass is found.
// Sizes may differ, since source pixels are picked by scaled position without blending. Passes and
// log sit in the module state, so an engine reset drops both.
void Copy(const RenderImage* source, RenderImage& destination) {
    for (int y = 0; y < destination.Height(); ++y)
        for (int x = 0; x < destination.Width(); ++x) {
            if (!source) {
                destination.SetPixel(x, y, engine::Color::Clear());
                continue;
            }
            // Widened to 64 bits so the product cannot overflow. Copying width 4 to width 2, x = 1
            // reads column 1 * 4 / 2 = 2.
            int sx = int(int64_t(x) * source->Width() / destination.Width());
            int sy = int(int64_t(y) * source->Height() / destination.Height());
            destination.SetPixel(x, y, source->GetPixel(sx, sy));
        }
}

}  // namespace

void Graphics::RegisterPass(std::string shader_name, BlitPass pass) {
    detail::EnsureHooked();
    detail::State().passes[std::move(shader_name)] = std::move(pass);
}

namespace {
void LogBlit(BlitRecord record) {
    auto& log = detail::State().blit_log;
    // At 4096 records the oldest 2048 go at once, so the front of the vector is not shifted on
    // each blit.
    if (log.size() >= detail::kMaxBlitLog)
        log.erase(log.begin(), log.begin() + std::ptrdiff_t(log.size() / 2));
    log.push_back(std::move(record));
}
}  // namespace

void Graphics::Blit(const RenderImagePtr& source, const RenderImagePtr& destination) {
    if (destination) Copy(source.get(), *destination);
    LogBlit(
        {"", -1, source ? source->InstanceId() : 0, destination ? destination->InstanceId() : 0});
}

void Graphics::Blit(const RenderImagePtr& source, const RenderImagePtr& destination,
                    const Material& material, int pass) {
    auto& s = detail::State();
    std::string shader = material.GetShader() ? material.GetShader()->Name() : std::string();
    // Logged ahead of the destination check, so a blit to null still leaves a record, with
    // destination id 0.
    LogBlit({shader, pass, source ? source->InstanceId() : 0,
             destination ? destination->InstanceId() : 0});
    if (!destination) return;
    auto it = s.passes.find(shader);
    if (it == s.passes.end()) {
        Copy(source.get(), *destination);
        return;
    }
    // Copied because a pass that registers its own name again would replace the stored function
    // while it runs.
    BlitPass run = it->second;  // the pass may register others
    run(source.get(), *destination, material, pass);
}

const std::vector<BlitRecord>& Graphics::BlitLog() {
    return detail::State().blit_log;
}
void Graphics::ClearBlitLog() {
    detail::State().blit_log.clear();
}

}  // namespace render
