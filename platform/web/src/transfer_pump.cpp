// Worker loop over curl's multi interface: sets up easy handles, collects bodies, headers and
// progress, classifies the end of each transfer and hands it to the main thread.
#include "transfer_pump.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <random>

#include "engine/log.h"
#include "text/ascii.h"

namespace web {
namespace {

using Transfer = WebRequest::Transfer;

// Error bodies of downloads to a file are kept in memory up to this size.
constexpr size_t kMaxErrorBodyInMemory = 1 << 20;
// How long the worker waits for a certificate check's answer before refusing the server.
constexpr auto kCertificateAnswerTime = std::chrono::seconds(30);

// Fallback phrases for replies whose status line carries none, as HTTP/2 and HTTP/3 replies do.
// Finish uses this after it has looked in the status line; a code not listed gives an empty
// string, which Finish then leaves out of its error text.
const char* StandardReason(long code) {
    switch (code) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        case 416:
            return "Range Not Satisfiable";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "";
    }
}

// An empty string covers every other value, including the 0 curl reports when it knows no version.
// Finish asks only when there was a response code.
const char* VersionText(long version) {
    switch (version) {
        case CURL_HTTP_VERSION_1_0:
            return "HTTP/1.0";
        case CURL_HTTP_VERSION_1_1:
            return "HTTP/1.1";
        case CURL_HTTP_VERSION_2_0:
            return "HTTP/2";
        case CURL_HTTP_VERSION_3:
            return "HTTP/3";
        default:
            return "";
    }
}

// Marks a transfer as failed before it was sent; the first failure wins.
void FailSetup(Transfer& t, Result result, std::string error) {
    // Start carries on with its set-up after a failure, so later failures can arrive here;
    // returning keeps the first error, which is the one that explains the rest.
    if (t.outcome.state == State::Failed) return;
    t.outcome.state = State::Failed;
    t.outcome.result = result;
    t.outcome.error = std::move(error);
}

// The temporary file lies next to the target, so the rename in Finish stays within one directory
// and file system and can replace the target in one step. For "a.zip" the result looks like
// "a.zip.part-0012ab34": eight hex digits, padded with zeros, from one 32-bit random value.
std::filesystem::path TempPathFor(const std::filesystem::path& target) {
    std::random_device rd;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".part-%08x", rd());
    return target.string() + suffix;
}

// curl calls this once per header line, status lines and the closing blank line included. It must
// return the full byte count, since curl takes any other value as an error and ends the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    // The line is not null-terminated and still has its line ending, so it is viewed by length and
    // trimmed later.
    const std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new reply (after a redirect or an interim 1xx) starts its headers afresh.
        t.status_line = text::Trim(line);
        t.outcome.headers.clear();
        return n;
    }
    const auto colon = line.find(':');
    // The blank line that ends the headers has no colon and is skipped. Only the first colon
    // splits, so "X-A: b:c" gives "X-A" and "b:c". A repeated name is appended as another entry,
    // not merged.
    if (colon != std::string_view::npos && colon > 0) {
        t.outcome.headers.emplace_back(text::Trim(line.substr(0, colon)),
                                       text::Trim(line.substr(colon + 1)));
    }
    return n;
}

// The final reply's status once its headers are in; decides where a file download's body goes:
// an error page must not replace the target file.
void RouteBody(Transfer& t) {
    // Set before the early return so that the status is looked up once per transfer, not for each
    // fragment.
    t.body_routed = true;
    if (t.file == nullptr) return;
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    // A URL without an HTTP status, such as file:, leaves the code at 0 and so goes to the file.
    t.body_to_memory = code >= 400;
}

// Runs on the worker inside curl_multi_perform, once per received fragment. Each fragment takes
// one of three ways: into the target's temporary file, into memory as an ordinary body, or into
// memory as the error page of a file download. Returning CURL_WRITEFUNC_ERROR ends the transfer,
// and the write_error set just before tells Finish why.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (!t.body_routed) RouteBody(t);
    if (t.file != nullptr && !t.body_to_memory) {
        // Checked before writing, so the file never holds more than the limit: with a limit of
        // 1000, 900 bytes written and a fragment of 200, 1100 is too much and none of the 200 is
        // written. A body of exactly 1000 bytes passes.
        if (t.max_file_bytes >= 0 &&
            t.file_bytes + static_cast<std::int64_t>(n) > t.max_file_bytes) {
            t.write_error =
                "the body grew past its limit of " + std::to_string(t.max_file_bytes) + " bytes";
            t.outcome.body_limit_reached = true;
            return CURL_WRITEFUNC_ERROR;
        }
        t.file_bytes += static_cast<std::int64_t>(n);
        if (std::fwrite(data, 1, n, t.file) != n) {
            t.write_error = "cannot write " + t.temp_path.string() + ": " + std::strerror(errno);
            return CURL_WRITEFUNC_ERROR;
        }
    } else if (t.file == nullptr) {
        // There is no "unlimited" value here, unlike for files: a limit of 0 refuses the first
        // non-empty fragment.
        if (static_cast<std::int64_t>(t.outcome.body.size() + n) > t.max_body_bytes) {
            t.write_error =
                "the body grew past its limit of " + std::to_string(t.max_body_bytes) + " bytes";
            t.outcome.body_limit_reached = true;
            return CURL_WRITEFUNC_ERROR;
        }
        t.outcome.body.append(data, n);
    } else if (t.outcome.body.size() + n <= kMaxErrorBodyInMemory) {
        t.outcome.body.append(data, n);
    }
    // The data handler gets a copy of the fragment whichever way the body went, error pages of
    // file downloads included. The lock is needed because the main thread takes fragments while
    // the worker adds them.
    if (t.wants_data) {
        std::lock_guard lock(t.fragments_mutex);
        t.fragments.emplace_back(data, n);
    }
    return n;
}

// Only stores the numbers; Run compares them later and decides whether to notify. Relaxed order is
// enough because each counter stands alone and no other data is published through it.
int OnProgress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
               curl_off_t ulnow) {
    auto& t = *static_cast<Transfer*>(user);
    t.downloaded.store(dlnow, std::memory_order_relaxed);
    // curl passes 0 while the total is unknown. Skipping it keeps the initial -1, so readers can
    // tell "unknown" from a real size.
    if (dltotal > 0) t.download_total.store(dltotal, std::memory_order_relaxed);
    t.uploaded.store(ulnow, std::memory_order_relaxed);
    if (ultotal > 0) t.upload_total.store(ultotal, std::memory_order_relaxed);
    return 0;
}

// Before each request goes out over its connection (new or reused).
int OnPrerequest(void* user, char*, char*, int, int) {
    auto& t = *static_cast<Transfer*>(user);
    return t.pump->CheckCertificate(t) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

// Writes the name in its RFC 2253 text form into a memory BIO. The text belongs to the BIO, so it
// is copied before the BIO is freed. An empty string comes back if no BIO can be made.
std::string NameText(const X509_NAME* name) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr) return {};
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string text(data, size > 0 ? static_cast<size_t>(size) : 0);
    BIO_free(bio);
    return text;
}

// Hashes the certificate's DER encoding into 64 lower-case hex digits without separators, two per
// byte with the high half first: byte 0xAF becomes "af". A failed digest gives an empty string.
std::string Sha256Text(const X509* certificate) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (X509_digest(certificate, EVP_sha256(), digest, &size) != 1) return {};
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 15]);
    }
    return text;
}

// Scheme and host of the URL the transfer is requesting now (after redirects).
bool CurrentUrl(CURL* easy, std::string& scheme, std::string& host) {
    // This string belongs to the easy handle and must not be freed here, unlike the parts fetched
    // below.
    char* url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    if (url == nullptr) return false;
    CURLU* parsed = curl_url();
    bool ok = curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK;
    for (auto [part, out] :
         {std::pair{CURLUPART_SCHEME, &scheme}, std::pair{CURLUPART_HOST, &host}}) {
        char* text = nullptr;
        // A part that cannot be read leaves the caller's string as it was, and text stays null,
        // which curl_free accepts.
        if (ok && curl_url_get(parsed, part, &text, 0) == CURLUE_OK) *out = text;
        curl_free(text);
    }
    curl_url_cleanup(parsed);
    return ok;
}

// curl calls this while it sets up a TLS connection, after loading its own CA settings. The set1
// call takes a reference of its own for the SSL_CTX, so the connection's context and the transfer
// can each drop theirs in either order.
CURLcode OnSslContext(CURL*, void* ssl_ctx, void* store) {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
    return CURLE_OK;
}

}  // namespace

// Drops only the cache's own reference; a store still held by a transfer or a TLS context lives on
// until they release it.
TrustStore::~TrustStore() {
    X509_STORE_free(store_);
}

// Returns the cached store, or builds a new one when the extra file's path, time or size has
// changed. The store object keeps ownership of what it returns, so a caller that holds on to the
// pointer must take a reference, as Start does. On failure it returns null, fills error and leaves
// the cached store and its key untouched, so the next call tries again.
X509_STORE* TrustStore::Get(CURL* easy, const std::filesystem::path& extra, std::string& error) {
    std::filesystem::file_time_type stamp{};
    std::uintmax_t size = 0;
    if (!extra.empty()) {
        std::error_code ec;
        stamp = std::filesystem::last_write_time(extra, ec);
        if (!ec) size = std::filesystem::file_size(extra, ec);
        if (ec) {
            error = "cannot read authority file " + extra.string();
            return nullptr;
        }
    }
    // Without an extra file, time and size keep their zero values on every call, so the comparison
    // comes down to the empty path and the store is reused. A rewritten file with a new time or
    // length misses here and is parsed again.
    if (store_ && extra == extra_ && stamp == stamp_ && size == size_) return store_;

    // Read once and kept, since the values are curl's defaults and not those of one transfer. This
    // relies on Start calling Get before it sets CAINFO and CAPATH on the handle.
    if (!defaults_read_) {
        // curl's built-in defaults, read before the transfer's own settings replace them.
        char* file = nullptr;
        char* dir = nullptr;
        curl_easy_getinfo(easy, CURLINFO_CAINFO, &file);
        curl_easy_getinfo(easy, CURLINFO_CAPATH, &dir);
        system_file_ = file ? file : "";
        system_dir_ = dir ? dir : "";
        defaults_read_ = true;
    }
    X509_STORE* store = X509_STORE_new();
    if (!system_file_.empty()) X509_STORE_load_file(store, system_file_.c_str());
    if (!system_dir_.empty()) X509_STORE_load_path(store, system_dir_.c_str());
    // Adds to the system authorities loaded above and does not replace them. A named file that
    // cannot be loaded fails the request instead of going on without it.
    if (!extra.empty() && X509_STORE_load_file(store, extra.c_str()) != 1) {
        X509_STORE_free(store);
        ERR_clear_error();
        error = "cannot read authority file " + extra.string();
        return nullptr;
    }
    // Failed loads leave entries in OpenSSL's per-thread error queue, and later TLS calls on this
    // thread could mistake them for their own errors.
    ERR_clear_error();
    // The flags curl sets on the stores it fills itself.
    X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    // The old store is dropped only after the new one is complete. Transfers already running keep
    // theirs through the reference they took in Start.
    X509_STORE_free(store_);
    store_ = store;
    extra_ = extra;
    stamp_ = stamp;
    size_ = size;
    return store_;
}

TransferPump::TransferPump(Notify notify, Ask ask)
    : notify_(std::move(notify)), ask_(std::move(ask)) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    // Lets transfers to the same server share one HTTP/2 connection.
    curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    // Started last, because Run uses multi_ and both callbacks from its first turn.
    thread_ = std::thread([this] { Run(); });
}

// The order matters: the worker is stopped and joined first, and from then on this thread alone
// uses running_ and the curl handles. Each handle leaves multi_ before it is freed, and multi_
// goes last. Transfers still running end without a notification, and their temporary files are
// removed.
TransferPump::~TransferPump() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
    for (auto& [easy, transfer] : running_) {
        curl_multi_remove_handle(multi_, easy);
        Release(*transfer, false);
    }
    running_.clear();
    curl_multi_cleanup(multi_);
}

// Callable from other threads: it only queues the transfer, and Run picks it up on its next turn.
// A wake-up sent while the worker is not polling makes the next poll return at once, so none is
// lost.
void TransferPump::Submit(TransferPtr transfer) {
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_);
}

// Only queues the wish; the worker does the removal, because a curl handle must not be touched
// from another thread while it runs. A cancelled transfer gets no final notification, and one that
// has already ended is ignored.
void TransferPump::Cancel(TransferPtr transfer) {
    {
        std::lock_guard lock(mutex_);
        cancelled_.push_back(std::move(transfer));
    }
    curl_multi_wakeup(multi_);
}

void TransferPump::QueueNotify(const TransferPtr& transfer) {
    // exchange returns the old value, so only the call that turns the flag from false to true
    // notifies. While it stays true, new progress and fragments gather and go with the delivery
    // already queued.
    if (!transfer->notify_queued.exchange(true)) notify_(transfer, false);
}

// Asks the main thread whether to go on with this server and waits for Answer. It runs inside
// curl_multi_perform, before the request is sent, so the worker's whole loop, other transfers
// included, stands still during the wait. Each refusal leaves its reason in certificate_error,
// which Finish reports in place of curl's general abort message.
bool TransferPump::CheckCertificate(Transfer& t) {
    if (!t.checks_certificate) return true;
    std::string scheme, host;
    if (!CurrentUrl(t.easy, scheme, host)) {
        t.certificate_error = "cannot tell the server of the request to check its certificate";
        return false;
    }
    // Looks at the current URL, not the first one, so an http request redirected to https is
    // checked once it gets there.
    if (scheme != "https") return true;
    // The system's verification ran during the handshake and refused what it does not trust;
    // what reaches the check is a certificate it accepted.
    const curl_tlssessioninfo* tls = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_TLS_SSL_PTR, &tls);
    SSL* ssl = tls != nullptr && tls->backend == CURLSSLBACKEND_OPENSSL
                   ? static_cast<SSL*>(tls->internals)
                   : nullptr;
    // The get0 call adds no reference: the certificate belongs to the connection and must not be
    // freed here.
    X509* leaf = ssl != nullptr ? SSL_get0_peer_certificate(ssl) : nullptr;
    if (leaf == nullptr || SSL_get_verify_result(ssl) != X509_V_OK) {
        t.certificate_error = "no verified certificate of " + host + " to check";
        return false;
    }
    Certificate certificate{host, NameText(X509_get_subject_name(leaf)),
                            NameText(X509_get_issuer_name(leaf)), Sha256Text(leaf)};
    {
        // Cleared before asking, since the same transfer may come here again after a redirect and
        // an old answer must not count. Clearing after ask_ could wipe out a quick reply.
        std::lock_guard lock(t.certificate_mutex);
        t.certificate_answered = false;
        t.certificate_accepted = false;
        t.certificate_refusal.clear();
    }
    // Called without the lock, so that Answer can take it even if it is called from within ask_.
    ask_(t.shared_from_this(), certificate);
    // Waits in slices so a stopping pump is not held up.
    const auto deadline = std::chrono::steady_clock::now() + kCertificateAnswerTime;
    std::unique_lock lock(t.certificate_mutex);
    // The flag is tested again after each wake-up, which covers spurious ones. An answer ends the
    // wait at once through the condition variable; stopping_ does not signal it and is noticed
    // within about 50 ms.
    while (!t.certificate_answered && !stopping_ && std::chrono::steady_clock::now() < deadline) {
        t.certificate_cv.wait_for(lock, std::chrono::milliseconds(50));
    }
    if (t.certificate_answered && t.certificate_accepted) return true;
    t.certificate_error = t.certificate_answered
                              ? t.certificate_refusal
                              : "the certificate check of " + host + " gave no answer in time";
    return false;
}

void TransferPump::Answer(Transfer& t, bool accepted, std::string refusal) {
    {
        std::lock_guard lock(t.certificate_mutex);
        // The first answer counts; later ones for the same question change nothing.
        if (t.certificate_answered) return;
        t.certificate_answered = true;
        t.certificate_accepted = accepted;
        t.certificate_refusal = std::move(refusal);
    }
    t.certificate_cv.notify_all();
}

// One turn takes the queued work, lets curl make progress, finishes what has ended, reports
// progress and then sleeps. Apart from the destructor after the join, only this thread touches
// running_ and the easy handles, so they need no lock.
void TransferPump::Run() {
    while (true) {
        std::vector<TransferPtr> incoming;
        std::vector<TransferPtr> cancelled;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            // Swapping empties the queues under a short lock; the slow set-up below then runs
            // without blocking Submit or Cancel.
            incoming.swap(incoming_);
            cancelled.swap(cancelled_);
        }
        for (const auto& transfer : incoming) Start(transfer);
        for (const auto& transfer : cancelled) {
            // Not started yet if it was submitted and cancelled within one turn; Start ran above.
            if (transfer->easy != nullptr && running_.erase(transfer->easy) > 0) {
                curl_multi_remove_handle(multi_, transfer->easy);
                Release(*transfer, false);
            }
        }

        int still_running = 0;
        curl_multi_perform(multi_, &still_running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            // Both values are passed by copy because the message is no longer valid once Finish
            // removes the handle.
            if (msg->msg == CURLMSG_DONE) Finish(msg->easy_handle, msg->data.result);
        }
        // Finished transfers have left running_ by now, so no progress notice is sent after the
        // final one.
        for (const auto& [easy, transfer] : running_) {
            bool changed = false;
            if (transfer->wants_data) {
                std::lock_guard lock(transfer->fragments_mutex);
                changed = !transfer->fragments.empty();
            }
            if (transfer->wants_progress) {
                const auto down = transfer->downloaded.load(std::memory_order_relaxed);
                const auto up = transfer->uploaded.load(std::memory_order_relaxed);
                if (down != transfer->notified_downloaded || up != transfer->notified_uploaded) {
                    transfer->notified_downloaded = down;
                    transfer->notified_uploaded = up;
                    changed = true;
                }
            }
            if (changed) QueueNotify(transfer);
        }
        // Sleeps until there is network activity, a curl timer, a wake-up or one second has
        // passed.
        curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
}

// Builds the easy handle from the request and adds it to multi_. Failures on the way are only
// noted with FailSetup; one check at the end releases everything and notifies, so no step needs
// clean-up of its own. Pointers given to curl here point into the transfer, which running_ keeps
// alive until the handle is done.
void TransferPump::Start(const TransferPtr& tp) {
    Transfer& t = *tp;
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        FailSetup(t, Result::ConnectionError, "cannot create a transfer");
        notify_(tp, true);
        return;
    }
    t.easy = easy;
    curl_easy_setopt(easy, CURLOPT_URL, t.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // A server must not redirect a request onto the local file system.
    // A redirect never leaves TLS: an https request follows https locations only.
    const bool https = t.url.rfind("https:", 0) == 0;
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // Without this curl may use signals for its timeouts, which does not suit a process with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Every TLS connection verifies against one parsed store (system authorities plus the extra
    // file) instead of reading the bundle again. The extra file is still named as the CA file:
    // curl compares it when reusing connections, so a connection verified under other settings
    // is not reused; curl reads only that small file before the store is swapped in.
    {
        std::string error;
        t.trust = trust_.Get(easy, t.extra_ca_file, error);
        if (t.trust == nullptr) {
            FailSetup(t, Result::ConnectionError, error);
        } else {
            curl_easy_setopt(easy, CURLOPT_CAINFO,
                             t.extra_ca_file.empty() ? nullptr : t.extra_ca_file.c_str());
            curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
            // The transfer's own reference, given back in Release. Without it, a later Get with
            // another extra file could free the store while this handle still uses it.
            X509_STORE_up_ref(t.trust);
            if (curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &OnSslContext) != CURLE_OK) {
                FailSetup(t, Result::ConnectionError, "TLS library without context set-up");
            }
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, t.trust);
        }
    }
    t.pump = this;
    if (t.checks_certificate) {
        curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &OnPrerequest);
        curl_easy_setopt(easy, CURLOPT_PREREQDATA, &t);
    }
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.error_buffer);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    if (t.timeout_seconds > 0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(t.timeout_seconds));
    }
    // Ends a transfer that stays below one byte per second for this many seconds. curl reports it
    // as a timeout, so Finish treats it like one.
    if (t.stall_seconds > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(t.stall_seconds));
    }
    if (t.connect_timeout_seconds > 0) {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT,
                         static_cast<long>(t.connect_timeout_seconds));
    }

    bool has_body = t.body.has_value();
    // Multipart parts take precedence: when there are any, a raw body is not sent.
    if (!t.multipart.empty()) {
        t.mime = curl_mime_init(easy);
        for (const auto& part : t.multipart) {
            curl_mimepart* p = curl_mime_addpart(t.mime);
            curl_mime_name(p, part.name.c_str());
            if (!part.file_path.empty()) {
                if (curl_mime_filedata(p, part.file_path.c_str()) != CURLE_OK) {
                    FailSetup(t, Result::DataProcessingError,
                              "cannot read " + part.file_path.string());
                }
                // Must follow curl_mime_filedata, which sets the file name to the last part of the
                // path and would overwrite this one.
                if (!part.filename.empty()) curl_mime_filename(p, part.filename.c_str());
            } else {
                curl_mime_data(p, part.data.data(), part.data.size());
                if (!part.filename.empty()) curl_mime_filename(p, part.filename.c_str());
            }
            if (!part.content_type.empty()) curl_mime_type(p, part.content_type.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, t.mime);
    } else if (has_body) {
        // The size is given explicitly because the body may contain null bytes. curl does not copy
        // the data, so t.body must stay unchanged until the handle is released.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(t.body->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, t.body->data());
    }
    switch (t.method) {
        case Method::Get:
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            break;
        case Method::Head:
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            break;
        case Method::Post:
            // A POST without a body still has to be made a POST; setting empty fields does that
            // and sends a length of 0.
            if (!has_body && t.multipart.empty()) {
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
            }
            break;
        default:
            // Changes only the verb. A body set above is still sent, and without one the request
            // runs like a GET under another name.
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, MethodName(t.method));
            break;
    }

    bool has_content_type = false;
    for (const auto& [name, value] : t.request_headers) {
        // curl reads "Name:" as an order to drop that header, so an empty value is written
        // "Name;", which sends the header with nothing after the colon.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        t.header_list = curl_slist_append(t.header_list, line.c_str());
        if (strcasecmp(name.c_str(), "Content-Type") == 0) has_content_type = true;
    }
    // A Content-Type among the request headers wins over t.content_type. With neither, the bare
    // "Content-Type:" line makes curl send none.
    if (has_body && t.multipart.empty() && !has_content_type) {
        // curl would otherwise announce a form for every raw body.
        const std::string line =
            t.content_type.empty() ? "Content-Type:" : "Content-Type: " + t.content_type;
        t.header_list = curl_slist_append(t.header_list, line.c_str());
    }
    // No 100-continue round trip before bodies.
    t.header_list = curl_slist_append(t.header_list, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.header_list);

    if (!t.download_path.empty()) {
        t.temp_path = TempPathFor(t.download_path);
        const int fd = ::open(t.temp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        t.file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (t.file == nullptr) {
            // Saved first, since close may change errno before the message is built.
            const int error = errno;
            if (fd >= 0) ::close(fd);
            FailSetup(t, Result::DataProcessingError,
                      "cannot write " + t.temp_path.string() + ": " + std::strerror(error));
        }
        t.body_to_memory = false;
    }
    if (t.outcome.state == State::Failed) {
        // Nothing was sent.
        Release(t, false);
        notify_(tp, true);
        return;
    }
    // Entered here first, since Finish ignores handles it does not find in running_.
    running_.emplace(easy, tp);
    curl_multi_add_handle(multi_, easy);
}

// Turns curl's result into the Outcome, moves a finished download into place and notifies the main
// thread.
void TransferPump::Finish(CURL* easy, CURLcode code) {
    auto it = running_.find(easy);
    if (it == running_.end()) return;
    // Copied before the erase, which may drop the last other reference.
    TransferPtr tp = it->second;
    running_.erase(it);
    curl_multi_remove_handle(multi_, easy);
    Transfer& t = *tp;
    Outcome& out = t.outcome;

    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &out.response_code);
    long version = 0;
    curl_easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
    if (out.response_code > 0) out.http_version = VersionText(version);
    curl_off_t downloaded = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
    t.downloaded.store(downloaded);
    // When the server gave no length, the received size becomes the total, so progress ends
    // complete.
    if (t.download_total.load() < 0 && code == CURLE_OK) t.download_total.store(downloaded);
    curl_off_t uploaded = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    t.uploaded.store(uploaded);

    // Status line "HTTP/1.1 404 Not Found": the reason is what follows the code.
    if (const auto first = t.status_line.find(' '); first != std::string::npos) {
        const auto second = t.status_line.find(' ', first + 1);
        if (second != std::string::npos)
            out.reason = text::Trim(std::string_view(t.status_line).substr(second + 1));
    }
    if (out.reason.empty()) out.reason = StandardReason(out.response_code);

    bool keep_file = false;
    // For curl an HTTP error is a completed transfer. A 404 thus ends as Finished with
    // ProtocolError and "HTTP 404 Not Found", and its download's temporary file is not kept.
    if (code == CURLE_OK) {
        out.state = State::Finished;
        if (out.response_code >= 400) {
            out.result = Result::ProtocolError;
            out.error = "HTTP " + std::to_string(out.response_code) +
                        (out.reason.empty() ? "" : " " + out.reason);
        } else {
            out.result = Result::Success;
            keep_file = t.file != nullptr;
        }
    } else if (!t.certificate_error.empty()) {
        out.state = State::Failed;
        out.result = Result::ConnectionError;
        out.error = t.certificate_error;
    } else if (!t.write_error.empty()) {
        out.state = State::Failed;
        out.result = Result::DataProcessingError;
        out.error = t.write_error;
    } else {
        out.result = code == CURLE_BAD_CONTENT_ENCODING ? Result::DataProcessingError
                                                        : Result::ConnectionError;
        if (code == CURLE_OPERATION_TIMEDOUT) {
            curl_off_t connected = 0;
            curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
            curl_off_t tls = 0;
            curl_easy_getinfo(easy, CURLINFO_APPCONNECT_TIME_T, &tls);
            const bool https = t.url.rfind("https:", 0) == 0;
            // Connecting includes the TLS handshake for https: with TCP connected but no handshake
            // time, the result is ConnectTimedOut. Plain http in the same position is TimedOut.
            out.state =
                connected == 0 || (https && tls == 0) ? State::ConnectTimedOut : State::TimedOut;
        } else {
            out.state = State::Failed;
        }
        out.error = t.error_buffer[0] != '\0' ? std::string(t.error_buffer)
                                              : std::string(curl_easy_strerror(code));
    }
    if (keep_file) {
        // Flush (and sync unless the caller does) before the rename so the target is never a
        // torn file.
        const bool flushed =
            std::fflush(t.file) == 0 && (!t.sync_download || ::fsync(::fileno(t.file)) == 0);
        std::fclose(t.file);
        t.file = nullptr;
        std::error_code ec;
        // rename replaces an existing target in one step, so readers see either the old file or
        // the whole new one. If flushing failed, the target is left as it was.
        if (flushed) std::filesystem::rename(t.temp_path, t.download_path, ec);
        if (!flushed || ec) {
            out.state = State::Failed;
            out.result = Result::DataProcessingError;
            out.error = "cannot write " + t.download_path.string() +
                        (ec ? ": " + ec.message() : std::string());
            keep_file = false;
        }
    }
    // Comes before notify_, so that the worker is done with the handle and files when the main
    // thread learns of the end.
    Release(t, keep_file);
    notify_(tp, true);
}

// Frees what Start acquired. The handle must already be out of multi_, or never have been added.
// Fields are set to null as they are freed, so a partly set-up transfer can be released too.
void TransferPump::Release(Transfer& t, bool keep_file) {
    if (t.file != nullptr) {
        std::fclose(t.file);
        t.file = nullptr;
    }
    if (!keep_file && !t.temp_path.empty()) {
        std::error_code ec;
        // Uses the error code form because the file may not exist, for example when opening it
        // failed, and that must not throw.
        std::filesystem::remove(t.temp_path, ec);
    }
    // The easy handle goes first, as it still refers to the mime parts, header list and trust
    // store freed below.
    if (t.easy != nullptr) curl_easy_cleanup(t.easy);
    t.easy = nullptr;
    if (t.mime != nullptr) curl_mime_free(t.mime);
    t.mime = nullptr;
    if (t.header_list != nullptr) curl_slist_free_all(t.header_list);
    t.header_list = nullptr;
    X509_STORE_free(t.trust);
    t.trust = nullptr;
}

}  // namespace web
