// Bundle packer: folders or named files into one bundle, and listing of a bundle's index.
#include "pack_args.h"

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <set>

#include <text/ascii.h>

#include "assets/bundle_reader.h"
#include "assets/bundle_writer.h"

namespace bundlepack {
namespace {

namespace fs = std::filesystem;

// Goes to the output stream with code 0 for --help and -h, and to the error stream after a
// UsageError. Its last two lines restate the rules of KindForName, so the two have to change
// together.
constexpr const char* kUsage =
    "usage:\n"
    "  bundlepack pack OUTPUT [--prefix PREFIX] FOLDER... [--asset [KIND:]NAME=FILE]...\n"
    "  bundlepack list FILE\n"
    "A folder adds every file beneath it, named PREFIX + its path relative to the folder.\n"
    "KIND is one of text, bytes, texture, scene, template; by default it follows the name:\n"
    ".png .jpg .jpeg texture, .scene scene, .template template, anything else text.\n";

// A type of its own lets Run tell a wrong command line (code 2, usage text shown) from bad input
// (code 1, message alone). It is also a std::exception, so its handler has to come before the
// general one.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The length test comes first because s.size() - tail.size() is unsigned: for a shorter s it would
// wrap to a huge position and compare would throw.
bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::error_code ec;
    // With an error code passed in, a missing path yields false instead of a filesystem exception.
    // A folder given as a named file ends here too.
    if (!fs::is_regular_file(path, ec)) {
        throw assets::BundleError(path.string() + ": no such file");
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    // The iterators read the stream buffer directly and leave the stream's state alone, so what
    // shows here is a failed open, for example a file without read permission. An empty file gives
    // an empty vector.
    if (!in && !in.eof()) throw assets::BundleError(path.string() + ": cannot read");
    return data;
}

// "[KIND:]NAME=FILE"; the kind prefix counts only when it is one of the kind names.
Input ParseAsset(const std::string& spec) {
    Input in;
    std::string rest = spec;
    const auto colon = rest.find(':');
    if (colon != std::string::npos) {
        assets::AssetKind kind;
        // An unknown word before the colon stays part of the name: "bytes:a.bin=f" gives kind
        // Bytes and name "a.bin", while "ui:a.bin=f" keeps the name "ui:a.bin".
        if (assets::KindFromName(rest.substr(0, colon), kind)) {
            in.kind_given = true;
            in.kind = kind;
            rest = rest.substr(colon + 1);
        }
    }
    // The first '=' splits, so the path may contain further ones but the name cannot. Position 0
    // means an empty name and a last position an empty path; "bytes:=x" is refused too, as the
    // kind is already cut off.
    const auto eq = rest.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == rest.size()) {
        throw UsageError("--asset needs [KIND:]NAME=FILE, got '" + spec + "'");
    }
    in.name = rest.substr(0, eq);
    in.path = rest.substr(eq + 1);
    return in;
}

void AddFile(assets::BundleWriter& w, const std::string& name, const fs::path& path,
             const Input& in) {
    // The default kind follows the asset name, not the source file: "t.png=/tmp/blob" is a
    // texture. Folder inputs never set kind_given, so their files go by name.
    const assets::AssetKind kind = in.kind_given ? in.kind : KindForName(name);
    w.Add(name, kind, ReadAll(path));
}

void AddFolder(assets::BundleWriter& w, const Input& in) {
    std::error_code ec;
    if (!fs::is_directory(in.path, ec)) {
        throw assets::BundleError(in.path.string() + ": no such folder");
    }
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(in.path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file()) files.push_back(it->path());
    }
    // A failure to open or step the iterator ends the loop with ec set. Testing it here turns an
    // unreadable subfolder into an error instead of a bundle that lacks its files.
    if (ec) throw assets::BundleError(in.path.string() + ": " + ec.message());
    std::sort(files.begin(), files.end());  // same folder, same bundle bytes
    for (const auto& f : files) {
        // The prefix is joined as it stands, so it needs its own trailing slash: "Assets/Res/" and
        // Scenes/Main.scene give "Assets/Res/Scenes/Main.scene". generic_string keeps forward
        // slashes in asset names on each platform.
        AddFile(w, in.prefix + fs::relative(f, in.path).generic_string(), f, in);
    }
}

// Reads the whole command line before touching an input, so a usage error surfaces before file
// work. The output is written only after every input has been added.
int Pack(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() < 3) throw UsageError("pack needs an output file and at least one input");
    const fs::path output = args[1];
    std::vector<Input> inputs;
    std::string prefix;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--prefix" || a == "--asset") {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            const std::string& v = args[++i];
            if (a == "--prefix") {
                prefix = v;
            } else {
                inputs.push_back(ParseAsset(v));
            }
        } else if (a.starts_with("--")) {
            throw UsageError("unknown option " + a);
        } else {
            Input in;
            in.folder = true;
            in.path = a;
            // Each folder copies the prefix in force at that point; a later --prefix affects only
            // the folders after it, and named files ignore it.
            in.prefix = prefix;
            inputs.push_back(in);
        }
    }
    // "pack OUT --prefix P" passes the count test above yet names no input.
    if (inputs.empty()) throw UsageError("pack needs at least one input");
    assets::BundleWriter w;
    for (const auto& in : inputs) {
        if (in.folder) {
            AddFolder(w, in);
        } else {
            AddFile(w, in.name, in.path, in);
        }
    }
    w.WriteFile(output);
    out << "packed " << w.Count() << " assets into " << output.string() << "\n";
    return 0;
}

int List(const std::vector<std::string>& args, std::ostream& out) {
    if (args.size() != 2) throw UsageError("list needs exactly one bundle file");
    // The lambda lets r be initialised in one step while format errors gain the file name in
    // front. Other exceptions pass through to Run unchanged.
    auto r = [&] {
        try {
            return assets::BundleReader::ReadFile(args[1]);
        } catch (const assets::BundleFormatError& e) {
            throw assets::BundleFormatError(args[1] + ": " + e.what());
        }
    }();
    out << "bundle " << args[1] << ": version " << r.Version() << ", " << r.Entries().size()
        << " assets, " << r.DataSize() << " data bytes\n";
    out << std::left << std::setw(9) << "kind" << std::right << std::setw(12) << "offset"
        << std::setw(12) << "size"
        << "  name\n";
    for (const auto& e : r.Entries()) {
        out << std::left << std::setw(9) << assets::KindName(e.kind) << std::right << std::setw(12)
            << e.offset << std::setw(12) << e.size << "  " << e.name << "\n";
    }
    return 0;
}

}  // namespace

// Lower-casing makes "Logo.PNG" a texture, and only the very end counts, so "scene.png.txt" is
// text. Bytes is never returned: even "d.bytes" is text unless the caller gives the kind.
assets::AssetKind KindForName(const std::string& name) {
    const std::string n = text::Lower(name);
    if (EndsWith(n, ".png") || EndsWith(n, ".jpg") || EndsWith(n, ".jpeg")) {
        return assets::AssetKind::Texture;
    }
    if (EndsWith(n, assets::kSceneExtension)) return assets::AssetKind::Scene;
    if (EndsWith(n, assets::kTemplateExtension)) return assets::AssetKind::Template;
    return assets::AssetKind::Text;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    try {
        if (args.empty()) throw UsageError("no command given");
        if (args[0] == "pack") return Pack(args, out);
        if (args[0] == "list") return List(args, out);
        if (args[0] == "--help" || args[0] == "-h") {
            out << kUsage;
            return 0;
        }
        throw UsageError("unknown command '" + args[0] + "'");
    } catch (const UsageError& e) {
        err << "bundlepack: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        err << "bundlepack: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace bundlepack
