// Web requests over HTTP(S) and file:// URLs, run by a worker thread; results, progress and
// completion callbacks arrive on the main thread through the engine's main-thread queue.
//
//   auto request = web::WebRequest::Get(url);
//   request->SetTimeout(5);
//   co_await request->Wait();            // sends when not sent yet; inside an engine::Task
//   if (request->GetResult() == web::Result::Success) use(request->Text());
//
// TLS peers are always verified (chain and host name) against the system authorities plus the
// optional extra authority file of web::Settings; nothing turns that off. A request's certificate
// check (SetCertificateCheck) can only refuse more.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/task.h"
#include "web/certificate_check.h"

namespace web {

class WebError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Method { Get, Head, Post, Put, Delete, Patch, Options };
const char* MethodName(Method method);

// Outcome kind of a request: InProgress until it is done.
enum class Result { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };
// "InProgress", "Success", "ConnectionError", "ProtocolError", "DataProcessingError".
const char* ResultName(Result result);

// Finer end state: how the transfer ended.
enum class State {
    Created,          // not sent yet
    Running,          // sent, not done
    Finished,         // a reply arrived (any status), or the file was read
    Failed,           // connection, TLS, protocol or data error
    Aborted,          // Abort() was called
    ConnectTimedOut,  // the time-out struck before the connection stood
    TimedOut,         // the time-out struck while the request was being processed
};

struct FormField {
    std::string name;
    std::string value;
};

// A part of a multipart/form-data body: a plain field, or a file from bytes or from a path.
struct MultipartPart {
    std::string name;
    std::string data;  // field value, or file bytes when file_path is empty
    std::string filename;
    std::string content_type;
    std::filesystem::path file_path;

    static MultipartPart Field(std::string name, std::string value);
    static MultipartPart File(std::string name, std::string filename, std::string bytes,
                              std::string content_type = "application/octet-stream");
    static MultipartPart FileFromPath(std::string name, std::filesystem::path path,
                                      std::string filename = {},
                                      std::string content_type = "application/octet-stream");
};

using Headers = std::vector<std::pair<std::string, std::string>>;

class TransferPump;

// Process-wide settings of web requests. Thread-safe; read when a request is sent.
class Settings {
public:
    // An extra PEM authority file trusted besides the system ones (local test servers).
    // Empty: system authorities only.
    static void SetExtraCaFile(std::filesystem::path path);
    static std::filesystem::path ExtraCaFile();

    // A request that receives no byte for this long ends as timed out (downloads to a file
    // too). Default 30 seconds; 0 turns the check off.
    static void SetStallSeconds(int seconds);
    static int StallSeconds();
    // Body cap of requests that set none of their own (WebRequest::SetMaxBodyBytes).
    // Default 256 MiB.
    static void SetDefaultMaxBodyBytes(std::int64_t bytes);
    static std::int64_t DefaultMaxBodyBytes();
    // Both settings back to their defaults.
    static void ResetLimits();
};

class WebRequest : public std::enable_shared_from_this<WebRequest> {
public:
    using Ptr = std::shared_ptr<WebRequest>;
    // received/sent bytes so far, total (-1 while unknown)
    using ProgressHandler = std::function<void(std::int64_t done, std::int64_t total)>;
    using DataHandler = std::function<void(std::string_view fragment)>;
    using CompletionHandler = std::function<void(WebRequest& request)>;

    static Ptr Create(std::string url, Method method = Method::Get);
    static Ptr Get(std::string url);
    // Form fields sent as application/x-www-form-urlencoded.
    static Ptr Post(std::string url, const std::vector<FormField>& form);
    static Ptr Post(std::string url, std::string body, std::string content_type);
    static Ptr PostMultipart(std::string url, std::vector<MultipartPart> parts);
    static Ptr Put(std::string url, std::string body, std::string content_type);
    static Ptr Delete(std::string url);

    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // Set-up; each throws WebError once the request was sent.
    // Replaces a header of the same name (case-insensitive). CR or LF in a name or value, or an
    // empty or malformed name, is refused.
    void SetRequestHeader(const std::string& name, const std::string& value);
    // Raw body; content_type may be empty (then no Content-Type is sent).
    void SetBody(std::string body, std::string content_type);
    void SetForm(const std::vector<FormField>& form);
    void SetMultipart(std::vector<MultipartPart> parts);
    // Whole-request time-out in seconds; 0 means none.
    void SetTimeout(int seconds);
    // Time allowed for the connection to stand (TCP and TLS); 0 means the transport default.
    void SetConnectTimeout(int seconds);
    // A body that grows past this many bytes ends the request as failed (DataProcessingError).
    // Bodies held in memory default to Settings::DefaultMaxBodyBytes(); downloads to a file
    // are capped only by this call.
    void SetMaxBodyBytes(std::int64_t bytes);
    // Writes the body to this file instead of memory. The file is replaced only when the
    // request succeeds; until then the body goes to a temporary file beside it. With sync the
    // data reaches the disk before the rename; without, the caller syncs (e.g. once for a
    // batch of files).
    void DownloadToFile(std::filesystem::path path, bool sync = true);
    void OnDownloadProgress(ProgressHandler handler);
    void OnUploadProgress(ProgressHandler handler);
    // Each received fragment of the body, in order, before the completion.
    void OnData(DataHandler handler);
    // Runs once when the request is done (also after Abort).
    void OnComplete(CompletionHandler handler);
    // Asked on the main thread, before the request goes out over each TLS connection, about a
    // server certificate the system's verification accepted; false or a throw fails the request
    // (ConnectionError). While the check runs, the worker waits (other transfers too), at most
    // 30 seconds. Not asked for http:// and file:// URLs.
    void SetCertificateCheck(CertificateCheck check);

    // Starts the request; throws WebError for a URL it cannot send (empty, malformed, or not
    // http, https or file) and when already sent. Returns this request.
    Ptr Send();
    // Ends a running request at once: it is done with State::Aborted and its completion handler
    // runs on a later frame. No effect once done. The worker then closes the transfer and
    // removes a partial download file.
    void Abort();
    // Sends when not sent yet and resumes once the request is done.
    engine::Task<void> Wait();

    const std::string& Url() const { return url_; }
    Method GetMethod() const { return method_; }
    int Timeout() const { return timeout_seconds_; }
    bool IsSent() const { return state_ != State::Created; }

    // Results: main thread only. Before IsDone() they describe nothing yet (progress aside).
    bool IsDone() const { return done_; }
    State GetState() const { return state_; }
    Result GetResult() const { return result_; }
    // HTTP status of the final reply; 0 when there was none (errors, file:// URLs).
    long ResponseCode() const { return response_code_; }
    // Reason phrase of the status line, or the standard phrase when the reply had none (HTTP/2).
    const std::string& ReasonPhrase() const { return reason_; }
    // "HTTP/1.1", "HTTP/2", ... of the final reply; empty for file:// URLs and failures.
    const std::string& HttpVersion() const { return http_version_; }
    const Headers& ResponseHeaders() const { return response_headers_; }
    // Case-insensitive; repeated headers are joined with ", ".
    std::optional<std::string> ResponseHeader(std::string_view name) const;
    // Empty on success; otherwise what went wrong.
    const std::string& Error() const { return error_; }
    // Whether the request ended because its body grew past SetMaxBodyBytes.
    bool BodyLimitReached() const { return body_limit_reached_; }
    // The body received in memory (empty when downloaded to a file with success).
    const std::string& Text() const { return body_; }
    std::span<const std::uint8_t> Data() const;

    // Progress, readable while running.
    std::int64_t DownloadedBytes() const;
    std::int64_t DownloadTotal() const;  // -1 while unknown
    // Fraction of the body received: 0 while the total is unknown, 1 once done.
    float DownloadProgress() const;
    std::int64_t UploadedBytes() const;
    std::int64_t UploadTotal() const;
    float UploadProgress() const;

    struct Transfer;  // shared with the worker thread

private:
    WebRequest(std::string url, Method method);
    static TransferPump& Pump();
    static void OnWorker(const std::shared_ptr<Transfer>& transfer, bool finished);
    // The worker asks the request's certificate check; answered through the pump.
    static void OnCertificate(const std::shared_ptr<Transfer>& transfer, Certificate certificate);
    void RequireNotSent() const;
    void Deliver();          // completion from the worker, on the main thread
    void DeliverProgress();  // coalesced progress and data from the worker
    void Finalize(State state, Result result, std::string error);
    static engine::Task<void> AwaitDone(Ptr request);

    std::string url_;
    Method method_;
    Headers request_headers_;
    std::optional<std::string> body_to_send_;
    std::string content_type_;
    std::vector<MultipartPart> multipart_;
    int timeout_seconds_ = 0;
    int connect_timeout_seconds_ = 0;
    std::optional<std::int64_t> max_body_bytes_;
    std::filesystem::path download_path_;
    bool sync_download_ = true;
    ProgressHandler download_progress_;
    ProgressHandler upload_progress_;
    DataHandler data_handler_;
    CompletionHandler completion_;
    CertificateCheck certificate_check_;

    std::shared_ptr<Transfer> transfer_;
    std::int64_t reported_download_ = -1;
    std::int64_t reported_upload_ = -1;

    bool done_ = false;
    State state_ = State::Created;
    Result result_ = Result::InProgress;
    long response_code_ = 0;
    std::string reason_;
    std::string http_version_;
    Headers response_headers_;
    std::string error_;
    std::string body_;
    bool body_limit_reached_ = false;
};

}  // namespace web
