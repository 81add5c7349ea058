// Content builder: from a content description, a content-delivery folder (manifest container
// per resource version, bundles named by name and hash, version.txt) and a packaged folder
// (packaged manifest and bundles, hot-update configuration, metadata files, built-in texts).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <assets/bundle_format.h>

namespace contentbuild {

class ContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AssetSource {
    std::string path;  // asset name inside the bundle, e.g. "Assets/Res/Splash/x.png"
    assets::AssetKind kind = assets::AssetKind::Bytes;
    std::vector<std::uint8_t> data;
};

struct BundleSpec {
    std::string name;
    // Packed into a new bundle, or ...
    std::vector<AssetSource> assets;
    // ... a bundle file used as it is (its asset names come from its index).
    std::filesystem::path prebuilt;
    std::vector<std::string> dependencies;
    bool preUpdate = true;  // must be present before the host starts
    bool packaged = false;  // shipped in the packaged folder
    // The size the manifests state instead of the file's (for tests of wrong sizes).
    std::optional<std::int64_t> statedSize;
};

struct MetadataSpec {
    std::string name;      // file "<name>.bytes" of the packaged folder
    std::string assembly;  // assembly the metadata describes
};

struct ContentSpec {
    std::string version = "1.0.0";  // resource version of the remote manifest
    std::string platform = "android";
    std::vector<BundleSpec> bundles;
    // Bundle whose file name becomes the built-in text "loadingLanBundleName" (when set).
    std::string loadingLanBundle;
    std::vector<std::string> hotUpdateAssemblies;
    std::vector<MetadataSpec> metadata;
    // Built-in text assets (name -> text), e.g. "cdn_url", "res_version", "build_code".
    std::map<std::string, std::string> builtinTexts;
    // Write version.txt at the content-delivery root (the version fallback).
    bool writeVersionFile = true;
};

struct BuiltBundle {
    std::string name;
    std::string hash;
    std::string resourceName;  // name + "_" + hash + ".ab"
    std::int64_t size = 0;     // bytes of the file
    std::filesystem::path cdnFile;
    std::vector<std::string> assetNames;
};

struct BuildResult {
    std::map<std::string, BuiltBundle> bundles;
    std::filesystem::path remoteManifest;
    std::filesystem::path packagedManifest;
};

// Writes both folders (creating them; files of the same names are replaced). Raises
// ContentError for a bad description (unknown dependency, repeated name, unusable asset).
BuildResult Build(const ContentSpec& spec, const std::filesystem::path& cdnDir,
                  const std::filesystem::path& packagedDir);

// Reads a JSON description; file names in it are taken relative to its folder. prebuilt maps a
// bundle name to a bundle file replacing the description's "bundle" member.
ContentSpec LoadSpec(const std::filesystem::path& file,
                     const std::map<std::string, std::filesystem::path>& prebuilt = {});

// A PNG of one colour (for the splash picture and tests).
std::vector<std::uint8_t> SolidPng(int width, int height, std::uint32_t rgba);

// A host library in the loader's signed form: signed with the Ed25519 private key of a PEM file
// together with its release number (0 to 99999999). Raises std::runtime_error for a key that
// cannot be read.
std::vector<std::uint8_t> SignHostLibrary(const std::vector<std::uint8_t>& library,
                                          const std::filesystem::path& privateKeyPem,
                                          std::uint64_t release);

// First 32 hexadecimal digits of the SHA-256 of the bytes.
std::string ContentHash(const std::vector<std::uint8_t>& bytes);

}  // namespace contentbuild
