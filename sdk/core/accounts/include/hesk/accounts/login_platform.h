// Login platforms as the account service knows them, proxy result codes, and their names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Hesk::Login {

// The lower-case member name prefixes the "user" field of an authorisation, so the names are part
// of the wire format.
enum class Platform : std::int32_t {
    Facebook = 1,
    Apple = 2,
    GooglePlusV3 = 3,
    HuaweiHms = 4,
    OpenWeixin = 5,
    Anonymous = 7,
    U8 = 8,
    DRELL = 9,
    WeiXin_H5 = 10,
    Weixin_Ostrel = 11,
    TOVR_DRELL = 12,
    Unknown = 13,
    DouYin_Ostrel = 110,
};

enum class ResultCode : std::int32_t { OK = 1, Error = 2 };

// Member name ("Apple"), or the decimal value for a value without a member.
std::string PlatformName(Platform platform);
// The member name in lower case ("googleplusv3").
std::string LowerPlatformName(Platform platform);
// "OK" or "Error" (the decimal value otherwise).
std::string ResultCodeName(ResultCode code);

// A linked account's "user_type" text matched against the members: title case (each word's first
// letter upper, the rest of a word holding a lower-case letter lower; underscores and other
// punctuation separate words) must equal a member name, or the text is a decimal value; otherwise
// "googleplusv3" gives GooglePlusV3 and anything else Unknown.
Platform PlatformFromUserType(std::string_view text);

}  // namespace Hesk::Login
