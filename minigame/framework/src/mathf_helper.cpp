// K/M formatting in 32-bit floats and the two numeric helpers.
#include "tamskg/mathf_helper.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace CasualGame::TamskGShared {
namespace {

// Formats numbers as short K/M text with a decimal comma, and offers a rounding helper and a root
// helper. The KMFormart methods differ in the scales and suffixes they pass to Format, which
// relies on FormatGeneral for the digits.
constexpr float kMillion = 1000000.0f;
constexpr float kThousand = 1000.0f;

// scale_m / scale_k divide before the floor, unit after it (all in floats).
std::string Format(float v, float scale_m, float scale_k, float unit, const char* m,
                   const char* k) {
    std::string text;
    // Strict comparison: exactly 1000 stays "1000", and exactly 1000000 becomes "1000K". Negative
    // values take the plain branch.
    if (v > kMillion) {
        float q = std::floor(v / scale_m) / unit;
        text = MathfHelper::FormatGeneral(q) + m;
    } else if (v > kThousand) {
        // Cuts decimals instead of rounding: KMFormart1(1290) gives floor(12.9) / 10 = 1.2, hence
        // "1,2K".
        float q = std::floor(v / scale_k) / unit;
        text = MathfHelper::FormatGeneral(q) + k;
    } else {
        text = MathfHelper::FormatGeneral(v);
    }
    for (char& c : text)
        if (c == '.') c = ',';
    return text;
}

}  // namespace

// Keeps seven significant digits, so 12345678 becomes "1.234568E+07".
std::string MathfHelper::FormatGeneral(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(value));
    std::string text = buf;
    if (text == "-0") text = "0";
    return text;
}

std::string MathfHelper::KMFormart0(float value) {
    return Format(value, 1000000.0f, 1000.0f, 1.0f, "M", "K");
}

std::string MathfHelper::KMFormart1(float value) {
    return Format(value, 100000.0f, 100.0f, 10.0f, "M", "K");
}

std::string MathfHelper::KMFormart2(float value) {
    return Format(value, 10000.0f, 10.0f, 100.0f, "M", "K");
}

std::string MathfHelper::KMFormart2Vriant(float value) {
    return Format(value, 10000.0f, 10.0f, 100.0f, " M", " K");
}

// Rounds down to a multiple of Section: 27 with mult 1 and Section 5 gives 25, and -27 gives -30.
int32_t MathfHelper::NumFormat(float value, float mult, int32_t Section) {
    if (Section == 0) return 0;
    float q = std::floor(value * mult / static_cast<float>(Section));
    if (std::isnan(q)) return 0;
    // double holds both int32 limits exactly; clamping keeps the final cast in range.
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    double whole = std::fmin(std::fmax(static_cast<double>(q), kMin), kMax);
    double product = whole * static_cast<double>(Section);
    return static_cast<int32_t>(std::fmin(std::fmax(product, kMin), kMax));
}

// pow gives NaN for a negative base with a fractional exponent, so the sign is handled apart:
// Root(-8, 3) is about -2.
float MathfHelper::Root(float d, float intensity) {
    if (d < 0) return -std::pow(-d, 1.0f / intensity);
    return std::pow(d, 1.0f / intensity);
}

}  // namespace CasualGame::TamskGShared
