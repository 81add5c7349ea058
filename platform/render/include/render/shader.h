// Shader: a named program that materials refer to (nothing compiles here), and the process-wide
// numbering of property names that Material accepts in place of names.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/asset_object.h"

namespace render {

class Shader : public engine::AssetObject {
public:
    // The shader of that name, made on first request (the same object after). "" gives none.
    static std::shared_ptr<Shader> Find(std::string_view name);
    // Stable id of a property name for this engine run; the same name gives the same id.
    static int PropertyToID(std::string_view name);
    // The name of an id from PropertyToID, "" for an unknown id.
    static const std::string& PropertyName(int id);

    explicit Shader(std::string name) : engine::AssetObject(std::move(name)) {}

protected:
    std::shared_ptr<engine::AssetObject> CloneAsset() const override;
};

using ShaderPtr = std::shared_ptr<Shader>;

}  // namespace render
