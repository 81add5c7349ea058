// Local certificate authority built with OpenSSL's library calls (P-256 keys, SHA-256 signatures).
#include "certificates.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace devserver {
namespace {

namespace fs = std::filesystem;

// Keeps a small certificate chain on disk: a self-signed authority and two server certificates it
// signs. EnsureCertificates takes a file lock, tests the stored set with ExistingSetUsable, and if
// that fails makes a new authority and hands it to IssueServerCert twice. Certificates are built
// in a fixed order, NewCert, AddExtension, then Sign, because the signature covers everything set
// before it. The deleters here let unique_ptr release OpenSSL objects and FILE handles when an
// exception leaves a function.
struct KeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CertFree {
    void operator()(X509* p) const { X509_free(p); }
};
struct FileClose {
    void operator()(FILE* f) const { std::fclose(f); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;
using FilePtr = std::unique_ptr<FILE, FileClose>;

// In seconds this is 3650 * 24 * 3600 = 315360000, which fits even a 32-bit long.
constexpr long kValidDays = 3650;

// Reports the oldest queued OpenSSL error, then empties the queue so a later failure does not pick
// up leftovers. With an empty queue the message is just the given text.
[[noreturn]] void Fail(const std::string& what) {
    std::string detail;
    if (const auto code = ERR_get_error(); code != 0) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        detail = std::string(": ") + buf;
    }
    ERR_clear_error();
    throw CertificateError(what + detail);
}

KeyPtr NewKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key) Fail("cannot generate key");
    return key;
}

// OpenSSL parses the value text. The context gives it both certificates, because the key
// identifier extensions are computed from them; the public key must therefore be set first, as
// NewCert does.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    // X509_add_ext stores its own copy, so ext is freed on both paths; freeing null is harmless.
    if (!ext || !X509_add_ext(cert, ext, -1)) {
        X509_EXTENSION_free(ext);
        Fail("cannot add certificate extension");
    }
    X509_EXTENSION_free(ext);
}

// Returns an unsigned certificate. A null issuer makes it self-issued.
CertPtr NewCert(EVP_PKEY* key, const char* common_name, X509* issuer) {
    CertPtr cert(X509_new());
    if (!cert) Fail("cannot create certificate");
    // The version field counts from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) Fail("no random serial");
    // Clearing the top bit keeps the positive serial within 16 octets; a first byte of 0xff
    // becomes 0x7f. Otherwise DER would need a leading zero octet.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starting a day in the past lets clients with a slow clock accept a fresh certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidDays * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("devserver"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    // The subject must be complete by now, since a self-issued certificate copies it as its issuer
    // name.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    return cert;
}

void Sign(X509* cert, EVP_PKEY* key) {
    if (X509_sign(cert, key, EVP_sha256()) == 0) Fail("cannot sign certificate");
}

// Writes through a temporary file and a rename, so a reader never sees half a file.
template <typename Writer>
void WriteAtomically(const fs::path& path, bool secret, Writer write) {
    // The temporary file sits beside the target so the rename stays within one file system; the
    // process id separates concurrent processes.
    const fs::path tmp = path.string() + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, secret ? 0600 : 0644);
    if (fd < 0) throw CertificateError("cannot write " + tmp.string());
    FilePtr file(::fdopen(fd, "w"));
    // A failed fdopen does not take over the descriptor, so it is closed by hand.
    if (!file) {
        ::close(fd);
        throw CertificateError("cannot write " + tmp.string());
    }
    if (!write(file.get())) {
        file.reset();
        fs::remove(tmp);
        Fail("cannot write " + path.string());
    }
    // fflush must come first: fsync covers only what has left the stdio buffer. Both precede the
    // rename, so the final name is not given to data still unwritten.
    if (std::fflush(file.get()) != 0 || ::fsync(::fileno(file.get())) != 0) {
        file.reset();
        fs::remove(tmp);
        throw CertificateError("cannot write " + path.string());
    }
    file.reset();
    fs::rename(tmp, path);
}

void WriteCert(const fs::path& path, X509* cert) {
    WriteAtomically(path, false, [&](FILE* f) { return PEM_write_X509(f, cert) == 1; });
}

void WriteKey(const fs::path& path, EVP_PKEY* key) {
    WriteAtomically(path, true, [&](FILE* f) {
        return PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
}

// Gives null both for a missing file and for one that does not parse; the caller treats the two
// alike.
CertPtr ReadCert(const fs::path& path) {
    FilePtr f(std::fopen(path.c_str(), "r"));
    if (!f) return nullptr;
    return CertPtr(PEM_read_X509(f.get(), nullptr, nullptr, nullptr));
}

KeyPtr ReadKey(const fs::path& path) {
    FilePtr f(std::fopen(path.c_str(), "r"));
    if (!f) return nullptr;
    return KeyPtr(PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr));
}

bool StillValid(X509* cert) {
    // Usable for at least another day.
    const time_t tomorrow = time(nullptr) + 24 * 3600;
    // X509_cmp_time returns 0 on a malformed date, so that counts as expired too.
    return X509_cmp_time(X509_get0_notAfter(cert), const_cast<time_t*>(&tomorrow)) > 0;
}

// One bad file rejects the whole set: the authority's key is not stored, so a single certificate
// cannot be reissued under it.
bool ExistingSetUsable(const CertificateSet& set) {
    auto ca = ReadCert(set.ca_cert);
    if (!ca || !StillValid(ca.get())) return false;
    EVP_PKEY* ca_key = X509_get0_pubkey(ca.get());
    for (const auto& [cert_path, key_path] :
         {std::pair{set.server_cert, set.server_key}, {set.mismatch_cert, set.mismatch_key}}) {
        auto cert = ReadCert(cert_path);
        auto key = ReadKey(key_path);
        if (!cert || !key || !StillValid(cert.get())) return false;
        // Catches files from different runs. The authority's certificate is written last, so an
        // interrupted renewal can leave an old ca.pem beside new server files, and this check then
        // fails.
        if (X509_verify(cert.get(), ca_key) != 1) return false;
        if (X509_check_private_key(cert.get(), key.get()) != 1) return false;
    }
    ERR_clear_error();
    return true;
}

void IssueServerCert(X509* ca, EVP_PKEY* ca_key, const char* common_name, const char* alt_names,
                     const fs::path& cert_path, const fs::path& key_path) {
    auto key = NewKey();
    auto cert = NewCert(key.get(), common_name, ca);
    AddExtension(cert.get(), ca, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), ca, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExtension(cert.get(), ca, NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), ca, NID_subject_alt_name, alt_names);
    AddExtension(cert.get(), ca, NID_subject_key_identifier, "hash");
    // Copies the authority's subject key identifier, so that extension must already be on the ca
    // certificate.
    AddExtension(cert.get(), ca, NID_authority_key_identifier, "keyid:always");
    Sign(cert.get(), ca_key);
    WriteKey(key_path, key.get());
    WriteCert(cert_path, cert.get());
}

}  // namespace

CertificateSet EnsureCertificates(const fs::path& state_dir) {
    std::error_code ec;
    fs::create_directories(state_dir, ec);
    if (ec) throw CertificateError("cannot create state folder " + state_dir.string());
    const fs::path tls = state_dir / "tls";
    fs::create_directories(tls, ec);
    if (ec) throw CertificateError("cannot create " + tls.string());

    CertificateSet set{tls / "ca.pem", tls / "server.pem", tls / "server.key", tls / "mismatch.pem",
                       tls / "mismatch.key"};

    // Several servers may share one state folder; only one creates the files.
    const fs::path lock_path = tls / ".lock";
    // A separate lock file is needed because the certificate files are replaced by rename, which
    // would leave a lock on the old file.
    const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT, 0600);
    if (lock_fd < 0) throw CertificateError("cannot open " + lock_path.string());
    ::flock(lock_fd, LOCK_EX);
    // Closing the descriptor drops the lock on every way out, including exceptions.
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock_fd};

    // Checked under the lock, so a process that waited finds the set the first one wrote and
    // reuses it.
    if (ExistingSetUsable(set)) return set;

    auto ca_key = NewKey();
    auto ca = NewCert(ca_key.get(), "devserver local authority", nullptr);
    // pathlen:0 lets the authority sign server certificates but no further authorities below it.
    AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    Sign(ca.get(), ca_key.get());

    IssueServerCert(ca.get(), ca_key.get(), "localhost", "DNS:localhost,IP:127.0.0.1",
                    set.server_cert, set.server_key);
    IssueServerCert(ca.get(), ca_key.get(), kMismatchHostName,
                    (std::string("DNS:") + kMismatchHostName).c_str(), set.mismatch_cert,
                    set.mismatch_key);
    // The authority's key signs nothing after this run, so it is not kept.
    WriteCert(set.ca_cert, ca.get());
    return set;
}

}  // namespace devserver
