// Graphics::Blit: copies a source image into a destination through a material. Each shader
// name can have a CPU pass registered that computes the destination (a blit through a shader
// without one copies); every blit is logged for tests to read (the newest few thousand are kept).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace render {

class Material;
class RenderImage;

// source may be none (a blit from nothing); destination is never none.
using BlitPass = std::function<void(const RenderImage* source, RenderImage& destination,
                                    const Material& material, int pass)>;

struct BlitRecord {
    std::string shader;  // "" for a plain copy
    int pass = -1;
    int sourceId = 0;       // instance ids, 0 for none
    int destinationId = 0;  // 0 when the destination was the screen
};

class Graphics {
public:
    static void RegisterPass(std::string shader_name, BlitPass pass);
    // A destination of none is the screen (logged, not kept). Sizes may differ: the source is
    // sampled at the nearest pixel.
    static void Blit(const std::shared_ptr<RenderImage>& source,
                     const std::shared_ptr<RenderImage>& destination);
    static void Blit(const std::shared_ptr<RenderImage>& source,
                     const std::shared_ptr<RenderImage>& destination, const Material& material,
                     int pass = -1);
    static const std::vector<BlitRecord>& BlitLog();
    static void ClearBlitLog();
};

}  // namespace render
