// Readable test failure output for launcher values.
#pragma once

#include <ostream>

#include "launcher/string_dic.h"

namespace Morv {

inline void PrintTo(const Jotra_StringDic::Value& value, std::ostream* os) {
    *os << Jotra_StringDic::Serialize(value);
}

}  // namespace Morv
