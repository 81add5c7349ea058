// SDKCore: requests to named services of the directory. Resolves the base URL, adds the client id
// and, through the wrappers, the account or character bearer token; answers through one callback.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <engine/task.h>

#include "hesk/jotra.h"

namespace Hesk {

class SDKCore {
public:
    static constexpr std::string_view JWTTokenKey = "Authorization";

    enum class Method {
        Get = 0,
        Head = 1,
        Post = 2,
        Put = 3,
        Delete = 4,
        Patch = 5,
        Merge = 6,
        Options = 7,
        TCP = 8,
        UDP = 9,
    };

    // (success, message, data): ("success", reply text) or ("error", the JSON text {"err": ...});
    // precondition failures carry a message beginning "error : " and no data.
    using NamesRequestCallBack = std::function<void(bool success, const std::string& message,
                                                    const std::optional<std::string>& data)>;

    // Parameters and headers are JSON objects (text-keyed, each value sent as its text form);
    // a value that is not an object counts as none.
    using Params = JsonValue;

    // "Bearer " + token.
    static std::string CreateJWTToken(std::string_view token);

    // The client id: GameId ":" GameVersion of the manager's application description, or empty.
    static std::string ClientId();

    // Request through the engine's web request with a 10-second time-out; completes after the
    // callback ran. Query and form values are percent-encoded. Errors before sending (a URL the
    // request refuses, a duplicate header, no callback) end the task with the error.
    static engine::Task<void> HeskResuest(std::string Name, std::string Path, Method NameMethod,
                                          Params Param, NamesRequestCallBack CallBack,
                                          Params Header = nullptr);
    // The same with "Authorization: Bearer " + the account token; without a token the callback
    // gets the "error : Authorization ... AccountToken is null!" text and nothing is sent.
    static engine::Task<void> HeskAccountRequest(std::string Name, std::string Path,
                                                 Method NameMethod, Params Param,
                                                 NamesRequestCallBack CallBack,
                                                 Params Header = nullptr);
    // The same with the character token.
    static engine::Task<void> HeskCharacterRequest(std::string Name, std::string Path,
                                                   Method NameMethod, Params Param,
                                                   NamesRequestCallBack CallBack,
                                                   Params Header = nullptr);

    // Request over the HTTP client with the character token; Options, TCP and UDP send nothing.
    // Completion texts as Http2's.
    static void Request(const std::string& Name, const std::string& Path, Method NameMethod,
                        Params Param, NamesRequestCallBack CallBack, Params Header = nullptr);
};

}  // namespace Hesk
