// SHA-256 through the Windows cryptography API (BCrypt, bcrypt.lib). The file is opened
// as every package is (a wide path; a directory, device or pipe refused without waiting)
// and hashed in blocks, so a package of any size needs no more than one block of memory.

#include <windows.h>
// clang-format off
#include <bcrypt.h>
// clang-format on

#include <cstdint>
#include <vector>

#include "cli/package_digest.h"
#include "core/text.h"
#include "core/win32_text.h"
#include "package/package_file.h"

namespace qxv::cli {

namespace {

// NTSTATUS is signed: success and informational codes are zero or above, while warnings and errors
// have the top bit set. 0xC0000001, for example, is negative.
bool Succeeded(NTSTATUS status) {
    return status >= 0;
}

std::string StatusText(const char* call, NTSTATUS status) {
    return Format("%s failed (status 0x%08lx)", call, static_cast<unsigned long>(status));
}

// The algorithm and the hash object, closed with the scope.
class Sha256Hash {
  public:
    // A constructor has no return value, so the outcome stays in status_ and failedCall_, and the
    // caller must ask Ok() before the first Update. A handle whose call failed is set back to
    // null, which tells the destructor to skip it.
    Sha256Hash() {
        status_ = BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
        if (!Succeeded(status_)) {
            failedCall_ = "BCryptOpenAlgorithmProvider";
            algorithm_ = nullptr;
            return;
        }
        // The null buffer with size 0 leaves it to BCrypt to allocate the memory of the hash
        // object; BCryptDestroyHash releases it.
        status_ = BCryptCreateHash(algorithm_, &hash_, nullptr, 0, nullptr, 0, 0);
        if (!Succeeded(status_)) {
            failedCall_ = "BCryptCreateHash";
            hash_ = nullptr;
        }
    }
    // The hash goes first because it was created from the algorithm provider.
    ~Sha256Hash() {
        if (hash_ != nullptr) {
            BCryptDestroyHash(hash_);
        }
        if (algorithm_ != nullptr) {
            BCryptCloseAlgorithmProvider(algorithm_, 0);
        }
    }
    // A copy would hold the same handles and close them a second time.
    Sha256Hash(const Sha256Hash&) = delete;
    Sha256Hash& operator=(const Sha256Hash&) = delete;

    bool Ok() const { return Succeeded(status_); }
    std::string Error() const { return StatusText(failedCall_, status_); }

    bool Update(const uint8_t* data, size_t length) {
        // The API's parameter is not const although the input is only read, hence the cast. The
        // length fits a ULONG, as the caller passes at most one block of 1 MiB.
        status_ = BCryptHashData(hash_, const_cast<PUCHAR>(data), static_cast<ULONG>(length), 0);
        failedCall_ = "BCryptHashData";
        return Ok();
    }
    // Taking the array by reference keeps its size in the type, so sizeof digest is 32 and not the
    // size of a pointer. The hash takes no more data after this call.
    bool Finish(uint8_t (&digest)[32]) {
        status_ = BCryptFinishHash(hash_, digest, sizeof digest, 0);
        failedCall_ = "BCryptFinishHash";
        return Ok();
    }

  private:
    BCRYPT_ALG_HANDLE algorithm_ = nullptr;
    BCRYPT_HASH_HANDLE hash_ = nullptr;
    NTSTATUS status_ = 0;
    const char* failedCall_ = "";
};

}  // namespace

bool Sha256OfFile(const std::string& path, std::string* hex, std::string* error) {
    PackageFile file;
    if (!file.Open(path)) {
        *error = file.Kind() != nullptr ? std::string("not a regular file") : file.Error();
        return false;
    }
    Sha256Hash hash;
    if (!hash.Ok()) {
        *error = hash.Error();
        return false;
    }
    std::vector<uint8_t> block(1 << 20);
    // There is no bound from the file size; the loop runs until a read returns 0 bytes.
    for (uint64_t offset = 0;;) {
        const int64_t n = file.ReadAt(offset, block.data(), block.size());
        if (n < 0) {
            *error = Win32ErrorText(GetLastError());
            return false;
        }
        if (n == 0) {
            break;
        }
        if (!hash.Update(block.data(), static_cast<size_t>(n))) {
            *error = hash.Error();
            return false;
        }
        offset += static_cast<uint64_t>(n);
    }
    uint8_t digest[32];
    if (!hash.Finish(digest)) {
        *error = hash.Error();
        return false;
    }
    static const char kDigits[] = "0123456789abcdef";
    hex->clear();
    // The high half of each byte comes first: 0xA7 gives 'a' and then '7'.
    for (const uint8_t b : digest) {
        *hex += kDigits[b >> 4];
        *hex += kDigits[b & 0x0F];
    }
    return true;
}

}  // namespace qxv::cli
