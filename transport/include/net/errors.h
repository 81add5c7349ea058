// Error types of the socket library; every message text is the one the caller sees.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace Net {

using Bytes = std::vector<uint8_t>;

// Base of every error the socket and crypto library raises.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A bad argument; ParamName names it when known.
class ArgumentError : public Exception {
public:
    explicit ArgumentError(const std::string& message, std::string param = {})
        : Exception(message), ParamName(std::move(param)) {}
    std::string ParamName;
};

class ArgumentNullError : public ArgumentError {
public:
    explicit ArgumentNullError(const std::string& param)
        : ArgumentError("Value cannot be null. (Parameter '" + param + "')", param) {}
};

// A range (offset, length) that leaves its array.
class ArgumentOutOfRangeError : public ArgumentError {
public:
    using ArgumentError::ArgumentError;
};

// Outside bytes that do not have the expected form (LZ4 block, Base64, XML).
class InvalidDataError : public Exception {
public:
    using Exception::Exception;
};

// A received frame that cannot be accepted.
class DecodeError : public Exception {
public:
    using Exception::Exception;
};

// RSA and AES failures that reach the caller ("Rsa Encrypt error", "Invalid XML RSA key.").
class CryptoError : public Exception {
public:
    using Exception::Exception;
};

// A key exchange that cannot go on ("Rsa Decrypt Error", "Aes Key IV len error {0}").
class KeyExchangeError : public Exception {
public:
    using Exception::Exception;
};

// A socket call that failed; ErrorCode is the errno value.
class SocketException : public Exception {
public:
    SocketException(const std::string& message, int code) : Exception(message), ErrorCode(code) {}
    int ErrorCode;
};

class NotImplementedError : public Exception {
public:
    NotImplementedError() : Exception("The method or operation is not implemented.") {}
};

}  // namespace Net
