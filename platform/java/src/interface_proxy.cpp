// Interface proxies: a private class definition per proxy, its methods forwarding to callables.
#include "java/interface_proxy.h"

#include "class_def.h"

namespace java {

InterfaceProxy::InterfaceProxy(std::string interface_name)
    : class_(std::make_shared<ClassDef>(std::move(interface_name))),
      object_(std::make_shared<Instance>(class_)) {}

InterfaceProxy& InterfaceProxy::On(std::string method, Method body) {
    class_->AddMethod(std::move(method),
                      [body = std::move(body)](Instance&, const Args& args) { return body(args); });
    return *this;
}

const std::string& InterfaceProxy::InterfaceName() const {
    return class_->Name();
}

}  // namespace java
