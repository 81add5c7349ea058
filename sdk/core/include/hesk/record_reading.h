// Tolerant readers and text forms shared by the SDK's reply records: a reply text read as an
// object or none, conversion errors logged instead of raised, the account fields that the
// session's and the account service's records have in common, and "label = value" lines.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "hesk/jotra.h"

namespace Hesk::Records {

// label + value + "\n".
std::string Line(std::string_view label, std::string_view value);
// label + the token mask + "\n".
std::string MaskedLine(std::string_view label);

// Decodes content and hands READ the object, or nullptr when it is not a JSON object; an error
// (of decoding or of READ) is logged as its text.
void ReadText(std::string_view content, const std::function<void(const JsonValue*)>& read);
// Runs READ; a conversion error stops it and is logged, what was assigned before it stays.
void Tolerantly(const std::function<void()>& read);

// The account fields of an authorisation reply, in the order they are read. With
// idTextFromNumber an empty account_id_str takes the text of account_id.
template <class Record>
void ReadAccountFields(const JsonValue& d, Record& r, bool idTextFromNumber) {
    r.access_token = Jotra::SafeGetString(d, "access_token");
    r.jwt = Jotra::SafeGetString(d, "jwt");
    r.account_id_str = Jotra::SafeGetString(d, "account_id_str");
    r.account_name = Jotra::SafeGetString(d, "account_name");
    r.ext_info = Jotra::SafeGetString(d, "ext_info");
    if (auto it = d.find("account_id"); it != d.end()) {
        r.account_id = Jotra::ToInt64(*it);
        if (idTextFromNumber && r.account_id_str.empty())
            r.account_id_str = std::to_string(r.account_id);
    }
    if (auto it = d.find("allowed_scopes"); it != d.end())
        r.allowed_scopes = it->is_array() ? std::optional<JsonValue>(*it) : std::nullopt;
    if (auto it = d.find("expire_at"); it != d.end()) r.expire_at = Jotra::ToInt64(*it);
}

// The text form of those fields, tokens masked.
template <class Record>
std::string AccountLines(const Record& r) {
    std::string out;
    out += MaskedLine("access_token = ");
    out += MaskedLine("jwt = ");
    out += Line("account_id_str = ", r.account_id_str);
    out += Line("account_id = ", std::to_string(r.account_id));
    out += Line("account_name = ", r.account_name);
    out += Line("allowed_scopes = ", r.allowed_scopes ? Jotra::Serialize(*r.allowed_scopes) : "");
    out += Line("expire_at = ", std::to_string(r.expire_at));
    out += Line("ext_info = ", r.ext_info);
    return out;
}

}  // namespace Hesk::Records
