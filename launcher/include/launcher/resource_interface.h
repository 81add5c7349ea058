// What the host registers in LaunchRefHolder for code compiled into the application: its
// resource loader (ResourceInterface) and the context callers pass through to it.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <string_view>

#include <engine/task.h>

#include "launcher/ref_holder.h"

namespace GameFramework {

class IAssetContext {
public:
    virtual ~IAssetContext() = default;
    virtual std::int32_t Token() const = 0;
};

}  // namespace GameFramework

namespace Morv {

// Implemented by the host; the meaning of clone, unloadAsset, priority and the context's token
// is the host's. Callers pass the context through unchanged (it may be none).
class ResourceInterface {
public:
    static constexpr std::string_view kRefTypeName = "Morv.ResourceInterface";
    virtual ~ResourceInterface() = default;

    // The asset named assetName of the type named typeName (the same names LaunchRefHolder
    // uses); none when there is no such asset.
    virtual engine::Task<std::shared_ptr<void>> LoadResourceAsync(
        std::string assetName, std::string typeName, bool clone,
        GameFramework::IAssetContext* context, std::int32_t priority) = 0;
    virtual engine::Task<std::shared_ptr<std::istream>> RefLoadTextStreamAsync(
        std::string assetPath, bool unloadAsset, GameFramework::IAssetContext* context,
        std::int32_t priority) = 0;
    virtual engine::Task<std::string> RefLoadTextAsync(std::string assetPath, bool unloadAsset,
                                                       GameFramework::IAssetContext* context,
                                                       std::int32_t priority) = 0;

    // Typed form of LoadResourceAsync: T names itself as LaunchRefHolder's types do.
    template <class T>
    engine::Task<std::shared_ptr<T>> LoadResourceAsync(std::string assetName, bool clone,
                                                       GameFramework::IAssetContext* context,
                                                       std::int32_t priority) {
        std::shared_ptr<void> asset = co_await LoadResourceAsync(
            std::move(assetName), std::string(RefTypeName<T>::value), clone, context, priority);
        co_return std::static_pointer_cast<T>(std::move(asset));
    }
};

}  // namespace Morv
