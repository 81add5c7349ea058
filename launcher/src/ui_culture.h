// The two-letter code of the user-interface culture the process runs under.
#pragma once

#include <string>

namespace Morv {

// From LC_ALL, LC_MESSAGES or LANG (the first that is set), lower case; "iv" for the C/POSIX
// locale or when none is set.
std::string UiCultureTwoLetterName();

}  // namespace Morv
