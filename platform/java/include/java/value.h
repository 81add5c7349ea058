// Values that cross the Java bridge: typed arguments, results and field contents.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace java {

class Instance;
using Bytes = std::vector<std::uint8_t>;
using InstancePtr = std::shared_ptr<Instance>;

// Void doubles as Java's null for object, string and array slots.
enum class ValueKind { Void, Bool, Int, Long, Float, String, Bytes, Object };

const char* ValueKindName(ValueKind kind);

class Value {
public:
    Value() = default;
    Value(bool v) : data_(v) {}
    Value(std::int32_t v) : data_(v) {}
    Value(std::int64_t v) : data_(v) {}
    Value(float v) : data_(v) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(std::string_view v) : data_(std::string(v)) {}
    Value(const char* v) : data_(std::string(v)) {}
    Value(Bytes v) : data_(std::move(v)) {}
    Value(InstancePtr v) {
        if (v) data_ = std::move(v);
    }
    // Java has no unsigned or double slots here; refuse them rather than convert silently.
    Value(double) = delete;
    Value(std::uint32_t) = delete;
    Value(std::uint64_t) = delete;

    ValueKind Kind() const { return static_cast<ValueKind>(data_.index()); }
    bool IsNull() const { return Kind() == ValueKind::Void; }

    // Typed reads; each returns nullptr when the value holds another kind.
    const bool* AsBool() const { return std::get_if<bool>(&data_); }
    const std::int32_t* AsInt() const { return std::get_if<std::int32_t>(&data_); }
    const std::int64_t* AsLong() const { return std::get_if<std::int64_t>(&data_); }
    const float* AsFloat() const { return std::get_if<float>(&data_); }
    const std::string* AsString() const { return std::get_if<std::string>(&data_); }
    const Bytes* AsBytes() const { return std::get_if<Bytes>(&data_); }
    const InstancePtr* AsObject() const { return std::get_if<InstancePtr>(&data_); }

    bool operator==(const Value& other) const = default;

private:
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, float, std::string, Bytes,
                 InstancePtr>
        data_;
};

using Args = std::vector<Value>;

}  // namespace java
