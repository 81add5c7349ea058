// Http2 over the platform web request: form posts with result names, and raw posts and gets with
// the request layer's fixed completion texts.
#include "hesk/http2.h"

#include <engine/log.h>

#include "hesk/sd.h"
#include "hesk/settings.h"
#include "hesk/url_text.h"
#include "request_texts.h"

namespace Hesk {
namespace {

// Sends form posts, raw posts and gets through the platform web request and turns their end state
// into callback arguments. Form posts report the platform's own result name, while the other calls
// go through Classify, which maps the request state and HTTP status to a success flag and a
// message. Body, headers and handlers are attached before SendOrLog starts the request. Exceptions
// of type std::exception raised during setup or sending are logged and do not reach the caller.
bool UsableUrl(const std::string& url) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It is case-sensitive: text starting with "https" passes, "ftp" or "HTTP" does not.
    return url.rfind("http", 0) == 0;
}

void Attach(web::WebRequest& request, const Http2::Headers& headers) {
    for (const auto& [name, value] : headers) request.SetRequestHeader(name, value);
}

void AttachProgress(web::WebRequest& request, const Http2::DownloadProgress& progress,
                    const Http2::DownloadStreaming& streaming) {
    if (progress) request.OnDownloadProgress(progress);
    if (streaming) {
        // The handler holds its own copy of the callback, so it does not depend on the caller's
        // reference staying valid.
        request.OnData([streaming](std::string_view fragment) {
            streaming(fragment, static_cast<std::int32_t>(fragment.size()));
        });
    }
}

// Sends, or reports a request the platform refuses through the engine's exception log.
void SendOrLog(const web::WebRequest::Ptr& request) {
    try {
        request->Send();
    } catch (const std::exception& e) {
        SD::LogException(e);
    }
}

}  // namespace

// Returns a request that is prepared but not yet sent. For an unusable URL it has already run the
// callback when it returns null, so a caller must simply stop and not report the failure again.
web::WebRequest::Ptr CheckedRequest(const std::string& url, web::Method method,
                                    Http2::RequestCallBack callBack) {
    if (!UsableUrl(url)) {
        if (callBack) callBack(false, std::string(RequestTexts::kUrlError) + url, std::nullopt);
        return nullptr;
    }
    auto request = web::WebRequest::Create(url, method);
    request->SetTimeout(SDKSettings::RequestTimeoutSeconds());
    request->OnComplete([callBack](web::WebRequest& done) {
        if (!callBack) return;
        // The body is passed for finished requests whatever their status: a 404 still delivers its
        // text, while a timeout delivers nullopt. A finished request with no content gives an
        // empty string, not nullopt.
        const Http2::Outcome out = Http2::Classify(done);
        callBack(out.success, out.message,
                 out.has_body ? std::optional<std::string>(done.Text()) : std::nullopt);
    });
    return request;
}

// Only the Finished state carries an HTTP status, so only there are the status and reason phrase
// read and has_body set. The remaining states keep success at its initial value and differ just in
// the message.
Http2::Outcome Http2::Classify(const web::WebRequest& request) {
    Outcome out;
    switch (request.GetState()) {
        case web::State::Finished: {
            const long status = request.ResponseCode();
            // Not Modified (304) counts as success beside the 2xx range, so 204 and 304 pass while
            // 302 and 404 fail with the server's reason phrase.
            out.success = status == 304 || (status >= 200 && status <= 299);
            out.message =
                out.success ? std::string(RequestTexts::kSuccess) : request.ReasonPhrase();
            out.has_body = true;
            break;
        }
        case web::State::Failed:
            out.message = std::string(RequestTexts::kFinishedWithError) +
                          (request.Error().empty() ? std::string(RequestTexts::kNoException)
                                                   : request.Error());
            break;
        case web::State::Aborted:
            out.message = RequestTexts::kAborted;
            break;
        case web::State::ConnectTimedOut:
            out.message = RequestTexts::kConnectionTimedOut;
            break;
        case web::State::TimedOut:
            out.message = RequestTexts::kProcessingTimedOut;
            break;
        default:
            out.message = RequestTexts::kUnknown;
            break;
    }
    return out;
}

// Unlike the raw calls, this one makes no URL prefix check and does not use Classify. The callback
// gets the platform's result name as its message and the response text on success and failure
// alike; Names::Init relies on this form.
void Http2::Post(const std::string& url, const Fields& param, FormCallBack callBack) {
    SD::LogError("http2.post: " + UrlText::RedactForLog(url));
    std::vector<web::FormField> form;
    form.reserve(param.size());
    for (const auto& [name, value] : param) form.push_back({name, value});
    web::WebRequest::Ptr request;
    try {
        request = web::WebRequest::Post(url, form);
        request->SetTimeout(SDKSettings::RequestTimeoutSeconds());
    } catch (const std::exception& e) {
        SD::LogException(e);
        return;
    }
    request->OnComplete([callBack](web::WebRequest& done) {
        if (callBack) {
            callBack(done.GetResult() == web::Result::Success, web::ResultName(done.GetResult()),
                     done.Text());
        }
    });
    SendOrLog(request);
}

web::WebRequest::Ptr Http2::CreateRequest(const std::string& url, web::Method method,
                                          RequestCallBack callBack) {
    engine::Log::Warning("Http2 CreateRequest: " + UrlText::RedactForLog(url));
    return CheckedRequest(url, method, std::move(callBack));
}

// Copies the text into a byte vector, so the view need not outlive the call. The optional is
// always set here, which means empty text still sets an empty body.
void Http2::Post(const std::string& url, std::string_view rawData, RequestCallBack callBack,
                 const Headers& headers) {
    Post(url, std::optional<Bytes>(Bytes(rawData.begin(), rawData.end())), std::move(callBack),
         headers, {});
}

void Http2::Post(const std::string& url, const std::optional<Bytes>& rawData,
                 RequestCallBack callBack, const Headers& headers, UploadProgress uploadProgress) {
    auto request = CreateRequest(url, web::Method::Post, std::move(callBack));
    // Null means the callback has already been told about the URL.
    if (!request) return;
    try {
        // With nullopt no body is set at all, which differs from passing an empty vector.
        if (rawData) request->SetBody(std::string(rawData->begin(), rawData->end()), "");
        Attach(*request, headers);
        if (uploadProgress) request->OnUploadProgress(std::move(uploadProgress));
    } catch (const std::exception& e) {
        SD::LogException(e);
        return;
    }
    SendOrLog(request);
}

// The two empty handlers are skipped by AttachProgress, so this is a plain get.
void Http2::Get(const std::string& url, RequestCallBack callBack, const Headers& headers) {
    Get(url, std::move(callBack), {}, {}, headers);
}

void Http2::Get(const std::string& url, RequestCallBack callBack, DownloadProgress downloadProgress,
                DownloadStreaming downloadStreaming, const Headers& headers) {
    auto request = CreateRequest(url, web::Method::Get, std::move(callBack));
    if (!request) return;
    try {
        AttachProgress(*request, downloadProgress, downloadStreaming);
        Attach(*request, headers);
    } catch (const std::exception& e) {
        SD::LogException(e);
        return;
    }
    SendOrLog(request);
}

// Builds its request without CheckedRequest because the completion differs: success hands over the
// raw bytes from Data() instead of text.
void Http2::GetWithDownloadData(const std::string& url, DownloadDataCallBack callBack,
                                DownloadProgress downloadProgress,
                                DownloadStreaming downloadStreaming, const Headers& headers) {
    if (!UsableUrl(url)) {
        if (callBack) callBack(false, std::string(RequestTexts::kUrlError) + url, std::nullopt);
        return;
    }
    web::WebRequest::Ptr request;
    try {
        request = web::WebRequest::Create(url, web::Method::Get);
        request->SetTimeout(SDKSettings::RequestTimeoutSeconds());
        AttachProgress(*request, downloadProgress, downloadStreaming);
        Attach(*request, headers);
    } catch (const std::exception& e) {
        SD::LogException(e);
        return;
    }
    request->OnComplete([callBack](web::WebRequest& done) {
        if (!callBack) return;
        Outcome out = Classify(done);
        if (out.success) {
            const auto bytes = done.Data();
            callBack(true, out.message, Bytes(bytes.begin(), bytes.end()));
        } else if (out.has_body) {
            // The server answered with a failing status, so its response text becomes the message
            // in place of the reason phrase, and no data is passed.
            callBack(false, done.Text(), std::nullopt);
        } else {
            // No response arrived, so the message from Classify for the failed, aborted or
            // timed-out state is used.
            callBack(false, out.message, std::nullopt);
        }
    });
    SendOrLog(request);
}

}  // namespace Hesk
