// Http2: requests to full URLs. Form posts go through the engine's web request and report its
// result name; raw posts, gets and byte gets report the fixed completion texts of the request
// layer. Every completion and progress call arrives on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <web/web_request.h>

namespace Hesk {

class Http2 {
public:
    using Fields = std::vector<std::pair<std::string, std::string>>;
    using Headers = std::vector<std::pair<std::string, std::string>>;
    using Bytes = std::vector<std::uint8_t>;

    using RequestCallBack = std::function<void(bool success, const std::string& message,
                                               const std::optional<std::string>& content)>;
    using DownloadDataCallBack = std::function<void(bool success, const std::string& message,
                                                    const std::optional<Bytes>& data)>;
    using DownloadProgress = std::function<void(std::int64_t downloaded, std::int64_t length)>;
    using DownloadStreaming =
        std::function<void(std::string_view dataFragment, std::int32_t dataFragmentLength)>;
    using UploadProgress = std::function<void(std::int64_t uploaded, std::int64_t length)>;
    // (success, result name, reply body): the form post's completion.
    using FormCallBack =
        std::function<void(bool success, const std::string& result, const std::string& content)>;

    Http2() = default;

    // Form POST (application/x-www-form-urlencoded) over the engine's web request, no time-out.
    // The callback gets (result is Success, "Success" / "ConnectionError" / "ProtocolError" /
    // "DataProcessingError", the body as received). A URL the request refuses is logged at
    // exception level and the callback is not called.
    static void Post(const std::string& url, const Fields& param, FormCallBack callBack);

    // Raw-body POST of text (UTF-8) or bytes with optional headers and upload progress.
    static void Post(const std::string& url, std::string_view rawData, RequestCallBack callBack,
                     const Headers& headers);
    static void Post(const std::string& url, const std::optional<Bytes>& rawData,
                     RequestCallBack callBack, const Headers& headers,
                     UploadProgress uploadProgress);

    static void Get(const std::string& url, RequestCallBack callBack, const Headers& headers = {});
    static void Get(const std::string& url, RequestCallBack callBack,
                    DownloadProgress downloadProgress, DownloadStreaming downloadStreaming,
                    const Headers& headers);
    // GET whose success delivers the body bytes; a failed status gives the body text as message.
    static void GetWithDownloadData(const std::string& url, DownloadDataCallBack callBack,
                                    DownloadProgress downloadProgress = {},
                                    DownloadStreaming downloadStreaming = {},
                                    const Headers& headers = {});

    // An unsent request whose completion reports through callBack with the fixed texts; none
    // (after the callback got "error : url error -> url = ...") for a URL that is empty or does
    // not begin with "http". The caller may set it up further, then sends it with Send(); the
    // request keeps itself alive until its completion has run.
    static web::WebRequest::Ptr CreateRequest(const std::string& url, web::Method method,
                                              RequestCallBack callBack);

    // The (success, message) pair the fixed texts give for a finished request, and whether the
    // body counts as delivered.
    struct Outcome {
        bool success = false;
        std::string message;
        bool has_body = false;
    };
    static Outcome Classify(const web::WebRequest& request);
};

}  // namespace Hesk
