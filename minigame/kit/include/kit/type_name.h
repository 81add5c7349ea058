// Short (unqualified) name of a C++ type, as pool details and singleton objects show it.
#pragma once

#include <string>
#include <typeinfo>

namespace Drell::MiniGameBase {

// "Drell::MiniGameBase::TimeItem" -> "TimeItem"; template arguments are kept.
std::string ShortTypeName(const std::type_info& type);

}  // namespace Drell::MiniGameBase
