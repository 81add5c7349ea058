// The worker thread that drives every transfer through one curl multi handle.
#pragma once

#include <curl/curl.h>
#include <openssl/x509.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "transfer.h"

namespace web {

// The authorities every TLS connection verifies against: curl's default bundle and folder plus
// the extra file, parsed once per change of the extra file (worker only).
class TrustStore {
public:
    TrustStore() = default;
    ~TrustStore();
    TrustStore(const TrustStore&) = delete;
    TrustStore& operator=(const TrustStore&) = delete;

    // Null with `error` set when the extra file cannot be read. The store stays owned here.
    X509_STORE* Get(CURL* easy, const std::filesystem::path& extra, std::string& error);

private:
    X509_STORE* store_ = nullptr;
    std::filesystem::path extra_;
    std::filesystem::file_time_type stamp_{};
    std::uintmax_t size_ = 0;
    bool defaults_read_ = false;
    std::string system_file_;
    std::string system_dir_;
};

class TransferPump {
public:
    using TransferPtr = std::shared_ptr<WebRequest::Transfer>;
    // Called on the worker when a transfer needs the main thread (progress, data, completion).
    using Notify = std::function<void(TransferPtr transfer, bool finished)>;
    // Called on the worker when a transfer's certificate check must be asked; the answer comes
    // back through Answer.
    using Ask = std::function<void(TransferPtr transfer, Certificate certificate)>;

    TransferPump(Notify notify, Ask ask);
    ~TransferPump();
    TransferPump(const TransferPump&) = delete;
    TransferPump& operator=(const TransferPump&) = delete;

    void Submit(TransferPtr transfer);
    // Drops a transfer without notifying; its temporary file is removed.
    void Cancel(TransferPtr transfer);

    // Used by the curl callbacks: queues one progress/data delivery unless one is pending.
    void QueueNotify(const TransferPtr& transfer);
    // Worker, before a request goes out: whether the server certificate of the transfer's TLS
    // connection passes its check (true when the transfer has none or the URL is not https).
    bool CheckCertificate(WebRequest::Transfer& transfer);
    // Any thread: the check's answer; refusal says why when not accepted.
    static void Answer(WebRequest::Transfer& transfer, bool accepted, std::string refusal);

private:
    void Run();
    void Start(const TransferPtr& transfer);
    void Finish(CURL* easy, CURLcode code);
    void Release(WebRequest::Transfer& transfer, bool keep_file);

    CURLM* multi_ = nullptr;
    Notify notify_;

    Ask ask_;

    std::mutex mutex_;  // guards the two queues
    std::atomic<bool> stopping_{false};
    std::vector<TransferPtr> incoming_;
    std::vector<TransferPtr> cancelled_;

    // Worker only.
    std::unordered_map<CURL*, TransferPtr> running_;
    TrustStore trust_;
    std::thread thread_;
};

}  // namespace web
