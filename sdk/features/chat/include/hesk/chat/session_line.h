// The session cache file's line format: three tab-separated, URL-escaped fields (channel id,
// the session as JSON or null, the deletion flag "True"/"False"), and the cache file's path.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "hesk/chat/session_info.h"

namespace Hesk::Chat::SessionLine {

// UTF-8 bytes; space as "+", control bytes, bytes above 0x7E and the reserved characters as
// "%hh" (lower-case hex).
std::string UrlEscape(std::string_view text);
// "+" gives a space, "%hh" the byte; a "%" without two hex digits stays as it is.
std::string UrlUnescape(std::string_view text);

// The session as the cache's JSON text (the JSON null for none).
std::string SessionJson(const SessionInfo* session);

// One line without its line feed.
std::string Serialize(const std::string& channelID, const SessionInfo* session, bool deleteFlag);

struct Parsed {
    std::string channelID;
    std::shared_ptr<SessionInfo> session;  // none for a deletion or the JSON null
    bool deleteFlag = false;
};
// None for a line without exactly three fields (silently) or with a field that does not decode
// (logged "deserialize sessionInfo fail! exception:" and the reason).
std::optional<Parsed> Deserialize(std::string_view line);

// savePath + "/" (unless it ends with one) + "sessionList_" + the user name with "|", "@" and
// "/" replaced by "_"; "" for an empty savePath.
std::string FilePath(const std::string& savePath, const std::string& userName);

}  // namespace Hesk::Chat::SessionLine
