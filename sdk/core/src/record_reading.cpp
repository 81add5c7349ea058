// Tolerant reply reading and record lines shared by the SDK's records.
#include "hesk/record_reading.h"

#include "hesk/sd.h"
#include "hesk/settings.h"

namespace Hesk::Records {

// Turns fields into labelled lines and shields record readers from failures. ReadText parses a
// reply and hands it to a reader, Tolerantly runs a reader over data already parsed, and both log
// a std::exception instead of passing it on.
std::string Line(std::string_view label, std::string_view value) {
    std::string out(label);
    out += value;
    out += '\n';
    return out;
}

std::string MaskedLine(std::string_view label) {
    return Line(label, SDKSettings::kTokenMask);
}

void ReadText(std::string_view content, const std::function<void(const JsonValue*)>& read) {
    try {
        auto value = Jotra::Deserialize(content);
        // The reader gets null for a missing value and for a root that is not an object, such as
        // "[1]". The pointer lives only for the call, so the reader must copy what it keeps.
        read(value && value->is_object() ? &*value : nullptr);
    } catch (const std::exception& e) {
        SD::LogError(e.what());
    }
}

void Tolerantly(const std::function<void()>& read) {
    try {
        read();
    } catch (const std::exception& e) {
        SD::LogError(e.what());
    }
}

}  // namespace Hesk::Records
