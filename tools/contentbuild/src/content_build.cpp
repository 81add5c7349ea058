// Building the content-delivery and packaged folders from a content description.
#include "contentbuild/content_build.h"

#include <fstream>
#include <set>

#include <assets/bundle_reader.h>
#include <assets/bundle_writer.h>
#include <hotupdate/loader.h>
#include <hotupdate/signed_library.h>
#include <launcher/bundle_location.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <updater/bundle_datas.h>
#include <updater/bundle_digest.h>
#include <updater/hot_update_config.h>
#include <updater/manifest_file.h>
#include <nlohmann/json.hpp>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
// Has to be defined before the header below, which otherwise falls back to the standard assert.
// Encoding failures are reported through the return value that SolidPng checks.
#define STBIW_ASSERT(x)
#include <stb/stb_image_write.h>

namespace contentbuild {

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ContentError("cannot read " + path.string());
    // An empty file is valid and gives an empty vector; only a failed open raises the error above.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates missing parent folders first, so callers can name nested targets such as
// resources/x.txt. The two manifests do not pass through here, which is why Build creates their
// folders itself.
void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    AB::ManifestFile::WriteAtomic(path, bytes);
}

// Writes the text exactly as given, with no line break added, so version.txt holds the version and
// nothing else.
void WriteText(const fs::path& path, const std::string& text) {
    WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Returns the bytes of the bundle and appends its asset names to names, which Build needs for the
// manifests. A ready-made file goes through unchanged, so its hash is that of the original file;
// otherwise the assets are packed in the order of the description.
std::vector<std::uint8_t> BundleBytes(const BundleSpec& spec, std::vector<std::string>& names) {
    if (!spec.prebuilt.empty()) {
        if (!spec.assets.empty())
            throw ContentError("bundle " + spec.name + " has both assets and a bundle file");
        auto bytes = ReadFile(spec.prebuilt);
        try {
            // Parsing serves to read the index and to refuse a file that is no bundle; the result
            // returned is still the raw bytes. Reader errors become ContentError and gain the file
            // name.
            auto reader = assets::BundleReader::Parse(bytes);
            for (const auto& entry : reader.Entries()) names.push_back(entry.name);
        } catch (const std::exception& e) {
            throw ContentError("bundle file " + spec.prebuilt.string() + ": " + e.what());
        }
        return bytes;
    }
    assets::BundleWriter writer;
    for (const auto& asset : spec.assets) {
        try {
            writer.Add(asset.path, asset.kind, asset.data);
        } catch (const std::exception& e) {
            // The writer's own message gains the bundle and asset names, so a bad asset can be
            // found in a large description.
            throw ContentError("bundle " + spec.name + ", asset " + asset.path + ": " + e.what());
        }
        names.push_back(asset.path);
    }
    return writer.Finish();
}

}  // namespace

std::string ContentHash(const std::vector<std::uint8_t>& bytes) {
    // Uses the updater library's digest function, so file names and manifests built here follow
    // the same hash as code that calls it there.
    return AB::BundleDigest(bytes);
}

std::vector<std::uint8_t> SolidPng(int width, int height, std::uint32_t rgba) {
    // Widening before the multiplication keeps large pictures from overflowing int.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // Red is the top byte and alpha the lowest: 0xFF8000FF gives red 255, green 128, blue 0,
        // alpha 255.
        pixels[i] = static_cast<std::uint8_t>(rgba >> 24);
        pixels[i + 1] = static_cast<std::uint8_t>(rgba >> 16);
        pixels[i + 2] = static_cast<std::uint8_t>(rgba >> 8);
        pixels[i + 3] = static_cast<std::uint8_t>(rgba);
    }
    std::vector<std::uint8_t> png;
    // The encoder takes a plain function pointer, so the lambda captures nothing and gets the
    // vector through context. It appends, which also works if the data arrives in several pieces.
    auto sink = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        out->insert(out->end(), static_cast<std::uint8_t*>(data),
                    static_cast<std::uint8_t*>(data) + size);
    };
    // The last argument is the length of a row in bytes, four per pixel with no padding.
    if (stbi_write_png_to_func(sink, &png, width, height, 4, pixels.data(), width * 4) == 0)
        throw ContentError("cannot encode a PNG");
    return png;
}

// Checks names and dependencies before creating a folder, then writes the bundles, the manifests
// that list them, the hot-update files and the built-in texts. Later steps use names and hashes
// that come out of the bundle loop, so the order is not free.
BuildResult Build(const ContentSpec& spec, const fs::path& cdnDir, const fs::path& packagedDir) {
    if (spec.version.empty()) throw ContentError("the content has no resource version");
    std::set<std::string> known;
    for (const auto& bundle : spec.bundles) {
        if (bundle.name.empty()) throw ContentError("a bundle has no name");
        if (!known.insert(bundle.name).second)
            throw ContentError("bundle name repeats: " + bundle.name);
    }
    // A second pass, because a bundle may depend on one that stands later in the description.
    for (const auto& bundle : spec.bundles)
        for (const auto& dep : bundle.dependencies)
            if (!known.count(dep))
                throw ContentError("bundle " + bundle.name + " depends on unknown " + dep);

    // Only the delivery side has a level for the platform; the packaged folder serves a single
    // one.
    const fs::path remoteFolder = cdnDir / spec.platform / Morv::BundleLocation::kFolderName;
    const fs::path packagedFolder = packagedDir / Morv::BundleLocation::kFolderName;
    fs::create_directories(remoteFolder);
    fs::create_directories(packagedFolder);

    BuildResult result;
    AB::BundleDatas remote;
    AB::BundleDatas packaged;
    for (const auto& bundle : spec.bundles) {
        BuiltBundle built;
        built.name = bundle.name;
        const auto bytes = BundleBytes(bundle, built.assetNames);
        built.hash = ContentHash(bytes);
        // The hash is part of the file name, so changed content gets a new name and an old file is
        // not overwritten by it.
        built.resourceName = AB::BundleData::ResourceNameOf(bundle.name, built.hash);
        built.size = static_cast<std::int64_t>(bytes.size());
        built.cdnFile = remoteFolder / built.resourceName;
        WriteFile(built.cdnFile, bytes);
        // Every bundle goes to the delivery folder; the packaged folder gets a second copy of the
        // marked ones.
        if (bundle.packaged) WriteFile(packagedFolder / built.resourceName, bytes);

        // Both manifests list every bundle, including those not packaged. Each needs a record of
        // its own, because names are interned in the pool of the manifest that holds them and the
        // flags may differ.
        for (AB::BundleDatas* manifest : {&remote, &packaged}) {
            auto record = AB::BundleData::Make(manifest->Pool(), bundle.name, built.hash);
            // A stated size changes the manifests only; the file and built.size keep the real one.
            record->bundleSize = bundle.statedSize.value_or(built.size);
            if (bundle.preUpdate) record->Set(AB::BundleFlag::PreUpdate);
            // Only the packaged manifest marks a bundle as shipped, and only when its file was
            // copied there.
            if (manifest == &packaged && bundle.packaged)
                record->Set(AB::BundleFlag::StreamingAssets);
            for (const auto& dep : bundle.dependencies)
                record->bundleDependencies.push_back(manifest->Pool().Intern(dep));
            manifest->Datas.Set(bundle.name, record);
            for (const auto& asset : built.assetNames)
                manifest->Names.Set(asset,
                                    AB::BundleName{manifest->Pool().Intern(bundle.name), {}, {}});
        }
        // The move comes last, since the loops above still read the hash and the asset names.
        result.bundles[bundle.name] = std::move(built);
    }
    // The remote manifest carries the version in its name, for example AssetBundles_1.0.0.ab, so
    // several versions can lie side by side. The packaged one has a fixed name.
    result.remoteManifest = remoteFolder / ("AssetBundles_" + spec.version + ".ab");
    result.packagedManifest = packagedFolder / "AssetBundles.ab";
    // Manifests follow the bundles they list, and version.txt follows the manifest it leads to, so
    // neither is written ahead of what it refers to.
    AB::ManifestFile::Write(result.remoteManifest, remote);
    AB::ManifestFile::Write(result.packagedManifest, packaged);
    if (spec.writeVersionFile) WriteText(cdnDir / "version.txt", spec.version);

    AB::HotUpdateConfig config;
    config.hotNames = spec.hotUpdateAssemblies;
    for (const auto& meta : spec.metadata) {
        config.aotNames.push_back(meta.name);
        // The payload is generated text: for an assembly named "Core" it reads "metadata of Core",
        // and MakeMetadata combines it with the assembly name.
        const std::string payload = "metadata of " + meta.assembly;
        WriteFile(packagedDir / (meta.name + ".bytes"),
                  hotupdate::MakeMetadata(
                      meta.assembly, std::vector<std::uint8_t>(payload.begin(), payload.end())));
    }
    // Has to follow the loop, which fills in the metadata names.
    WriteFile(packagedDir / AB::HotUpdateConfig::kFileName, config.Write());

    std::map<std::string, std::string> texts = spec.builtinTexts;
    // A res_version in the description wins; otherwise the text follows the remote manifest's
    // version.
    if (!texts.count("res_version")) texts["res_version"] = spec.version;
    if (!spec.loadingLanBundle.empty()) {
        auto found = result.bundles.find(spec.loadingLanBundle);
        if (found == result.bundles.end())
            throw ContentError("unknown launch-text bundle " + spec.loadingLanBundle);
        // Replaces any value the description gave, because the file name contains the hash and is
        // known only after the build.
        texts["loadingLanBundleName"] = found->second.resourceName;
    }
    for (const auto& [name, text] : texts) {
        // The name becomes a file name, so a slash or ".." could lead out of the resources folder,
        // and an empty name would give a bare ".txt".
        if (name.empty() || name.find('/') != std::string::npos ||
            name.find("..") != std::string::npos)
            throw ContentError("bad built-in text name " + name);
        WriteText(packagedDir / "resources" / (name + ".txt"), text);
    }
    return result;
}

namespace {

// Matches exact lower-case names and has no default: a description must spell out the kind of each
// asset, as it is not derived from the path.
assets::AssetKind KindOf(const std::string& kind) {
    if (kind == "text") return assets::AssetKind::Text;
    if (kind == "bytes") return assets::AssetKind::Bytes;
    if (kind == "texture") return assets::AssetKind::Texture;
    if (kind == "scene") return assets::AssetKind::Scene;
    if (kind == "template") return assets::AssetKind::Template;
    throw ContentError("unknown asset kind " + kind);
}

}  // namespace

ContentSpec LoadSpec(const fs::path& file, const std::map<std::string, fs::path>& prebuilt) {
    // Stays outside the try block because ReadFile already names the file in its error.
    const auto bytes = ReadFile(file);
    const fs::path base = file.parent_path();
    ContentSpec spec;
    try {
        const auto j = nlohmann::json::parse(bytes.begin(), bytes.end());
        // The default applies only when the member is absent. A member of the wrong type throws
        // and ends as a ContentError with the file name.
        spec.version = j.value("version", spec.version);
        spec.platform = j.value("platform", spec.platform);
        spec.loadingLanBundle = j.value("loadingLanBundle", std::string());
        spec.writeVersionFile = j.value("versionFile", true);
        if (j.contains("builtin"))
            for (const auto& [name, text] : j.at("builtin").items())
                spec.builtinTexts[name] = text.get<std::string>();
        if (j.contains("hotUpdate")) {
            const auto& hot = j.at("hotUpdate");
            spec.hotUpdateAssemblies = hot.value("assemblies", std::vector<std::string>());
            for (const auto& m : hot.value("metadata", nlohmann::json::array()))
                spec.metadata.push_back(
                    {m.at("name").get<std::string>(), m.at("assembly").get<std::string>()});
        }
        for (const auto& b : j.at("bundles")) {
            BundleSpec bundle;
            bundle.name = b.at("name").get<std::string>();
            bundle.preUpdate = b.value("preUpdate", true);
            bundle.packaged = b.value("packaged", false);
            bundle.dependencies = b.value("dependencies", std::vector<std::string>());
            // A file from the caller replaces the "bundle" member and is used as given, while the
            // member's path is relative to the description. If the description also lists assets,
            // BundleBytes later refuses the combination.
            if (auto found = prebuilt.find(bundle.name); found != prebuilt.end())
                bundle.prebuilt = found->second;
            else if (b.contains("bundle"))
                bundle.prebuilt = base / b.at("bundle").get<std::string>();
            for (const auto& a : b.value("assets", nlohmann::json::array())) {
                AssetSource asset;
                asset.path = a.at("path").get<std::string>();
                asset.kind = KindOf(a.at("kind").get<std::string>());
                // The first source present wins: file, then png, then text. An asset with none of
                // them gets empty data.
                if (a.contains("file")) {
                    asset.data = ReadFile(base / a.at("file").get<std::string>());
                } else if (a.contains("png")) {
                    const auto& png = a.at("png");
                    // JSON has no hexadecimal numbers, so the colour is written in decimal:
                    // 4278190335 is 0xFF0000FF, opaque red.
                    asset.data = SolidPng(png.at("width").get<int>(), png.at("height").get<int>(),
                                          png.at("rgba").get<std::uint32_t>());
                } else {
                    asset.data = {};
                    const std::string text = a.value("text", std::string());
                    asset.data.assign(text.begin(), text.end());
                }
                bundle.assets.push_back(std::move(asset));
            }
            spec.bundles.push_back(std::move(bundle));
        }
    } catch (const ContentError&) {
        // These messages already say what is wrong and pass unchanged; the handler below adds the
        // description's name to JSON and other errors.
        throw;
    } catch (const std::exception& e) {
        throw ContentError(file.string() + ": " + e.what());
    }
    return spec;
}

std::vector<std::uint8_t> SignHostLibrary(const std::vector<std::uint8_t>& library,
                                          const std::filesystem::path& privateKeyPem,
                                          std::uint64_t release) {
    std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(privateKeyPem.c_str(), "r"),
                                                   &BIO_free);
    if (!file) throw std::runtime_error("cannot read the signing key " + privateKeyPem.string());
    // The result is null when the file holds no readable private key. That is tested together with
    // the raw form below, so both cases give the same message.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(file.get(), nullptr, nullptr, nullptr), &EVP_PKEY_free);
    std::vector<std::uint8_t> raw(32);
    // Goes in as the buffer size and comes back as the number of bytes written. Ed25519 keys have
    // a raw form of 32 bytes; types without one, such as RSA, make the call fail.
    std::size_t length = raw.size();
    if (!key || EVP_PKEY_get_raw_private_key(key.get(), raw.data(), &length) != 1 ||
        length != raw.size())
        throw std::runtime_error("the signing key " + privateKeyPem.string() +
                                 " is no Ed25519 private key");
    auto out = hotupdate::SignLibrary(library, raw, release);
    // Wipes the key copy once signing is done. OPENSSL_cleanse is used because a compiler may drop
    // an ordinary memset on memory that is about to be freed.
    OPENSSL_cleanse(raw.data(), raw.size());
    return out;
}

}  // namespace contentbuild
