// Settings of the account flows that the host or the build supplies.
#pragma once

#include <string>

namespace Hesk {

class AccountSettings {
public:
    // Password of the Anonymous authorisation when no proxy token is held: six decimal digits
    // the host sets from its build configuration. Empty (the default) means not set; the
    // authorisation then reports the missing parameter instead of sending an empty password.
    static const std::string& AnonymousFallbackPassword();
    static void SetAnonymousFallbackPassword(std::string password);
};

}  // namespace Hesk
