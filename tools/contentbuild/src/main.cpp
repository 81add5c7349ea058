// contentbuild: builds the content-delivery and packaged folders from a JSON description.
//   contentbuild DESCRIPTION --cdn-dir DIR --packaged-dir DIR [--bundle NAME=FILE]...
// Bad input exits 1 with the reason, bad usage 2.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "contentbuild/content_build.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string description, cdn, packaged;
    std::map<std::string, std::filesystem::path> prebuilt;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size()) return {};
            return args[++i];
        };
        if (a == "--cdn-dir") {
            cdn = value();
        } else if (a == "--packaged-dir") {
            packaged = value();
        } else if (a == "--bundle") {
            const std::string v = value();
            const auto eq = v.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::fprintf(stderr, "contentbuild: --bundle takes NAME=FILE\n");
                return 2;
            }
            prebuilt[v.substr(0, eq)] = v.substr(eq + 1);
        } else if (description.empty() && !a.empty() && a[0] != '-') {
            description = a;
        } else {
            std::fprintf(stderr, "contentbuild: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (description.empty() || cdn.empty() || packaged.empty()) {
        std::fprintf(stderr,
                     "usage: contentbuild DESCRIPTION --cdn-dir DIR --packaged-dir DIR "
                     "[--bundle NAME=FILE]...\n");
        return 2;
    }
    try {
        const auto spec = contentbuild::LoadSpec(description, prebuilt);
        const auto result = contentbuild::Build(spec, cdn, packaged);
        for (const auto& [name, bundle] : result.bundles)
            std::printf("contentbuild: %s -> %s (%lld bytes)\n", name.c_str(),
                        bundle.resourceName.c_str(), static_cast<long long>(bundle.size));
        std::printf("contentbuild: manifest %s\n", result.remoteManifest.string().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "contentbuild: %s\n", e.what());
        return 1;
    }
    return 0;
}
