// Text form of states and triggers for descriptions, graphs and error messages.
// Specialise TextOf<X> for types that are neither text, numbers, enums nor streamable.
#pragma once

#include <concepts>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

namespace statemachine {

template <class X>
struct TextOf {
    std::string operator()(const X& value) const {
        if constexpr (std::is_convertible_v<const X&, std::string>) {
            return std::string(value);
        } else if constexpr (std::is_same_v<X, bool>) {
            return value ? "true" : "false";
        } else if constexpr (std::is_arithmetic_v<X>) {
            return std::to_string(value);
        } else if constexpr (std::is_enum_v<X>) {
            return std::to_string(static_cast<std::underlying_type_t<X>>(value));
        } else {
            static_assert(
                requires(std::ostream & os, const X& x) { os << x; },
                "specialise statemachine::TextOf for this type");
            std::ostringstream out;
            out << value;
            return out.str();
        }
    }
};

template <class X>
std::string ToText(const X& value) {
    return TextOf<X>{}(value);
}

}  // namespace statemachine
