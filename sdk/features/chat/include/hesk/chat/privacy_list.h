// Privacy list records of the blacklist.
#pragma once

#include <string>
#include <vector>

namespace Hesk::Chat {

struct PrivacyItem {
    std::string type;  // "jid"
    std::string value;
    std::string action;  // "deny"
    int order = 0;
};

struct PrivacyList {
    std::string name;
    std::vector<PrivacyItem> items;
};

}  // namespace Hesk::Chat
