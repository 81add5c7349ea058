// Errors raised by the bundle updater: manifest format faults, refused bundles and failed
// initialisation; all carry their message as given.
#pragma once

#include <launcher/errors.h>

namespace AB {

class UpdaterError : public Morv::LauncherError {
public:
    using Morv::LauncherError::LauncherError;
};

// Manifest or configuration bytes that end early or hold a malformed field.
class ManifestFormatError : public UpdaterError {
public:
    using UpdaterError::UpdaterError;
};

// A bundle record that cannot be used as it stands (e.g. a file name that is no plain name).
class BundleRefusedError : public UpdaterError {
public:
    using UpdaterError::UpdaterError;
};

}  // namespace AB
