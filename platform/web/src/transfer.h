// State of one request shared between its WebRequest (main thread) and the worker thread.
#pragma once

#include <curl/curl.h>
#include <openssl/x509.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "web/web_request.h"

namespace web {

class TransferPump;

// What the worker hands to the main thread when a transfer ends.
struct Outcome {
    State state = State::Running;
    Result result = Result::InProgress;
    long response_code = 0;
    std::string reason;
    std::string http_version;
    Headers headers;
    std::string error;
    std::string body;
    bool body_limit_reached = false;
};

struct WebRequest::Transfer : std::enable_shared_from_this<WebRequest::Transfer> {
    // Fixed at Send, read by the worker.
    std::string url;
    Method method = Method::Get;
    Headers request_headers;
    std::optional<std::string> body;
    std::string content_type;
    std::vector<MultipartPart> multipart;
    int timeout_seconds = 0;
    int connect_timeout_seconds = 0;
    int stall_seconds = 0;
    std::int64_t max_body_bytes = 0;
    std::int64_t max_file_bytes = -1;  // -1: a download to a file is not capped
    std::filesystem::path download_path;
    bool sync_download = true;
    std::filesystem::path extra_ca_file;
    bool wants_progress = false;
    bool wants_data = false;
    bool checks_certificate = false;

    // Main thread only: set once the request has taken its result (or was aborted).
    bool delivered = false;

    // The certificate check's answer, handed from the main thread.
    std::mutex certificate_mutex;
    std::condition_variable certificate_cv;
    bool certificate_answered = false;
    bool certificate_accepted = false;
    std::string certificate_refusal;

    // Worker only, while running.
    TransferPump* pump = nullptr;
    CURL* easy = nullptr;
    curl_mime* mime = nullptr;
    curl_slist* header_list = nullptr;
    char error_buffer[CURL_ERROR_SIZE] = {};
    X509_STORE* trust = nullptr;  // one reference held while the easy handle may use it
    std::FILE* file = nullptr;
    std::int64_t file_bytes = 0;  // written to the file so far
    std::filesystem::path temp_path;
    bool body_routed = false;       // the final reply's status has decided where the body goes
    bool body_to_memory = true;     // false while writing the file
    std::string write_error;        // set when our own write failed
    std::string certificate_error;  // set when the certificate check refused the server
    std::string status_line;
    Outcome outcome;

    // Progress, written by the worker and read by the main thread.
    std::atomic<std::int64_t> downloaded{0};
    std::atomic<std::int64_t> download_total{-1};
    std::atomic<std::int64_t> uploaded{0};
    std::atomic<std::int64_t> upload_total{-1};
    // Set while a progress/data delivery is queued for the main thread, so at most one is.
    std::atomic<bool> notify_queued{false};
    std::int64_t notified_downloaded = 0;  // worker only: progress last handed over
    std::int64_t notified_uploaded = 0;

    // Received fragments for the data handler.
    std::mutex fragments_mutex;
    std::deque<std::string> fragments;
};

}  // namespace web
