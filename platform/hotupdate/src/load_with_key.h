// Loading with an explicit trusted key: what LoadAssembly does with the build's key. Kept out of
// the public headers; tests use it with keys of their own.
#pragma once

#include <span>

#include "hotupdate/loader.h"
#include "hotupdate/signed_library.h"

namespace hotupdate::detail {

const LoadedAssembly& LoadAssemblyWithKey(std::span<const std::uint8_t> bytes,
                                          const PublicKey& key);

}  // namespace hotupdate::detail
