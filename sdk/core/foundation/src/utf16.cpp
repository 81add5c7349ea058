// Strict UTF-8 to UTF-16 conversion raising the foundation's argument error.
#include "utf16.h"

#include <text/utf.h>

#include "foundation/errors.h"

namespace Hesk::detail {

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    text::Utf8Error error;
    if (!text::Utf8ToUtf16Strict(text, out, error)) {
        throw FoundationArgumentError("Invalid UTF-8 text at byte " + std::to_string(error.offset));
    }
    return out;
}

}  // namespace Hesk::detail
