// Reader and text form of AuthAccountInfo, the account service's reply as kept by SDKAuth.
#include "hesk/accounts/account_records.h"

#include <hesk/record_reading.h>
#include <hesk/sd.h>

namespace Hesk {

// Fills the account record from a JSON text or an already parsed object; the text form ends in
// SetAuth2Info, so both follow the same rules. A null or non-object input is logged and leaves the
// fields unchanged.
void AuthAccountInfo::SetAuthAccountInfo(std::string_view content) {
    Records::ReadText(content, [this](const JsonValue* dict) { SetAuth2Info(dict); });
}

void AuthAccountInfo::SetAuth2Info(const JsonValue* dict) {
    if (dict == nullptr || !dict->is_object()) {
        SD::LogError("SetAuth2Info is null");
        return;
    }
    const JsonValue& d = *dict;
    // The fields are assigned in order, so a conversion that throws leaves the later ones at their
    // former values.
    Records::Tolerantly([&] {
        Records::ReadAccountFields(d, *this, false);
        forbid_type = Jotra::SafeGetString(d, "forbid_type");
        forbid_until = d.contains("forbid_until")
                           ? Jotra::ToInt64(JsonValue(Jotra::SafeGetString(d, "forbid_until")))
                           : 0;
        // Numbers are read as text first and then converted. The -1 marks an absent error_code, so
        // it stays distinct from a reported 0.
        error_code = d.contains("error_code")
                         ? Jotra::ToInt32(JsonValue(Jotra::SafeGetString(d, "error_code")))
                         : -1;
        // Unlike the fields above, error_msg keeps its previous text when the key is absent.
        if (d.contains("error_msg")) error_msg = Jotra::SafeGetString(d, "error_msg");
    });
}

std::string AuthAccountInfo::ToString() const {
    return Records::AccountLines(*this);
}

}  // namespace Hesk
