// The local order list file: read whole, saved through a temporary file (fsync, rename); pay
// tokens kept in the credential storage under the order number, never in the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <hesk/jotra.h>

namespace Hesk::pay {

// The list: a missing file reads as "{}", an empty text as a new empty list, text that is not
// a JSON object as none.
std::optional<JsonValue> ReadOrderList();
// Writes the list (none: the empty text). On failure logs "SaveOrderListJson = " + the error and
// leaves the file as it was; returns whether it was written.
bool SaveOrderList(const std::optional<JsonValue>& list);

// An entry as stored: "PayToken" replaced by the empty text (the token goes to the credential
// storage), or kept null when it is null.
JsonValue StoredEntry(const std::string& order_no, JsonValue entry);
// The entry's pay token as read back from the credential storage (entry unchanged when none).
JsonValue RestoredEntry(const std::string& order_no, JsonValue entry);
void ForgetPayToken(const std::string& order_no);

// Whole seconds since 1970 of the wall clock, to the nearest second with halves to even.
std::int64_t NowSeconds();

}  // namespace Hesk::pay
