// contentbuild: builds the content-delivery and packaged folders from a JSON description.
//   contentbuild DESCRIPTION --cdn-dir DIR --packaged-dir DIR [--bundle NAME=FILE]...
//   contentbuild sign-host LIBRARY --key PEM --release N --out FILE   (a signed host library)
// Bad input exits 1 with the reason, bad usage 2.
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "contentbuild/content_build.h"

namespace {

// contentbuild sign-host LIBRARY --key PEM --release N --out FILE
int SignHost(const std::vector<std::string>& args) {
    // Four strings start empty, and empty doubles as "not given": the check after the loop turns
    // any that is still empty into the usage message. A repeated option simply overwrites the
    // earlier value.
    std::string library, key, release, out;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option in last place gets an empty string here instead of reading past the end, so
        // "--key" with nothing behind it ends in the usage check and exit 2.
        const std::string value = i + 1 < args.size() ? args[i + 1] : std::string();
        if (a == "--key") {
            key = value, ++i;
        } else if (a == "--release") {
            release = value, ++i;
        } else if (a == "--out") {
            // A bare word is taken as the library only while none is set. A second one, an empty
            // argument or an unlisted option falls through to "unknown argument".
            out = value, ++i;
        } else if (library.empty() && !a.empty() && a[0] != '-') {
            library = a;
        } else {
            std::fprintf(stderr, "contentbuild: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    std::uint64_t number = 0;
    // from_chars takes digits only, with no sign or leading blank, and reports a number too big
    // for 64 bits through ec. It stops at the first other character, so "12x" parses as 12 with
    // end before the last character; comparing end with the string's end is what refuses it.
    const auto [end, ec] = std::from_chars(release.data(), release.data() + release.size(), number);
    if (library.empty() || key.empty() || out.empty() || release.empty() || ec != std::errc() ||
        end != release.data() + release.size()) {
        std::fprintf(stderr,
                     "usage: contentbuild sign-host LIBRARY --key PEM --release N --out FILE\n");
        return 2;
    }
    try {
        std::ifstream in(library, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read " + library);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        // Signing comes before the output is opened with trunc, so a bad key or a refused release
        // leaves an existing output file as it was.
        const auto signedLibrary = contentbuild::SignHostLibrary(bytes, key, number);
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(signedLibrary.data()),
                   static_cast<std::streamsize>(signedLibrary.size()));
        // Written bytes may still sit in the stream's buffer, so the flush is needed before the
        // result can be judged. The same test catches a file that could not be opened, because
        // that failure stays set on the stream.
        if (!file.flush()) throw std::runtime_error("cannot write " + out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "contentbuild: %s\n", e.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The subcommand counts only as the first argument; anywhere else the word is an ordinary bare
    // argument.
    if (!args.empty() && args[0] == "sign-host") return SignHost(args);
    std::string description, cdn, packaged;
    std::map<std::string, std::filesystem::path> prebuilt;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the current option and moves i past it, so the loop does not
        // see it again. At the end of the list it returns an empty string and leaves i alone.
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
            // Splits at the first equals sign, so "ui=out/a=b.ab" gives the name "ui" and the file
            // "out/a=b.ab". A missing sign or an empty name is bad usage.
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
