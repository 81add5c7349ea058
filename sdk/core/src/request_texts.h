// Fixed completion and precondition texts of the request layer.
#pragma once

#include <string_view>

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
