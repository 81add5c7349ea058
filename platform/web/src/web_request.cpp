// WebRequest: set-up on the main thread, hand-over to the worker, and delivery of progress, data
// and completion back on the main thread.
#include "web/web_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_map>

#include "engine/main_thread_queue.h"
#include "transfer.h"
#include "transfer_pump.h"

namespace web {
namespace {

// Carries an HTTP request from the main thread to a curl worker and brings its outcome back.
// Setters fill the request while it is unsent, then Send copies or moves those values into a
// shared Transfer and submits it to the pump. Worker callbacks return as tasks posted to
// MainThreadQueue, where OnWorker looks the request up in InFlight and runs DeliverProgress or
// Deliver. InFlight holds a strong reference from Send until completion or Abort, so the caller
// need not keep one. The process-wide settings share one mutex and are read during Send, so later
// changes leave a sent request as it was.
std::mutex& SettingsMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out a bare reference, so the caller must hold SettingsMutex for as long as it uses it.
std::filesystem::path& ExtraCaFileSetting() {
    static std::filesystem::path path;
    return path;
}

constexpr int kDefaultStallSeconds = 30;
// 268,435,456 bytes (256 MiB), the cap for a request that sets none of its own.
constexpr std::int64_t kDefaultMaxBodyBytes = 256ll << 20;

struct Limits {
    int stall_seconds = kDefaultStallSeconds;
    std::int64_t max_body_bytes = kDefaultMaxBodyBytes;
};

// Same locking rule as ExtraCaFileSetting: the reference is only for use under SettingsMutex.
Limits& LimitSettings() {
    static Limits limits;
    return limits;
}

// Requests whose completion is outstanding keep themselves alive here (main thread only).
std::unordered_map<const WebRequest::Transfer*, WebRequest::Ptr>& InFlight() {
    // The raw key stays valid while its entry exists, because the request in the value holds the
    // same transfer in transfer_.
    static std::unordered_map<const WebRequest::Transfer*, WebRequest::Ptr> requests;
    return requests;
}

// The size test comes first because std::equal takes no end for b and would read past a shorter
// one. The casts matter too: tolower is undefined for negative char values.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// application/x-www-form-urlencoded: unreserved characters as they are, space as '+'.
std::string FormEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // A lower bound only, since each escaped byte grows to three characters.
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(c);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            // High half first, then low: '&' is 0x26 and becomes "%26". Multi-byte UTF-8 is
            // escaped byte by byte, so 0xC3 0xA9 becomes "%C3%A9".
            out.push_back(hex[u >> 4]);
            out.push_back(hex[u & 15]);
        }
    }
    return out;
}

// Throws for URLs the worker would refuse, so the caller learns it at once.
void CheckUrl(const std::string& url) {
    if (url.empty()) throw WebError("cannot send a request without a URL");
    CURLU* parsed = curl_url();
    // With no flags curl does not guess a scheme, so "example.com/x" is rejected as malformed.
    const CURLUcode rc = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0);
    char* scheme = nullptr;
    if (rc == CURLUE_OK) curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
    // scheme stays null when parsing failed, and a string must not be built from null. The copy is
    // taken before curl_free releases the text.
    const std::string scheme_text = scheme ? scheme : "";
    curl_free(scheme);
    // Both curl allocations are released before either throw below.
    curl_url_cleanup(parsed);
    if (rc != CURLUE_OK) {
        throw WebError("malformed URL \"" + url + "\": " + curl_url_strerror(rc));
    }
    if (scheme_text != "http" && scheme_text != "https" && scheme_text != "file") {
        throw WebError("unsupported URL scheme in \"" + url + "\"");
    }
}

}  // namespace

const char* MethodName(Method method) {
    switch (method) {
        case Method::Get:
            return "GET";
        case Method::Head:
            return "HEAD";
        case Method::Post:
            return "POST";
        case Method::Put:
            return "PUT";
        case Method::Delete:
            return "DELETE";
        case Method::Patch:
            return "PATCH";
        case Method::Options:
            return "OPTIONS";
    }
    // Reached only by a value outside the enumerators, which a cast can produce.
    return "GET";
}

const char* ResultName(Result result) {
    switch (result) {
        case Result::InProgress:
            return "InProgress";
        case Result::Success:
            return "Success";
        case Result::ConnectionError:
            return "ConnectionError";
        case Result::ProtocolError:
            return "ProtocolError";
        case Result::DataProcessingError:
            return "DataProcessingError";
    }
    return "InProgress";
}

MultipartPart MultipartPart::Field(std::string name, std::string value) {
    // Filled by position: name, bytes, file name, content type, path. A plain field leaves the
    // last three empty.
    return {std::move(name), std::move(value), {}, {}, {}};
}

MultipartPart MultipartPart::File(std::string name, std::string filename, std::string bytes,
                                  std::string content_type) {
    return {std::move(name), std::move(bytes), std::move(filename), std::move(content_type), {}};
}

MultipartPart MultipartPart::FileFromPath(std::string name, std::filesystem::path path,
                                          std::string filename, std::string content_type) {
    // Must run before path is moved below. "/tmp/a.png" gives "a.png".
    if (filename.empty()) filename = path.filename().string();
    // The bytes stay empty and only the path is recorded; the file is not opened here.
    return {std::move(name), {}, std::move(filename), std::move(content_type), std::move(path)};
}

void Settings::SetExtraCaFile(std::filesystem::path path) {
    std::lock_guard lock(SettingsMutex());
    ExtraCaFileSetting() = std::move(path);
}

// Returns a copy made under the lock, so the caller's path is unaffected by a later
// SetExtraCaFile.
std::filesystem::path Settings::ExtraCaFile() {
    std::lock_guard lock(SettingsMutex());
    return ExtraCaFileSetting();
}

void Settings::SetStallSeconds(int seconds) {
    std::lock_guard lock(SettingsMutex());
    // Negative values are stored as 0.
    LimitSettings().stall_seconds = std::max(0, seconds);
}

int Settings::StallSeconds() {
    std::lock_guard lock(SettingsMutex());
    return LimitSettings().stall_seconds;
}

void Settings::SetDefaultMaxBodyBytes(std::int64_t bytes) {
    std::lock_guard lock(SettingsMutex());
    LimitSettings().max_body_bytes = std::max<std::int64_t>(0, bytes);
}

std::int64_t Settings::DefaultMaxBodyBytes() {
    std::lock_guard lock(SettingsMutex());
    return LimitSettings().max_body_bytes;
}

void Settings::ResetLimits() {
    std::lock_guard lock(SettingsMutex());
    LimitSettings() = Limits{};
}

TransferPump& WebRequest::Pump() {
    // Built on the first call and kept until the process exits, so all requests share one worker
    // thread.
    static TransferPump pump(
        [](TransferPump::TransferPtr transfer, bool finished) {
            // Runs on the worker and therefore touches no request. The captured pointer keeps the
            // Transfer alive until the main thread handles the task.
            engine::MainThreadQueue::Post(
                [transfer = std::move(transfer), finished] { OnWorker(transfer, finished); });
        },
        &OnCertificate);
    return pump;
}

namespace {

// The request a transfer belongs to while its completion is still to be delivered.
WebRequest::Ptr LiveRequest(const WebRequest::Transfer& transfer) {
    // Set by Abort and Deliver. A task posted before either of them may still run afterwards and
    // must then find nothing to act on.
    if (transfer.delivered) return nullptr;
    const auto it = InFlight().find(&transfer);
    return it == InFlight().end() ? nullptr : it->second;
}

// A question to a certificate check on its way to the main thread: refused when dropped unasked
// (the queue was cleared), so the waiting worker goes on at once.
struct CertificateQuestion {
    std::shared_ptr<WebRequest::Transfer> transfer;
    Certificate certificate;
    bool answered = false;

    void Reply(bool accepted, std::string refusal) {
        // Set before answering so that the destructor does not send a second, refusing answer.
        answered = true;
        TransferPump::Answer(*transfer, accepted, std::move(refusal));
    }
    ~CertificateQuestion() {
        if (!answered)
            TransferPump::Answer(*transfer, false,
                                 "the certificate check of " + certificate.host + " did not run");
    }
};

}  // namespace

void WebRequest::OnCertificate(const std::shared_ptr<Transfer>& transfer, Certificate certificate) {
    // Shared so that copies of the posted task refer to one question. Were the struct itself
    // copied, the destructor of each unanswered copy would refuse the check.
    auto question = std::make_shared<CertificateQuestion>();
    question->transfer = transfer;
    question->certificate = std::move(certificate);
    engine::MainThreadQueue::Post([question] {
        const std::string& host = question->certificate.host;
        const Ptr self = LiveRequest(*question->transfer);
        if (!self) {
            // Even an ended request gets a reply, because the worker waits for one.
            question->Reply(false, "the request to " + host + " has ended");
            return;
        }
        bool accepted = false;
        std::string refusal = "the certificate of " + host + " was refused by the request's check";
        try {
            // An empty check counts as a refusal. If the check throws, the assignment never
            // happens and accepted stays false.
            accepted = self->certificate_check_ && self->certificate_check_(question->certificate);
        } catch (const std::exception& e) {
            refusal = "the certificate check of " + host + " failed: " + e.what();
        }
        question->Reply(accepted, accepted ? std::string() : refusal);
    });
}

void WebRequest::OnWorker(const std::shared_ptr<Transfer>& transfer, bool finished) {
    const Ptr self = LiveRequest(*transfer);
    if (!self) return;
    if (finished) {
        // self still owns the request after this erase, which may drop the last other reference.
        InFlight().erase(transfer.get());
        self->Deliver();
    } else {
        // Cleared before the fragments are taken, so data arriving during delivery can queue
        // another notice. Clearing it afterwards could leave such data without one.
        transfer->notify_queued.store(false);
        self->DeliverProgress();
    }
}

WebRequest::WebRequest(std::string url, Method method) : url_(std::move(url)), method_(method) {}

WebRequest::~WebRequest() = default;

// Requests must be owned by a shared pointer, because Send, Abort and Wait call shared_from_this.
WebRequest::Ptr WebRequest::Create(std::string url, Method method) {
    return Ptr(new WebRequest(std::move(url), method));
}

WebRequest::Ptr WebRequest::Get(std::string url) {
    return Create(std::move(url), Method::Get);
}

WebRequest::Ptr WebRequest::Post(std::string url, const std::vector<FormField>& form) {
    auto request = Create(std::move(url), Method::Post);
    request->SetForm(form);
    return request;
}

WebRequest::Ptr WebRequest::Post(std::string url, std::string body, std::string content_type) {
    auto request = Create(std::move(url), Method::Post);
    request->SetBody(std::move(body), std::move(content_type));
    return request;
}

WebRequest::Ptr WebRequest::PostMultipart(std::string url, std::vector<MultipartPart> parts) {
    auto request = Create(std::move(url), Method::Post);
    request->SetMultipart(std::move(parts));
    return request;
}

WebRequest::Ptr WebRequest::Put(std::string url, std::string body, std::string content_type) {
    auto request = Create(std::move(url), Method::Put);
    request->SetBody(std::move(body), std::move(content_type));
    return request;
}

WebRequest::Ptr WebRequest::Delete(std::string url) {
    return Create(std::move(url), Method::Delete);
}

// Aborting counts as sending, even if nothing went out, so a request object serves at most one
// transfer.
void WebRequest::RequireNotSent() const {
    if (state_ != State::Created || done_) {
        throw WebError("request to \"" + url_ + "\" was already sent");
    }
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    RequireNotSent();
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsTokenChar)) {
        throw WebError("invalid header name \"" + name + "\"");
    }
    // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
    // A CR or LF in a value would begin a new header line.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        throw WebError("invalid value for header \"" + name + "\"");
    }
    // Names are unique regardless of case: setting "accept" and then "Accept" leaves one entry,
    // spelled "accept", with the second value.
    for (auto& [existing, existing_value] : request_headers_) {
        if (EqualsIgnoreCase(existing, name)) {
            existing_value = value;
            return;
        }
    }
    request_headers_.emplace_back(name, value);
}

void WebRequest::SetBody(std::string body, std::string content_type) {
    RequireNotSent();
    body_to_send_ = std::move(body);
    content_type_ = std::move(content_type);
    // A body and multipart parts exclude each other, and whichever was set last wins. SetMultipart
    // does the reverse.
    multipart_.clear();
}

void WebRequest::SetForm(const std::vector<FormField>& form) {
    std::string body;
    for (const auto& field : form) {
        // Only the first field finds the body empty, since even a field with no name or value adds
        // "=". The pairs a="1 2" and b="x&y" give "a=1+2&b=x%26y".
        if (!body.empty()) body.push_back('&');
        body += FormEncode(field.name) + "=" + FormEncode(field.value);
    }
    SetBody(std::move(body), "application/x-www-form-urlencoded");
}

void WebRequest::SetMultipart(std::vector<MultipartPart> parts) {
    RequireNotSent();
    multipart_ = std::move(parts);
    body_to_send_.reset();
    content_type_.clear();
}

void WebRequest::SetTimeout(int seconds) {
    RequireNotSent();
    timeout_seconds_ = std::max(0, seconds);
}

void WebRequest::SetConnectTimeout(int seconds) {
    RequireNotSent();
    connect_timeout_seconds_ = std::max(0, seconds);
}

void WebRequest::SetMaxBodyBytes(std::int64_t bytes) {
    RequireNotSent();
    // An explicit 0 is stored as a value, so it still overrides the default in Send.
    max_body_bytes_ = std::max<std::int64_t>(0, bytes);
}

void WebRequest::DownloadToFile(std::filesystem::path path, bool sync) {
    RequireNotSent();
    download_path_ = std::move(path);
    sync_download_ = sync;
}

void WebRequest::OnDownloadProgress(ProgressHandler handler) {
    RequireNotSent();
    download_progress_ = std::move(handler);
}

void WebRequest::OnUploadProgress(ProgressHandler handler) {
    RequireNotSent();
    upload_progress_ = std::move(handler);
}

void WebRequest::OnData(DataHandler handler) {
    RequireNotSent();
    data_handler_ = std::move(handler);
}

// Unlike the other setters this one is allowed after Send. A handler set once the request is done
// is not called.
void WebRequest::OnComplete(CompletionHandler handler) {
    completion_ = std::move(handler);
}

void WebRequest::SetCertificateCheck(CertificateCheck check) {
    RequireNotSent();
    certificate_check_ = std::move(check);
}

WebRequest::Ptr WebRequest::Send() {
    // Both checks come before anything is moved, so a throw leaves the request unsent with its
    // body intact.
    RequireNotSent();
    CheckUrl(url_);
    auto t = std::make_shared<Transfer>();
    t->url = url_;
    t->method = method_;
    t->request_headers = request_headers_;
    t->body = std::move(body_to_send_);
    // Moving from an optional leaves it holding a moved-from string, so it is emptied explicitly.
    body_to_send_.reset();
    t->content_type = content_type_;
    t->multipart = std::move(multipart_);
    multipart_.clear();
    t->timeout_seconds = timeout_seconds_;
    t->connect_timeout_seconds = connect_timeout_seconds_;
    t->stall_seconds = Settings::StallSeconds();
    // The process default applies to bodies kept in memory only. With SetMaxBodyBytes(1000) both
    // limits are 1000; without it the file limit is -1.
    t->max_body_bytes = max_body_bytes_.value_or(Settings::DefaultMaxBodyBytes());
    t->max_file_bytes = max_body_bytes_.value_or(-1);
    t->download_path = download_path_;
    t->sync_download = sync_download_;
    t->extra_ca_file = Settings::ExtraCaFile();
    // Only flags cross to the worker. The handlers stay in the request and run on the main thread.
    t->wants_progress = download_progress_ || upload_progress_;
    t->wants_data = static_cast<bool>(data_handler_);
    t->checks_certificate = static_cast<bool>(certificate_check_);

    Ptr self = shared_from_this();
    transfer_ = t;
    state_ = State::Running;
    // Registered before Submit, because posted tasks for a transfer missing from this map are
    // ignored.
    InFlight()[t.get()] = self;
    Pump().Submit(std::move(t));
    return self;
}

void WebRequest::Abort() {
    if (done_) return;
    // Keeps the object alive through the erase below, which may release the last other reference.
    const Ptr self = shared_from_this();
    if (transfer_) {
        // Makes progress, completion and certificate tasks already in the queue find no live
        // request.
        transfer_->delivered = true;
        Pump().Cancel(transfer_);
        InFlight().erase(transfer_.get());
    }
    Finalize(State::Aborted, Result::ConnectionError, "Request aborted");
    if (completion_) {
        // Posted, not called, so the handler does not run inside the caller's Abort. The task owns
        // the request and a copy of the handler.
        engine::MainThreadQueue::Post([self, handler = completion_] { handler(*self); });
    }
}

void WebRequest::Finalize(State state, Result result, std::string error) {
    state_ = state;
    result_ = result;
    error_ = std::move(error);
    done_ = true;
}

void WebRequest::DeliverProgress() {
    const auto t = transfer_;
    if (!t) return;
    if (data_handler_) {
        std::deque<std::string> fragments;
        {
            // The lock covers only the swap. Handlers run without it, so a slow one does not hold
            // up the worker, and new fragments collect in the emptied queue.
            std::lock_guard lock(t->fragments_mutex);
            fragments.swap(t->fragments);
        }
        for (const auto& fragment : fragments) {
            // The previous handler call may have aborted the request; the remaining fragments are
            // then dropped.
            if (t->delivered && state_ == State::Aborted) return;
            data_handler_(fragment);
        }
    }
    if (state_ == State::Aborted) return;
    const auto down = t->downloaded.load();
    // A notice may have been sent for other reasons, so the handler runs only when the count has
    // moved since the last report.
    if (download_progress_ && down != reported_download_) {
        reported_download_ = down;
        download_progress_(down, t->download_total.load());
    }
    if (state_ == State::Aborted) return;
    const auto up = t->uploaded.load();
    if (upload_progress_ && up != reported_upload_) {
        reported_upload_ = up;
        upload_progress_(up, t->upload_total.load());
    }
}

void WebRequest::Deliver() {
    const auto t = transfer_;
    // Hands over the last fragments and byte counts, so they reach their handlers before
    // completion.
    DeliverProgress();
    if (done_) return;  // a handler aborted it
    t->delivered = true;
    Outcome& out = t->outcome;
    response_code_ = out.response_code;
    reason_ = std::move(out.reason);
    http_version_ = std::move(out.http_version);
    response_headers_ = std::move(out.headers);
    body_ = std::move(out.body);
    body_limit_reached_ = out.body_limit_reached;
    Finalize(out.state, out.result, std::move(out.error));
    // Comes last so the handler sees the full response and IsDone is already true.
    if (completion_) completion_(*this);
}

std::optional<std::string> WebRequest::ResponseHeader(std::string_view name) const {
    std::optional<std::string> value;
    for (const auto& [key, text] : response_headers_) {
        if (!EqualsIgnoreCase(key, name)) continue;
        // Repeated headers are joined in order: "Vary: A" and "vary: B" give "A, B". A header with
        // an empty value yields an empty string, an absent one nullopt.
        value = value ? *value + ", " + text : text;
    }
    return value;
}

// A view into body_, valid only while the request lives. It is empty until Deliver fills the body.
std::span<const std::uint8_t> WebRequest::Data() const {
    return {reinterpret_cast<const std::uint8_t*>(body_.data()), body_.size()};
}

std::int64_t WebRequest::DownloadedBytes() const {
    return transfer_ ? transfer_->downloaded.load() : 0;
}

std::int64_t WebRequest::DownloadTotal() const {
    return transfer_ ? transfer_->download_total.load() : -1;
}

float WebRequest::DownloadProgress() const {
    // Done means 1 even after a failure or an abort.
    if (done_) return 1.0f;
    const auto total = DownloadTotal();
    // Covers an unknown total (-1 before sending) and a zero one, which would divide by zero.
    if (total <= 0) return 0.0f;
    // 50 of 200 bytes gives 0.25; the cap holds if more arrives than was announced.
    return std::min(1.0f, static_cast<float>(DownloadedBytes()) / static_cast<float>(total));
}

std::int64_t WebRequest::UploadedBytes() const {
    return transfer_ ? transfer_->uploaded.load() : 0;
}

std::int64_t WebRequest::UploadTotal() const {
    return transfer_ ? transfer_->upload_total.load() : -1;
}

float WebRequest::UploadProgress() const {
    if (done_) return 1.0f;
    const auto total = UploadTotal();
    // Same rule as for downloads: no usable total reads as no progress.
    if (total <= 0) return 0.0f;
    return std::min(1.0f, static_cast<float>(UploadedBytes()) / static_cast<float>(total));
}

engine::Task<void> WebRequest::Wait() {
    return AwaitDone(shared_from_this());
}

// Takes the pointer by value so the coroutine frame owns the request while suspended. That
// ownership is what keeps raw valid in the wait condition.
engine::Task<void> WebRequest::AwaitDone(Ptr request) {
    if (!request->IsSent()) request->Send();
    const WebRequest* raw = request.get();
    if (!raw->IsDone()) co_await engine::WaitUntil([raw] { return raw->IsDone(); });
}

}  // namespace web
