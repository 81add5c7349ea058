// Command-line parsing.
#include "options.h"

#include <charconv>

namespace devserver {
namespace {

// Turns the argument list into an Options value or throws OptionsError with a message for the
// user. ParseOptions walks the list once, taking values from the following argument and passing
// numbers through ParseInt with that option's range. Checks on the folders wait until the loop is
// done, so the order of options does not matter. Fault texts are only collected here, not parsed.
int ParseInt(const std::string& name, const std::string& text, int min, int max) {
    int value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses "80x", and a number too large for int sets ec. Limits are inclusive.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value < min ||
        value > max) {
        throw OptionsError(name + " needs a number from " + std::to_string(min) + " to " +
                           std::to_string(max) + ", got '" + text + "'");
    }
    return value;
}

}  // namespace

const char* Usage() {
    return "usage: devserver --state-dir DIR [--content-dir DIR] [--port N] [--https-port N]\n"
           "                 [--mismatch-port N] [--max-seconds S] [--fault ROUTE=SPEC]...\n"
           "  Ports default to 0 (a free port). Binds 127.0.0.1 only.\n"
           "  SPEC items, comma-separated: fail:N[:STATUS] delay:MS hang truncate:BYTES\n"
           "  replace:TEXT (last). A ROUTE ending in '*' matches every path with that prefix.\n";
}

Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Advances the loop's own index, so the value is not read again as an option: for "--port
        // 8080", i goes from 0 to 1 and the loop moves on to 2. Call it once per option. arg stays
        // bound to the option's name.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw OptionsError(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--port") {
            options.http_port = ParseInt(arg, value(), 0, 65535);
        } else if (arg == "--https-port") {
            options.https_port = ParseInt(arg, value(), 0, 65535);
        } else if (arg == "--mismatch-port") {
            options.mismatch_port = ParseInt(arg, value(), 0, 65535);
        } else if (arg == "--max-seconds") {
            options.max_seconds = ParseInt(arg, value(), 1, 86400);
        } else if (arg == "--state-dir") {
            options.state_dir = value();
        } else if (arg == "--content-dir") {
            options.content_dir = value();
        } else if (arg == "--fault") {
            options.faults.push_back(value());
        } else {
            throw OptionsError("unknown option '" + arg + "'");
        }
    }
    if (options.state_dir.empty()) throw OptionsError("--state-dir is required");
    // The content folder is optional but must exist when given; the state folder may be absent, as
    // EnsureCertificates creates it.
    if (!options.content_dir.empty() && !std::filesystem::is_directory(options.content_dir)) {
        throw OptionsError("content folder does not exist: " + options.content_dir.string());
    }
    return options;
}

}  // namespace devserver
