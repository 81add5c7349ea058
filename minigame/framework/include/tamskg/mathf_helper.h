// MathfHelper: large numbers as text with a "K" or "M" suffix and a comma as decimal separator,
// a floor to a multiple of a section, and a signed root. Stateless; both framework copies use it.
#pragma once

#include <cstdint>
#include <string>

namespace CasualGame::TamskGShared {

class MathfHelper {
public:
    // No decimals after K or M.
    static std::string KMFormart0(float value);
    // At most one decimal.
    static std::string KMFormart1(float value);
    // At most two decimals.
    static std::string KMFormart2(float value);
    // As KMFormart2 with a blank before the suffix.
    static std::string KMFormart2Vriant(float value);
    // The largest multiple of Section not above value x mult; 0 for Section 0, saturated at the
    // 32-bit range.
    static int32_t NumFormat(float value, float mult, int32_t Section);
    // The intensity-th root of d, keeping its sign.
    static float Root(float d, float intensity);

    // A 32-bit float in general format: at most seven significant digits, no trailing zeros.
    static std::string FormatGeneral(float value);
};

}  // namespace CasualGame::TamskGShared

namespace CasualGame::lib_Vorlane {
using MathfHelper = TamskGShared::MathfHelper;
}
namespace CasualGame::Holvi {
using MathfHelper = TamskGShared::MathfHelper;
}
