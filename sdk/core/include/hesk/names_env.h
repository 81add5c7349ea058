// The service environment (Names::Env) and its member names.
#pragma once

#include <string>

namespace Hesk {

enum class NamesEnv { gold = 0, beta = 1, dev = 2 };

// "gold", "beta", "dev"; the decimal value for anything else.
std::string EnvName(NamesEnv env);

}  // namespace Hesk
