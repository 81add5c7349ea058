// Little-endian binary fields and length-prefixed UTF-8 strings (the length as an unsigned
// 7-bit variable-length integer, lowest group first), read from bytes and written to a buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updater/errors.h"

namespace AB {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : data_(bytes) {}

    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return data_.size() - pos_; }

    // Each raises ManifestFormatError when the bytes end early or a length is malformed.
    std::int32_t ReadInt32() {
        Need(4);
        std::uint32_t v = std::uint32_t{data_[pos_]} | std::uint32_t{data_[pos_ + 1]} << 8 |
                          std::uint32_t{data_[pos_ + 2]} << 16 |
                          std::uint32_t{data_[pos_ + 3]} << 24;
        pos_ += 4;
        return static_cast<std::int32_t>(v);
    }
    std::int64_t ReadInt64() {
        Need(8);
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | data_[pos_ + static_cast<std::size_t>(i)];
        pos_ += 8;
        return static_cast<std::int64_t>(v);
    }
    // At most five bytes; the value must fit a non-negative 32-bit integer.
    std::uint32_t Read7BitLength() {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (pos_ >= data_.size()) Fail("data ends inside a string length");
            std::uint8_t b = data_[pos_++];
            value |= std::uint32_t{b & 0x7Fu} << shift;
            if ((b & 0x80) == 0) {
                if (shift == 28 && b > 0x07) Fail("string length out of range");
                return value;
            }
        }
        Fail("string length longer than five bytes");
    }
    // A view into the reader's bytes, valid while they are.
    std::string_view ReadStringView() {
        // Most texts are shorter than 128 bytes: a one-byte length.
        if (pos_ < data_.size() && data_[pos_] < 0x80 && data_[pos_] < data_.size() - pos_) {
            const std::size_t n = data_[pos_];
            std::string_view s(reinterpret_cast<const char*>(data_.data()) + pos_ + 1, n);
            pos_ += 1 + n;
            return s;
        }
        std::uint32_t n = Read7BitLength();
        Need(n);
        std::string_view s(reinterpret_cast<const char*>(data_.data()) + pos_, n);
        pos_ += n;
        return s;
    }
    std::string ReadString() { return std::string(ReadStringView()); }

private:
    void Need(std::size_t n) const {
        if (Remaining() < n) Fail("data ends early");
    }
    [[noreturn]] void Fail(const char* what) const {
        throw ManifestFormatError(std::string(what) + " at byte " + std::to_string(pos_));
    }

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

class ByteWriter {
public:
    void WriteInt32(std::int32_t v) { WriteLE(static_cast<std::uint32_t>(v), 4); }
    void WriteInt64(std::int64_t v) { WriteLE(static_cast<std::uint64_t>(v), 8); }
    void Write7BitLength(std::uint32_t v) {
        while (v >= 0x80) {
            out_.push_back(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        out_.push_back(static_cast<std::uint8_t>(v));
    }
    void WriteString(std::string_view s) {
        Write7BitLength(static_cast<std::uint32_t>(s.size()));
        const std::size_t at = out_.size();
        out_.resize(at + s.size());
        if (!s.empty()) std::memcpy(out_.data() + at, s.data(), s.size());
    }
    void Reserve(std::size_t n) { out_.reserve(n); }
    const std::vector<std::uint8_t>& Bytes() const { return out_; }
    std::vector<std::uint8_t> Take() { return std::move(out_); }

private:
    void WriteLE(std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    std::vector<std::uint8_t> out_;
};

}  // namespace AB
