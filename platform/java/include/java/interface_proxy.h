// InterfaceProxy: an object of a named Java interface whose methods are C++ callables, handed to
// bridged Java code that calls back through the interface (listeners, callbacks).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "java/handles.h"
#include "java/registry.h"

namespace java {

class InterfaceProxy {
public:
    using Method = std::function<Value(const Args& args)>;

    // An object whose class name is the interface's fully qualified name. The interface need not
    // be installed in the registry.
    explicit InterfaceProxy(std::string interface_name);

    // Adds or replaces a method. Java calls may arrive on any thread; a method that throws
    // reaches the Java caller as a Java exception.
    InterfaceProxy& On(std::string method, Method body);

    const std::string& InterfaceName() const;
    // The Java object to pass to bridged calls.
    ObjectRef Object() const { return object_; }

private:
    std::shared_ptr<ClassDef> class_;
    ObjectRef object_;
};

}  // namespace java
