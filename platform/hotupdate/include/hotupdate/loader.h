// Hot-update code loading: ahead-of-time metadata blobs, and signed host libraries loaded from
// memory and entered through their one C entry point (see host_api.h and signed_library.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hotupdate/errors.h"

namespace hotupdate {

enum class MetadataMode : int { Consistent = 0, SuperSet = 1 };

// Result codes of LoadMetadata; Ok is 0.
enum class LoadCode : int {
    Ok = 0,
    BadFormat = 1,         // the bytes are no metadata file
    UnsupportedMode = 2,   // a mode other than Consistent or SuperSet
    AssemblyNotFound = 3,  // the metadata file could not be found (set by callers)
    AlreadyLoaded = 4,     // metadata of that assembly was loaded before
};

const char* LoadCodeName(LoadCode code);

// Metadata file layout (little-endian): magic "HMETA001", 2-byte name length N (1 to 255), N
// bytes of assembly name (UTF-8), then the metadata payload to the end.
inline constexpr char kMetadataMagic[8] = {'H', 'M', 'E', 'T', 'A', '0', '0', '1'};

// Builds a metadata file (for build steps and tests).
std::vector<std::uint8_t> MakeMetadata(const std::string& assembly,
                                       std::span<const std::uint8_t> payload);

// What a loaded host library registered.
struct LoadedAssembly {
    std::string sha256;         // hex digest of the library bytes
    std::uint64_t release = 0;  // release number of the signed trailer it came with last
    std::vector<std::string> component_types;
    std::vector<std::string> services;
    std::vector<std::string> classes;  // reflected classes, by full name
};

// Preference key of the highest release number of a host library loaded on this install.
inline constexpr const char* kHighestReleaseKey = "hotupdate_highest_release";

class Loader {
public:
    // Never throws; mode is taken as a plain number so that any caller value gets a code.
    static LoadCode LoadMetadata(std::span<const std::uint8_t> bytes, int mode);
    static LoadCode LoadMetadata(std::span<const std::uint8_t> bytes, MetadataMode mode) {
        return LoadMetadata(bytes, static_cast<int>(mode));
    }
    static bool IsMetadataLoaded(const std::string& assembly);

    // Verifies the signature with the build's trusted key (SignatureError when it does not
    // verify; nothing is loaded then), refuses a release number below the highest one accepted
    // on this install (ReleaseError; kept in the preferences under kHighestReleaseKey and raised
    // by every successful load), loads the library from memory and calls its entry point
    // with the registration API (LoadError when loading or the entry fails; nothing it registered
    // is kept). Loading the same library bytes again returns the first load's record.
    // Main thread only; needs an initialised engine for the component types to be of use.
    static const LoadedAssembly& LoadAssembly(std::span<const std::uint8_t> bytes);
};

// Services registered by host libraries, by name.
class Services {
public:
    static void* Find(const std::string& name);
};

}  // namespace hotupdate
