// JsonHelper: JSON text of objects and back over nlohmann's ordered_json (members keep their
// order), with the two-step initialisation hook run after reading. Types convert through their
// to_json/from_json for ordered_json.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace CasualGame::Holvi::TamskG {

// Objects that finish their set-up after all their fields were read.
class ISupportInitialize {
public:
    virtual ~ISupportInitialize() = default;
    virtual void BeginInit() {}
    virtual void EndInit() = 0;
};

namespace detail {
template <class T>
struct Nullable : std::false_type {};
template <class U>
struct Nullable<std::shared_ptr<U>> : std::true_type {
    using Value = U;
    static std::shared_ptr<U> Make(U v) { return std::make_shared<U>(std::move(v)); }
};
template <class U>
struct Nullable<std::optional<U>> : std::true_type {
    using Value = U;
    static std::optional<U> Make(U v) { return std::optional<U>(std::move(v)); }
};
}  // namespace detail

class JsonHelper {
public:
    // Compact JSON text (no indentation).
    template <class T>
    static std::string ToJson(const T& obj) {
        if constexpr (detail::Nullable<T>::value) {
            if (!obj) return "null";
            return ToJson(*obj);
        } else {
            return nlohmann::ordered_json(obj).dump();
        }
    }

    // The T read from str; EndInit runs on it when it is an ISupportInitialize. Nullable T
    // (shared_ptr, optional) reads "null" as none. Bad JSON throws nlohmann's errors.
    template <class T>
    static T FromJson(std::string_view str) {
        const auto j = nlohmann::ordered_json::parse(str);
        if constexpr (detail::Nullable<T>::value) {
            using U = typename detail::Nullable<T>::Value;
            if (j.is_null()) return T{};
            T v = detail::Nullable<T>::Make(j.template get<U>());
            if constexpr (std::is_base_of_v<ISupportInitialize, U>) v->EndInit();
            return v;
        } else {
            T v = j.template get<T>();
            if constexpr (std::is_base_of_v<ISupportInitialize, T>) v.EndInit();
            return v;
        }
    }

    // value split at every character of toSplit; empty pieces skipped, each other piece read
    // with FromJson, null results dropped.
    template <class T>
    static std::vector<T> FromJsonArr(std::string_view value, std::string_view toSplit) {
        std::vector<T> out;
        size_t start = 0;
        while (start <= value.size()) {
            size_t end = value.find_first_of(toSplit, start);
            if (end == std::string_view::npos) end = value.size();
            if (end > start) {
                T v = FromJson<T>(value.substr(start, end - start));
                if constexpr (detail::Nullable<T>::value) {
                    if (v) out.push_back(std::move(v));
                } else {
                    out.push_back(std::move(v));
                }
            }
            start = end + 1;
        }
        return out;
    }
};

}  // namespace CasualGame::Holvi::TamskG
