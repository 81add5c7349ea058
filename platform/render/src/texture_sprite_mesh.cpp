// Texture pixels, sprites and meshes.
#include <algorithm>
#include <stdexcept>

#include "render/mesh.h"
#include "render/sprite.h"
#include "render/texture.h"

namespace render {

// Stores texture pixels as four bytes each in RGBA order, builds sprites on top of shared textures
// and checks mesh indices. GetPixel and SetPixel both send their coordinates through Index, which
// applies the wrap mode, and then flip the row; a write also clears uploaded. Mesh bounds change
// on RecalculateBounds or Clear, not when vertices are edited. Cloned textures and meshes get
// their own data, while a cloned sprite points at the same texture.
Texture2D::Texture2D(int width, int height, std::string name) : AssetObject(std::move(name)) {
    // Must come before the allocation: a negative side cast to size_t would ask for an enormous
    // buffer.
    if (width < 1 || height < 1 || width > assets::kMaxImageSide || height > assets::kMaxImageSide)
        throw std::invalid_argument("texture size out of range");
    image.width = width;
    image.height = height;
    image.rgba.assign(size_t(width) * height * 4, 0);
}

// Rewrites x and y in place so that they fall inside the image. False means the image has no size
// or its buffer is shorter than width * height * 4, and the caller must not index it.
bool Texture2D::Index(int& x, int& y) const {
    int w = image.width, h = image.height;
    if (w <= 0 || h <= 0 || image.rgba.size() < size_t(w) * h * 4) return false;
    if (wrapMode == WrapMode::Clamp) {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
    } else {
        // In C++ the remainder of a negative number is negative or zero, hence the added w: with w
        // = 2, x = -1 gives -1, then 1, then 1.
        x = ((x % w) + w) % w;
        y = ((y % h) + h) % h;
    }
    return true;
}

// The image's rows run top to bottom; texture row 0 is the bottom one.
engine::Color Texture2D::GetPixel(int x, int y) const {
    if (!Index(x, y)) return engine::Color::Clear();
    size_t i = (size_t(image.height - 1 - y) * image.width + x) * 4;
    const auto* p = &image.rgba[i];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture2D::SetPixel(int x, int y, engine::Color c) {
    if (!Index(x, y)) return;
    size_t i = (size_t(image.height - 1 - y) * image.width + x) * 4;
    // Clamping keeps the cast within 0 to 255, and the added 0.5 rounds to the nearest step: 0.5
    // becomes 127.5 + 0.5 = 128.
    auto byte = [](float v) { return std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    image.rgba[i] = byte(c.r);
    image.rgba[i + 1] = byte(c.g);
    image.rgba[i + 2] = byte(c.b);
    image.rgba[i + 3] = byte(c.a);
    uploaded = false;
}

std::shared_ptr<engine::AssetObject> Texture2D::CloneAsset() const {
    auto c = std::make_shared<Texture2D>();
    c->image = image;
    c->mipChain = mipChain;
    c->filterMode = filterMode;
    c->wrapMode = wrapMode;
    c->mipMapBias = mipMapBias;
    c->uploaded = uploaded;
    return c;
}

std::shared_ptr<Sprite> Sprite::Create(Texture2DPtr texture, engine::Rect rect,
                                       engine::Vector2 pivot, float pixelsPerUnit) {
    auto s = std::make_shared<Sprite>(texture ? texture->Name() : std::string());
    s->texture = std::move(texture);
    s->rect = rect;
    s->pivot = pivot;
    // Zero or a negative value falls back to 100, which keeps Size from dividing by zero.
    s->pixelsPerUnit = pixelsPerUnit > 0 ? pixelsPerUnit : 100;
    return s;
}

engine::Vector2 Sprite::Size() const {
    float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 100;
    return {rect.width / ppu, rect.height / ppu};
}

std::shared_ptr<engine::AssetObject> Sprite::CloneAsset() const {
    auto c = Create(texture, rect, pivot, pixelsPerUnit);
    c->border = border;
    return c;
}

void Mesh::SetTriangles(std::vector<int> triangles) {
    if (triangles.size() % 3 != 0)
        throw std::invalid_argument("triangle index count is no multiple of 3");
    // The indices are checked against the current vertices, so those must be set first. The move
    // follows all checks, and a throw leaves the old triangles in place.
    for (int i : triangles)
        if (i < 0 || i >= VertexCount())
            throw std::invalid_argument("triangle index outside the vertices");
    triangles_ = std::move(triangles);
}

void Mesh::RecalculateBounds() {
    if (vertices.empty()) {
        bounds_ = {};
        return;
    }
    // Starting from a real vertex instead of zero keeps the origin out of the box when the mesh
    // lies away from it.
    engine::Vector3 lo = vertices[0], hi = vertices[0];
    for (auto v : vertices) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    bounds_ = engine::Bounds((lo + hi) * 0.5f, hi - lo);
}

void Mesh::Clear() {
    vertices.clear();
    normals.clear();
    uv.clear();
    colors.clear();
    triangles_.clear();
    bounds_ = {};
}

std::shared_ptr<engine::AssetObject> Mesh::CloneAsset() const {
    auto c = std::make_shared<Mesh>();
    c->vertices = vertices;
    c->normals = normals;
    c->uv = uv;
    c->colors = colors;
    c->triangles_ = triangles_;
    c->bounds_ = bounds_;
    return c;
}

}  // namespace render
