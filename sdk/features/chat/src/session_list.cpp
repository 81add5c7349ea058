// The session list: the in-memory table of conversations, its change notices, and the per-user
// cache file (append-only snapshots, replayed and rewritten at each login).
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include <engine/log.h>

#include "hesk/chat/chat_implement.h"
#include "hesk/chat/internal_chat_handler.h"
#include "hesk/chat/logger.h"
#include "hesk/chat/session_line.h"
#include "hesk/chat/thread_mgr.h"
#include "session_cache.h"

namespace Hesk::Chat {
namespace {

namespace fs = std::filesystem;
using Utils::ThreadMgr;

constexpr const char* kInitOk = "初始化成功";
constexpr const char* kInitFailed = "write back session list fail! exception:";

// One background thread running file tasks in the order they were posted.
class FileQueue {
public:
    // Lets the queued tasks finish before the members go away. Destroying a std::thread that is
    // still joinable would end the process.
    ~FileQueue() { Stop(); }

    // The thread starts with the first task. Stop moves thread_ out and so leaves it not joinable,
    // which makes a later Post start a new one.
    void Post(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        if (!thread_.joinable()) {
            stop_ = false;
            thread_ = std::thread([this] { Run(); });
        }
        wake_.notify_one();
    }
    // An empty deque is not enough, because the last task has left it while still running; busy_
    // covers that time. A task must not call this, as it would wait for its own end.
    void WaitIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return tasks_.empty() && !busy_; });
    }
    // The thread is moved out under the lock but joined after its release, since Run needs the
    // same mutex to finish.
    void Stop() {
        std::thread t;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            wake_.notify_one();
            t = std::move(thread_);
        }
        if (t.joinable()) t.join();
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
            // Reached only when stop_ is set and the deque is empty, so tasks posted before the
            // stop still run.
            if (tasks_.empty()) return;  // stopping, nothing left
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            // Set before the unlock, so WaitIdle cannot see an empty deque and an idle queue
            // between the pop and the run.
            busy_ = true;
            lock.unlock();
            // Runs unlocked, so other threads can post meanwhile. An exception leaving the task
            // would end the process, so the tasks in this file catch std::exception around their
            // file work.
            task();
            lock.lock();
            busy_ = false;
            if (tasks_.empty()) idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> tasks_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

// The mutex covers which map sessionList points to, not what is in the map: Table() hands out the
// pointer and its callers work on the map after the lock is released.
struct SessionState {
    std::mutex mutex;  // guards the fields up to the hook
    std::shared_ptr<SessionMap> sessionList = std::make_shared<SessionMap>();
    std::string savePath;
    std::string sessionFilePath;
    // Raised by each login and by Reset, so a replay can tell that it is out of date. If a second
    // login raises it from 1 to 2, a merge that still carries 1 returns without touching the new
    // table.
    std::uint64_t loginGeneration = 0;
    std::function<void()> beforeRename;

    std::atomic<bool> sessionCacheEnable{true};
    std::shared_mutex logWriteLock;  // only its write side: serialises every file write
    // Declared last and therefore destroyed first, so tasks that are still queued find
    // logWriteLock alive.
    FileQueue files;
};

SessionState& S() {
    static SessionState s;
    return s;
}

// The returned pointer shares ownership, so a caller keeps a valid map even if a login replaces
// the table meanwhile.
std::shared_ptr<SessionMap> Table() {
    std::lock_guard lock(S().mutex);
    return S().sessionList;
}

std::string FilePath() {
    std::lock_guard lock(S().mutex);
    return S().sessionFilePath;
}

// Files a message under the other party: one sent by the current user goes under its receiver, any
// other under its sender. The empty check keeps a message without a sender from matching an empty
// BareJID().
std::string ChannelOf(const ChatMessage& m) {
    const std::string from = ChatImplement::GetBareID(m.from);
    if (!from.empty() && from == ChatImplement::BareJID()) return ChatImplement::GetBareID(m.to);
    return from;
}

void SyncListToFile(std::string line) {
    std::string path, folder;
    {
        // Path and folder are taken when the line is queued, not when it is written, so a login in
        // between cannot send one user's line to another user's file.
        std::lock_guard lock(S().mutex);
        path = S().sessionFilePath;
        folder = S().savePath;
    }
    S().files.Post([line = std::move(line), path, folder] {
        try {
            // With no save path the line ends as a log entry; the change to the in-memory table
            // stands.
            if (path.empty()) throw std::runtime_error("no session cache file (empty save path)");
            std::error_code ec;
            // The error code is not read here, because a folder that could not be created shows up
            // as the failed open below.
            if (!fs::exists(folder)) fs::create_directories(folder, ec);
            std::unique_lock lock(S().logWriteLock);
            std::ofstream out(path, std::ios::app | std::ios::binary);
            if (!out) throw std::runtime_error("cannot open " + path);
            out << line << '\n';
            // Closing flushes the buffer, so the check after it also catches write errors that
            // appear only at that point.
            out.close();
            if (!out) throw std::runtime_error("cannot write " + path);
        } catch (const std::exception& e) {
            engine::Log::Error(e.what());
        }
    });
}

// The session is serialised at once, on the calling thread. Later changes to it do not alter the
// queued line, and the file thread never reads the live object.
void Append(const std::string& id, const SessionInfo& session) {
    if (!S().sessionCacheEnable) return;
    SyncListToFile(SessionLine::Serialize(id, &session, false));
}

// Writes every line to a temporary file beside `path`, syncs it and renames it into place.
void RewriteFile(const std::string& path, const std::vector<std::string>& lines,
                 const std::function<void()>& beforeRename) {
    // A temporary file in the same folder is on the same file system, which rename needs in order
    // to replace the target in one step.
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + temp);
    std::string all;
    for (const auto& l : lines) {
        all += l;
        all += '\n';
    }
    std::size_t done = 0;
    // write may accept only part of the data. If it takes 60 of 100 bytes, the next round offers
    // the remaining 40 from offset 60.
    while (done < all.size()) {
        const auto n = ::write(fd, all.data() + done, all.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved first because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            throw std::system_error(err, std::generic_category(), "write " + temp);
        }
        done += static_cast<std::size_t>(n);
    }
    // Synced before the rename, so that after a crash the final name does not point to content
    // that never reached the disk.
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        throw std::system_error(err, std::generic_category(), "fsync " + temp);
    }
    ::close(fd);
    // Up to this point only the temporary file has been touched, so a hook that throws, like the
    // failures above, leaves the old cache file as it was.
    if (beforeRename) beforeRename();
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), "rename " + temp);
    }
}

// Called on the file thread, so the handler call is queued and runs in ThreadMgr::FixedUpdate. The
// log entry is written straight away.
void ReportInit(bool ok, const std::string& text) {
    if (!ok) Logger::LogError(text);
    ThreadMgr::RunInMainThread(
        [ok, text] { GlobalValues::chatClientHandler().OnSessionListInit(ok, text); });
}

// Main thread: merges the replayed lines (Algorithms of the replay), then queues the rewrite of
// a copy of the table. Appends queued later land after the rewrite.
void MergeAndRewrite(std::uint64_t generation, std::vector<SessionLine::Parsed> pieces) {
    std::shared_ptr<SessionMap> table;
    std::string path;
    std::function<void()> hook;
    {
        // Table, path and generation are read under one lock, so they belong to the same login.
        std::lock_guard lock(S().mutex);
        if (generation != S().loginGeneration) return;  // a later login replaced the table
        table = S().sessionList;
        path = S().sessionFilePath;
        hook = S().beforeRename;
    }
    // Pieces come in file order, so a deletion removes what earlier lines built and a later line
    // can add the channel again. A line with neither a session nor the flag changes nothing.
    for (auto& p : pieces) {
        if (p.channelID.empty()) continue;
        auto it = table->find(p.channelID);
        if (!p.deleteFlag && p.session) {
            // The table may already hold entries made since the login, so a line replaces an entry
            // only if it brings a newer message or the entry has none. An entry at 50 gives way to
            // a line at 70 and stays against one at 40.
            if (it == table->end()) {
                table->emplace(p.channelID, std::move(p.session));
            } else if (p.session->hasLatestMessage &&
                       (!it->second || !it->second->hasLatestMessage ||
                        it->second->latestMessage.timeStamp < p.session->latestMessage.timeStamp)) {
                it->second = std::move(p.session);
            }
        } else if (p.deleteFlag && it != table->end()) {
            table->erase(it);
        }
    }
    std::vector<std::string> lines;
    lines.reserve(table->size());
    // The new file has one line per remaining channel and no deletions, so three snapshots of one
    // channel shrink to one. Serialising here keeps the file thread away from the table.
    for (const auto& [id, session] : *table) {
        lines.push_back(SessionLine::Serialize(id, session.get(), false));
    }
    S().files.Post([path, lines = std::move(lines), hook] {
        try {
            std::unique_lock lock(S().logWriteLock);
            RewriteFile(path, lines, hook);
        } catch (const std::exception& e) {
            ReportInit(false, std::string(kInitFailed) + e.what());
            return;
        }
        ReportInit(true, kInitOk);
    });
}

}  // namespace

namespace SessionCache {

// Does not recompute the file path. InitSessionList derives it from this value, so the folder has
// to be set before the login that should use it.
void SetSavePath(std::string savePath) {
    std::lock_guard lock(S().mutex);
    S().savePath = std::move(savePath);
}

// Covers file tasks only. After a login the read ends first, then FixedUpdate has to run the
// merge, and only that queues the rewrite, which needs a second wait.
void WaitIdle() {
    S().files.WaitIdle();
}

// The merge copies the hook when it queues the rewrite, so one set after that affects the next
// rewrite.
void SetBeforeRenameHook(std::function<void()> hook) {
    std::lock_guard lock(S().mutex);
    S().beforeRename = std::move(hook);
}

// The generation is raised and not zeroed, so a merge still waiting in the main-thread queue finds
// a different number and returns.
void Reset() {
    S().files.WaitIdle();
    std::lock_guard lock(S().mutex);
    S().sessionList = std::make_shared<SessionMap>();
    S().savePath.clear();
    S().sessionFilePath.clear();
    S().beforeRename = nullptr;
    ++S().loginGeneration;
    S().sessionCacheEnable = true;
}

}  // namespace SessionCache

// Returns the live table, not a copy. A pointer kept across a login goes on showing the table from
// before it.
std::shared_ptr<SessionMap> ChatImplement::GetSessionList() {
    return Table();
}

// Governs both the appended lines and the replay at login. Turning it back on writes nothing by
// itself.
void ChatImplement::SetSessionCacheEnable(bool enable) {
    S().sessionCacheEnable = enable;
}

std::string ChatImplement::SessionFilePath() {
    return FilePath();
}

void ChatImplement::UpdateSessionList(const ChatMessage& message) {
    const std::string id = ChannelOf(message);
    auto table = Table();
    auto& handler = GlobalValues::chatClientHandler();
    auto it = table->find(id);
    if (it != table->end() && it->second) {
        auto& entry = *it->second;
        // Only a strictly newer message counts: with 100 stored, 90 and 100 are dropped and 101 is
        // taken. A repeated message therefore causes neither a line nor a notice.
        if (entry.hasLatestMessage && entry.latestMessage.timeStamp >= message.timeStamp) return;
        entry.latestMessage = message;
        entry.hasLatestMessage = true;
        // Queued before the handler is called, so lines caused by the handler's own changes come
        // later in the file.
        Append(id, entry);
        handler.OnSessionUpdate({id});
        return;
    }
    // Also reached when the entry exists but is null. Assigning through the index replaces it,
    // where emplace would leave the null in place. A new session is announced with
    // OnSessionListUpdate, a changed one with OnSessionUpdate.
    auto session = SessionInfo::CreateSessionInfo(message, std::nullopt);
    (*table)[id] = session;
    Append(id, *session);
    handler.OnSessionListUpdate();
}

// Opens a session without a message. A channel already in the table is left alone, and no line or
// notice follows.
void ChatImplement::UpdateSessionList(const std::string& channelID) {
    auto table = Table();
    if (channelID.empty() || table->count(channelID) > 0) return;
    auto session = SessionInfo::CreateSessionInfo(std::nullopt);
    table->emplace(channelID, session);
    Append(channelID, *session);
    GlobalValues::chatClientHandler().OnSessionListUpdate();
}

// An id given twice is no longer found the second time, so it gets one deletion line. The whole
// batch causes one notice, and none if nothing was removed.
void ChatImplement::DeleteSession(const std::vector<std::string>& channelIDs) {
    auto table = Table();
    bool removed = false;
    for (const auto& id : channelIDs) {
        if (id.empty()) continue;
        auto it = table->find(id);
        if (it == table->end()) continue;
        table->erase(it);
        removed = true;
        if (S().sessionCacheEnable) SyncListToFile(SessionLine::Serialize(id, nullptr, true));
    }
    if (removed) GlobalValues::chatClientHandler().OnSessionListUpdate();
}

void ChatImplement::ClearLatestMessageInSession(const std::vector<std::string>& sessionIDs) {
    auto table = Table();
    std::vector<std::string> changed;
    for (const auto& id : sessionIDs) {
        auto it = table->find(id);
        if (it == table->end() || !it->second) continue;
        // Only the flag is cleared. UpdateSessionList checks it before comparing times, so the
        // next message is accepted even if its time stamp is older than the one still stored.
        it->second->hasLatestMessage = false;
        Append(id, *it->second);
        changed.push_back(id);
    }
    if (!changed.empty()) GlobalValues::chatClientHandler().OnSessionUpdate(std::move(changed));
}

// Changes existing sessions only; unknown ids are skipped, not created. The latest message stays
// as it is.
void ChatImplement::UpdateMetaInSessionInfo(
    const std::map<std::string, std::string>& sessionsToUpdate) {
    auto table = Table();
    std::vector<std::string> changed;
    for (const auto& [id, meta] : sessionsToUpdate) {
        auto it = table->find(id);
        if (it == table->end() || !it->second) continue;
        it->second->meta = meta;
        Append(id, *it->second);
        changed.push_back(id);
    }
    if (!changed.empty()) GlobalValues::chatClientHandler().OnSessionUpdate(std::move(changed));
}

// Starts a login with an empty table, then fills it in three steps: read on the file thread, merge
// on the main thread, rewrite on the file thread. Messages that arrive in between go into the new
// table.
void ChatImplement::InitSessionList(const std::string& userName) {
    std::string path;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(S().mutex);
        S().sessionFilePath = SessionLine::FilePath(S().savePath, userName);
        S().sessionList = std::make_shared<SessionMap>();
        generation = ++S().loginGeneration;
        path = S().sessionFilePath;
    }
    std::error_code ec;
    // With the cache off, no path or no file there is nothing to replay: the table stays empty and
    // OnSessionListInit is not called. Passing ec makes an error in the check count as no file,
    // where the other overload would throw.
    if (!S().sessionCacheEnable || path.empty() || !fs::exists(path, ec)) return;
    // Read and parse in the file queue (after every append queued so far); merge on the main
    // thread.
    S().files.Post([path, generation] {
        std::vector<SessionLine::Parsed> pieces;
        try {
            std::ifstream in(path, std::ios::binary);
            if (!in) throw std::runtime_error("cannot open " + path);
            std::ostringstream all;
            all << in.rdbuf();
            const std::string text = all.str();
            std::size_t start = 0;
            while (start < text.size()) {
                auto end = text.find('\n', start);
                // A last line without a newline is still tried. A line cut short by an interrupted
                // write fails in Deserialize and is skipped, while the lines around it are kept.
                if (end == std::string::npos) end = text.size();
                if (auto p = SessionLine::Deserialize(
                        std::string_view(text).substr(start, end - start))) {
                    pieces.push_back(std::move(*p));
                }
                start = end + 1;
            }
        } catch (const std::exception& e) {
            // A failed read ends here without a merge, so the cache file is not rewritten from an
            // incomplete table.
            ReportInit(false, std::string(kInitFailed) + e.what());
            return;
        }
        // mutable lets the lambda move its captured pieces on; otherwise they would be const and
        // copied.
        ThreadMgr::RunInMainThread([generation, pieces = std::move(pieces)]() mutable {
            MergeAndRewrite(generation, std::move(pieces));
        });
    });
}

}  // namespace Hesk::Chat
