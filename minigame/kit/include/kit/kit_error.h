// Errors the mini-game kit raises (heap misuse, posting an item twice, refused paths).
#pragma once

#include <stdexcept>

namespace Drell::MiniGameBase {

class KitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace Drell::MiniGameBase
