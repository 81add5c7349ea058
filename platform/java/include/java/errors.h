// Errors of the Java bridge: Java-side exceptions, and misuse of the bridge itself.
#pragma once

#include <stdexcept>
#include <string>

namespace java {

// An exception raised on the Java side: a missing class, method or field, a call whose
// signature does not match, or an exception thrown by the method itself.
class JavaException : public std::runtime_error {
public:
    JavaException(std::string java_class, std::string message);

    // Fully qualified Java type of the exception, e.g. "java.lang.NoSuchMethodError".
    const std::string& JavaClassName() const { return java_class_; }
    const std::string& Message() const { return message_; }

private:
    std::string java_class_;
    std::string message_;
};

// Misuse of the bridge on our side, such as a call through a released handle.
class BridgeError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

inline constexpr const char* kClassNotFound = "java.lang.ClassNotFoundException";
inline constexpr const char* kNoSuchMethod = "java.lang.NoSuchMethodError";
inline constexpr const char* kNoSuchField = "java.lang.NoSuchFieldError";
inline constexpr const char* kIllegalArgument = "java.lang.IllegalArgumentException";
inline constexpr const char* kRuntimeException = "java.lang.RuntimeException";

}  // namespace java
