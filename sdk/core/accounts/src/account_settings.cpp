// Settings of the account flows.
#include "hesk/accounts/account_settings.h"

#include <utility>

namespace Hesk {
namespace {

// Keeps one process-wide password in a function-local static created on first use; the getter
// returns a reference to it, so a later set changes what holders see.
std::string& FallbackPassword() {
    static std::string password;
    return password;
}

}  // namespace

const std::string& AccountSettings::AnonymousFallbackPassword() {
    return FallbackPassword();
}

void AccountSettings::SetAnonymousFallbackPassword(std::string password) {
    FallbackPassword() = std::move(password);
}

}  // namespace Hesk
