// Uploads 12 files of 4 MiB through SDKFileServer::UploadFile and 10 pictures of 1,048,575
// bytes through UploadImage, one after another on the frame loop, and the same bodies with the
// same headers through the curl tool to the same routes, in the same run (stored files dropped
// between phases); prints the throughput and both ratios (curl's time over ours).
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <devserver/test_server.h>
#include <engine/engine.h>
#include <hesk/names.h>
#include <hesk/sdk_file_server.h>
#include <hesk/settings.h>
#include <hesk/v3_sdk_manager.h>
#include <web/web_request.h>
#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Hesk::SDKFileServer;

// Starts a local HTTPS server and the engine, obtains a character token, and writes random bodies
// to disk for curl while keeping them in memory for the SDK. The token goes both to the SDK
// manager and into curl's configuration, so it must exist before either side uploads. Each round
// runs four phases, curl then SDK for files and again for pictures, clearing the stored files
// before each. SDK uploads advance only while frames are run; curl works in a child process. The
// best time of each phase is reported.
constexpr int kFiles = 12;
constexpr std::size_t kFileBytes = 4u << 20;
constexpr int kPictures = 10;
constexpr std::size_t kPictureBytes = 1048575;
constexpr int kRounds = 3;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Exits without unwinding, so destructors of main's locals do not run and the work directory stays
// on disk.
[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "file_upload: %s\n", why.c_str());
    std::exit(1);
}

// Turns three bytes into four characters and pads the tail: "Man" gives "TWFu", "Ma" gives "TWE="
// and "M" gives "TQ==". Empty input gives an empty string.
std::string Base64(const std::string& bytes) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts matter where char is signed: a byte of 0x80 or more would otherwise extend its
        // sign into the higher bits and spoil the table index.
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += a[v >> 18];
        out += a[(v >> 12) & 63];
        out += a[(v >> 6) & 63];
        out += a[v & 63];
    }
    // Zero, one or two bytes remain. The pictures' 1,048,575 bytes divide evenly by three, so they
    // end without padding.
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += a[v >> 18];
        out += a[(v >> 12) & 63];
        out += rest == 2 ? a[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string RandomBytes(std::size_t size, std::mt19937_64& rng) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(rng() & 0xFF);
    return out;
}

// Runs engine frames until done returns true. The 120-second limit is tested between frames, so it
// cannot interrupt a frame that blocks.
void Run(const std::function<bool()>& done) {
    const auto limit = Clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (Clock::now() > limit) Fail("timed out");
        engine::Engine::RunFrame();
        std::this_thread::yield();
    }
}

// Runs curl over a configuration file (one transfer after another); returns its time.
double RunCurl(const fs::path& config) {
    // The clock starts before the fork, so curl's figure includes starting the process once per
    // batch.
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    // execlp returns only on failure. The child then leaves through _exit, which skips the exit
    // handlers and stdio buffers copied from the parent, and the parent reports status 127 as a
    // curl failure.
    if (pid == 0) {
        ::execlp("curl", "curl", "--silent", "--show-error", "--fail", "--config", config.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = Seconds(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("curl failed");
    return seconds;
}

// Members are destroyed in reverse order, so the client goes before the server it talks to.
struct Setup {
    devserver::TestServer server;
    std::unique_ptr<httplib::SSLClient> client;
    std::string token;
    fs::path work;

    // Needs client, which main creates only after the directory lookup. The result is tested
    // before the status because it holds no response when the connection itself failed.
    void ClearFiles() {
        auto r = client->Post("/_gameservice/files/clear", "{}", "application/json");
        if (!r || r->status != 200) Fail("files/clear failed");
    }
};

// Sends one file at a time; the next upload starts only after the callback has set done. Copying
// the string into Bytes falls inside the measured time.
double OursFiles(Setup&, const std::vector<std::string>& files) {
    const auto start = Clock::now();
    for (const auto& bytes : files) {
        // The callback holds references to these two, which stay valid because Run returns only
        // once done is set and otherwise ends the process.
        bool done = false, ok = false;
        SDKFileServer::UploadFile(
            SDKFileServer::Bytes(bytes.begin(), bytes.end()),
            [&](bool success, const std::string&, const std::optional<std::string>&) {
                done = true;
                ok = success;
            },
            "file.bin", {}, "application/octet-stream", "", SDKFileServer::FileCheckType::NoCheck,
            std::nullopt);
        Run([&] { return done; });
        if (!ok) Fail("UploadFile failed");
    }
    return Seconds(start);
}

// Takes text already encoded as Base64, so the encoding done in main is not part of the measured
// time.
double OursPictures(Setup&, const std::vector<std::string>& pictures) {
    const auto start = Clock::now();
    for (const auto& base64 : pictures) {
        bool done = false, ok = false;
        SDKFileServer::UploadImage(
            base64, SDKFileServer::FileCheckType::NoCheck, "dev", "image/png", "p.png",
            [&](bool success, const std::string&, const std::optional<std::string>&) {
                done = true;
                ok = success;
            },
            "bench");
        Run([&] { return done; });
        if (!ok) Fail("UploadImage failed");
    }
    return Seconds(start);
}

}  // namespace

int main() {
    Setup s;
    // The process id keeps simultaneous runs in separate directories.
    s.work = fs::temp_directory_path() / ("bench_file_upload_" + std::to_string(::getpid()));
    fs::create_directories(s.work / "data");
    engine::EngineOptions options;
    options.data_dir = s.work / "data";
    engine::Engine::Initialize(options);
    // The extra CA file and the directory address must be in place before Init below starts its
    // lookup against the test server.
    web::Settings::SetExtraCaFile(s.server.CaFile());
    Hesk::SDKSettings::SetDirectoryBase(Hesk::NamesEnv::gold, s.server.HttpsUrl());

    auto info = std::make_shared<Hesk::SDKAppInfo>();
    info->GameId = "game";
    info->GameVersion = "1.2";
    info->Platform = "android";
    bool directory = false;
    // The callback sets the flag whatever result it is given, so the wait ends on any answer.
    Hesk::V3SDKManager::Manager().Init(
        info, [&](bool, const std::string&, const std::string&) { directory = true; });
    Run([&] { return directory; });

    s.client = std::make_unique<httplib::SSLClient>("127.0.0.1", s.server.HttpsPort());
    s.client->set_ca_cert_path(s.server.CaFile().c_str());
    s.client->enable_server_certificate_verification(true);
    // Login takes two steps: the anonymous account yields a jwt, which is then exchanged for the
    // character's access token.
    auto account = s.client->Post("/hesk/auth2/authorize_anonymous?client_id=game:1.2",
                                  httplib::Params{{"client_id", "game:1.2"},
                                                  {"client_key", "key"},
                                                  {"user", "bench"},
                                                  {"password", "bench-pw"},
                                                  {"scope", "auth"}});
    if (!account) Fail("no account");
    const auto jwt = nlohmann::json::parse(account->body).value("jwt", "");
    auto character =
        s.client->Post("/hesk/gateway/authorize/character?client_id=game:1.2",
                       httplib::Headers{{"Authorization", "Bearer " + jwt}},
                       httplib::Params{{"client_id", "game:1.2"}, {"current_character_id", "c-1"}});
    if (!character) Fail("no character token");
    // A missing field yields an empty string here, which the next check turns into a failure.
    s.token = nlohmann::json::parse(character->body).value("access_token", "");
    if (s.token.empty()) Fail("empty character token");
    // Gives the SDK the same token that curl's headers carry.
    Hesk::V3SDKManager::Manager().GateWayResultInfo()->access_token = s.token;

    // The fixed seed makes the bodies identical from one execution to the next.
    std::mt19937_64 rng(11);
    std::vector<std::string> files, pictures;
    for (int i = 0; i < kFiles; ++i) {
        files.push_back(RandomBytes(kFileBytes, rng));
        // The temporary stream closes with the statement, so curl later finds complete files.
        std::ofstream(s.work / ("f" + std::to_string(i)), std::ios::binary) << files.back();
    }
    for (int i = 0; i < kPictures; ++i) {
        pictures.push_back(Base64(RandomBytes(kPictureBytes, rng)));
        // Curl posts this JSON from disk, so building it costs curl no measured time.
        nlohmann::json body = {{"content", pictures.back()}};
        std::ofstream(s.work / ("p" + std::to_string(i)), std::ios::binary) << body.dump();
    }

    // The same requests for curl: URL, headers and body as UploadFile and UploadImage send them.
    const std::string base = Hesk::Names::SharedInstance().GetServerUrl("fileserver");
    // The inner scope closes the stream, which flushes the configuration before curl opens it.
    const fs::path files_config = s.work / "files.config";
    {
        std::ofstream out(files_config);
        for (int i = 0; i < kFiles; ++i) {
            // "next" separates transfers and resets curl's per-transfer options, which is why the
            // certificate and headers are written again for each one.
            if (i > 0) out << "next\n";
            out << "url = \"" << base << "/upload/new?client_id=game%3Agame\"\n"
                << "cacert = \"" << s.server.CaFile().string() << "\"\n"
                << "header = \"Authorization: Bearer " << s.token << "\"\n"
                << "form = \"check_type=NoCheck\"\n"
                << "form = \"file=@" << (s.work / ("f" + std::to_string(i))).string()
                << ";filename=file.bin;type=application/octet-stream\"\n"
                << "output = \"/dev/null\"\n";
        }
    }
    const fs::path pictures_config = s.work / "pictures.config";
    {
        std::ofstream out(pictures_config);
        for (int i = 0; i < kPictures; ++i) {
            if (i > 0) out << "next\n";
            // data-binary sends the file byte for byte, where curl's plain data option would strip
            // line breaks.
            out << "url = \"" << base
                << "/upload?access_token=&check_type=NoCheck&env=dev&data_mime=image/png"
                << "&file_name=p.png&dir_prefix=bench\"\n"
                << "cacert = \"" << s.server.CaFile().string() << "\"\n"
                << "header = \"Content-Type: application/x-www-form-urlencoded\"\n"
                << "data-binary = \"@" << (s.work / ("p" + std::to_string(i))).string() << "\"\n"
                << "output = \"/dev/null\"\n";
        }
    }

    double curl_files = 1e9, ours_files = 1e9, curl_pictures = 1e9, ours_pictures = 1e9;
    // Running both sides in every round spreads slow spells of the machine over both, and clearing
    // first means no phase meets files stored by another.
    for (int round = 0; round < kRounds; ++round) {
        s.ClearFiles();
        curl_files = std::min(curl_files, RunCurl(files_config));
        s.ClearFiles();
        ours_files = std::min(ours_files, OursFiles(s, files));
        s.ClearFiles();
        curl_pictures = std::min(curl_pictures, RunCurl(pictures_config));
        s.ClearFiles();
        ours_pictures = std::min(ours_pictures, OursPictures(s, pictures));
    }
    s.ClearFiles();
    // The engine's data directory lies inside work, so the engine stops before the tree is
    // removed.
    engine::Engine::Shutdown();
    fs::remove_all(s.work);

    // 12 files of 4 MiB make 48 MiB.
    const double file_mib = static_cast<double>(kFiles) * kFileBytes / (1 << 20);
    std::printf(
        "file_upload: %d files of %zu MiB and %d pictures of %zu bytes over loopback "
        "HTTPS, best of %d rounds\n",
        kFiles, kFileBytes >> 20, kPictures, kPictureBytes, kRounds);
    std::printf("RESULT curl_upload_seconds %.3f\n", curl_files);
    std::printf("RESULT upload_seconds %.3f\n", ours_files);
    std::printf("RESULT curl_picture_seconds %.3f\n", curl_pictures);
    std::printf("RESULT picture_seconds %.3f\n", ours_pictures);
    std::printf("RESULT upload_mib_per_s %.1f\n", file_mib / ours_files);
    // Curl's time is on top, so a value above 1 means the SDK was faster.
    std::printf("RESULT ratio_picture_vs_curl %.2f\n", curl_pictures / ours_pictures);
    std::printf("RESULT ratio_upload_vs_curl %.2f\n", curl_files / ours_files);
    return 0;
}
