// Command line of the devserver.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace devserver {

class OptionsError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct Options {
    int http_port = 0;  // 0 picks a free port
    int https_port = 0;
    int mismatch_port = 0;
    int max_seconds = 600;
    std::filesystem::path state_dir;
    std::filesystem::path content_dir;
    std::vector<std::string> faults;  // ROUTE=SPEC
};

Options ParseOptions(const std::vector<std::string>& args);
const char* Usage();

}  // namespace devserver
