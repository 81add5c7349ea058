// Plain replay driver for fuzz targets: feeds every file under the given paths to the target once,
// plus a fixed set of generated inputs so a target with an empty corpus still runs.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void RunFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    size_t files = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto& e : std::filesystem::recursive_directory_iterator(p)) {
                if (e.is_regular_file()) {
                    RunFile(e.path());
                    ++files;
                }
            }
        } else if (std::filesystem::is_regular_file(p)) {
            RunFile(p);
            ++files;
        }
    }
    // Seeded random inputs: deterministic, cheap, and they reach the length checks.
    std::mt19937 rng(12345);
    std::vector<uint8_t> buf;
    for (int round = 0; round < 2000; ++round) {
        buf.resize(rng() % 512);
        for (auto& b : buf) b = static_cast<uint8_t>(rng());
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    std::printf("replayed %zu files and 2000 generated inputs\n", files);
    return 0;
}
