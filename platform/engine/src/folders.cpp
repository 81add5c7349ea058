// Data and packaged folders, from the command line or the environment.
#include "engine/folders.h"

#include <cstdlib>
#include <string_view>

#include "engine/errors.h"

namespace engine {
namespace {

// Resolves the data and packaged folders once, in Configure, and serves them from one process-wide
// state. A path given by the caller wins over the command-line option, which wins over the
// environment variable. The data folder is required and gets created, while the packaged one may
// stay empty. The state is written after the last check that can throw, so a failed Configure
// leaves the earlier paths in place.
constexpr std::string_view kDataOption = "--data-dir";
constexpr std::string_view kPackagedOption = "--packaged-dir";
constexpr const char* kDataEnv = "CLIENT_DATA_DIR";
constexpr const char* kPackagedEnv = "CLIENT_PACKAGED_DIR";

struct FolderState {
    bool configured = false;
    std::filesystem::path data;
    std::filesystem::path packaged;
};

FolderState& State() {
    static FolderState s;
    return s;
}

// Value of "--name DIR" or "--name=DIR"; empty when absent.
std::string OptionValue(const std::vector<std::string>& args, std::string_view name) {
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view a = args[i];
        // An option that comes last without a value is passed over.
        if (a == name && i + 1 < args.size()) return args[i + 1];
        // The '=' test keeps longer names apart: "--data-dir=/x" yields "/x", but "--data-dirs=/x"
        // has an 's' at index 10 and does not match.
        if (a.size() > name.size() && a.substr(0, name.size()) == name && a[name.size()] == '=')
            return std::string(a.substr(name.size() + 1));
    }
    return {};
}

// Empty means absent at each stage, so "--data-dir=" falls through to the environment variable.
std::filesystem::path Pick(const std::filesystem::path& given, const std::vector<std::string>& args,
                           std::string_view option, const char* env) {
    if (!given.empty()) return given;
    std::string v = OptionValue(args, option);
    if (!v.empty()) return v;
    if (const char* e = std::getenv(env); e && *e) return e;
    return {};
}

}  // namespace

void Folders::Configure(const std::vector<std::string>& args, std::filesystem::path data_dir,
                        std::filesystem::path packaged_dir) {
    std::filesystem::path data = Pick(data_dir, args, kDataOption, kDataEnv);
    std::filesystem::path packaged = Pick(packaged_dir, args, kPackagedOption, kPackagedEnv);
    if (data.empty())
        throw FolderError("no data folder: pass --data-dir DIR or set CLIENT_DATA_DIR");
    std::error_code ec;
    // Made absolute so that a later change of working directory does not move the folder.
    data = std::filesystem::absolute(data, ec).lexically_normal();
    if (ec) throw FolderError("data folder " + data.string() + ": " + ec.message());
    std::filesystem::create_directories(data, ec);
    if (ec || !std::filesystem::is_directory(data))
        throw FolderError("data folder " + data.string() + " cannot be created: " + ec.message());
    // Neither created nor checked for existence, unlike the data folder.
    if (!packaged.empty()) {
        packaged = std::filesystem::absolute(packaged, ec).lexically_normal();
        if (ec) throw FolderError("packaged folder " + packaged.string() + ": " + ec.message());
    }
    FolderState& s = State();
    s.data = std::move(data);
    s.packaged = std::move(packaged);
    s.configured = true;
}

bool Folders::IsConfigured() {
    return State().configured;
}

// The reference points into the shared state, so a later Configure or Reset changes what it shows.
const std::filesystem::path& Folders::DataPath() {
    const FolderState& s = State();
    if (!s.configured)
        throw FolderError("the data folder is not set (the engine is not initialized)");
    return s.data;
}

const std::filesystem::path& Folders::PackagedPath() {
    return State().packaged;
}

void Folders::Reset() {
    State() = FolderState{};
}

}  // namespace engine
