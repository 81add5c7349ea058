// Built-in addresses of the service SDK core and their overrides.
#include "hesk/settings.h"

#include <mutex>

namespace Hesk {
namespace {

// Keeps service addresses and the request timeout in one process-wide record behind one mutex.
// Setters change it and getters return copies made under the lock, so callers never hold a
// reference into it and a change affects later reads only. Per-environment entries are picked
// through Slot, and ResetToDefaults restores what Defaults builds.
struct Values {
    std::string directory[3];
    std::string host[3];
    std::string chat_host;
    std::string report_host;
    int request_timeout_seconds = 60;
};

// Array positions must match the numbers Slot returns, with gold at 0. The directory and report
// entries include the scheme, while the host entries are bare names.
Values Defaults() {
    Values v;
    v.directory[0] = "https://names.hesk-gold.example";
    v.directory[1] = "https://names.hesk-beta.example";
    v.directory[2] = "https://names.hesk-dev.example";
    v.host[0] = "hesk-gold.example";
    v.host[1] = "hesk-beta.example";
    v.host[2] = "hesk-dev.example";
    v.chat_host = "chat.hesk-gold.example";
    v.report_host = "https://sdk-report.hesk-gold.example";
    return v;
}

// A function-local static is built on first use, so settings also work when called from another
// file's static initializer.
std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
}

// Only the first construction is thread-safe by itself; callers must hold Mutex() for as long as
// they use the reference.
Values& Current() {
    static Values values = Defaults();
    return values;
}

// Unknown environment values read as gold, as the directory does.
int Slot(NamesEnv env) {
    // A cast value of 7 or -1 gives 0, which keeps the index inside the three-element arrays.
    const int i = static_cast<int>(env);
    return i == 1 || i == 2 ? i : 0;
}

}  // namespace

// An unknown value is shown as its number, so 7 gives "7", even though the address lookups treat
// it as gold.
std::string EnvName(NamesEnv env) {
    switch (env) {
        case NamesEnv::gold:
            return "gold";
        case NamesEnv::beta:
            return "beta";
        case NamesEnv::dev:
            return "dev";
    }
    return std::to_string(static_cast<int>(env));
}

std::string SDKSettings::DirectoryBase(NamesEnv env) {
    std::lock_guard lock(Mutex());
    return Current().directory[Slot(env)];
}

// Slot applies to writes as well: an unknown environment replaces gold's entry.
void SDKSettings::SetDirectoryBase(NamesEnv env, std::string url) {
    std::lock_guard lock(Mutex());
    Current().directory[Slot(env)] = std::move(url);
}

std::string SDKSettings::DefaultHost(NamesEnv env) {
    std::lock_guard lock(Mutex());
    return Current().host[Slot(env)];
}

void SDKSettings::SetDefaultHost(NamesEnv env, std::string host) {
    std::lock_guard lock(Mutex());
    Current().host[Slot(env)] = std::move(host);
}

std::string SDKSettings::DefaultChatHost() {
    std::lock_guard lock(Mutex());
    return Current().chat_host;
}

void SDKSettings::SetDefaultChatHost(std::string host) {
    std::lock_guard lock(Mutex());
    Current().chat_host = std::move(host);
}

std::string SDKSettings::BuildReportHost() {
    std::lock_guard lock(Mutex());
    return Current().report_host;
}

void SDKSettings::SetBuildReportHost(std::string base) {
    std::lock_guard lock(Mutex());
    Current().report_host = std::move(base);
}

int SDKSettings::RequestTimeoutSeconds() {
    std::lock_guard lock(Mutex());
    return Current().request_timeout_seconds;
}

void SDKSettings::SetRequestTimeoutSeconds(int seconds) {
    std::lock_guard lock(Mutex());
    Current().request_timeout_seconds = seconds;
}

// One assignment under one lock, so no reader sees a half-reset mix. Every override goes, and the
// timeout returns to 60.
void SDKSettings::ResetToDefaults() {
    std::lock_guard lock(Mutex());
    Current() = Defaults();
}

}  // namespace Hesk
