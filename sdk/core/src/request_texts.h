// Fixed completion and precondition texts of the request layer.
#pragma once

#include <string>
#include <string_view>

#include "hesk/http2.h"

namespace Hesk {

// An unsent request whose completion reports the fixed texts through callBack, or none after
// the callback got the url error for a URL that does not begin with "http". Logs nothing.
web::WebRequest::Ptr CheckedRequest(const std::string& url, web::Method method,
                                    Http2::RequestCallBack callBack);

}  // namespace Hesk

namespace Hesk::RequestTexts {

inline constexpr std::string_view kSuccess = "Request success";
inline constexpr std::string_view kFinishedWithError = "Request Finished with Error! ";
inline constexpr std::string_view kNoException = "No Exception";
inline constexpr std::string_view kAborted = "Request Aborted!";
inline constexpr std::string_view kConnectionTimedOut = "Connection Timed Out!";
inline constexpr std::string_view kProcessingTimedOut = "Processing the request Timed Out!";
inline constexpr std::string_view kUnknown = "http2 unknown error!";
inline constexpr std::string_view kUrlError = "error : url error -> url = ";
inline constexpr std::string_view kNoAccountToken =
    "error : Authorization V3SDKManager.Manager.AccountToken is null!";
inline constexpr std::string_view kNoCharacterToken =
    "error : Authorization V3SDKManager.Manager.CharacterToken is null! ";

}  // namespace Hesk::RequestTexts
