// PrefabImageError: what ends an image restore (bad JSON, an unknown type name, a bad address, a
// missing component or a record of the wrong kind).
#pragma once

#include <stdexcept>

namespace Quillet {

class PrefabImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace Quillet
