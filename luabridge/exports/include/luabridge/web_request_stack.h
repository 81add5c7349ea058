// Web requests for scripts: a request (always owned by a shared pointer) reaches Lua as a share of
// itself, bound as "Web.WebRequest", so a callable taking WebRequest& hands scripts the request.
#pragma once

#include <memory>

#include "luabridge/binder.h"
#include "web/web_request.h"

namespace Lua {

template <>
struct Stack<web::WebRequest> : BoundStack<web::WebRequest> {
    static void Push(lua_State* L, const web::WebRequest& request) {
        Stack<std::shared_ptr<web::WebRequest>>::Push(
            L, const_cast<web::WebRequest&>(request).shared_from_this());
    }
};

}  // namespace Lua
