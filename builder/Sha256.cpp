#include "builder/Sha256.h"

#include <gcrypt.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace vlp {

namespace {

// libgcrypt must be initialised once before its first use. A program that
// has already done so (to set its own options) is left as it is.
void InitialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return;
        if (!gcry_check_version(GCRYPT_VERSION)) {
            throw std::runtime_error("libgcrypt is older than the version it was built with (" +
                                     std::string(GCRYPT_VERSION) + ")");
        }
        // Only public data is hashed: no secure memory is needed.
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    });
}

}  // namespace

struct Sha256::Context {
    gcry_md_hd_t handle = nullptr;
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    InitialiseLibrary();
    if (gcry_error_t error = gcry_md_open(&context_->handle, GCRY_MD_SHA256, 0)) {
        throw std::runtime_error(std::string("SHA-256 is not available: ") + gcry_strerror(error));
    }
}

Sha256::~Sha256() { gcry_md_close(context_->handle); }

void Sha256::Update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) gcry_md_write(context_->handle, bytes.data(), bytes.size());
}

Sha256Digest Sha256::Finish() {
    Sha256Digest digest;
    const unsigned char* result = gcry_md_read(context_->handle, GCRY_MD_SHA256);
    std::copy(result, result + digest.size(), digest.begin());
    return digest;
}

Sha256Digest Sha256Of(std::span<const std::uint8_t> bytes) {
    Sha256 sha;
    sha.Update(bytes);
    return sha.Finish();
}

std::string HexText(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (std::uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

}  // namespace vlp
