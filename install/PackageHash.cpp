/*
 * Hashes a package with OpenSSL's EVP SHA-256 over 1 MiB reads and compares the result with the
 * game list's hex text. VerifyPackage first normalizes the expected text and settles kUnverified
 * or kMismatch before touching the file. Only then does it hash, logging one line for each
 * outcome. RAII holders close the descriptor and free the digest context on every early return.
 */
#include "install/PackageHash.h"

#include <fcntl.h>
#include <unistd.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cctype>
#include <memory>
#include <vector>

#include "log/LogManager.h"

namespace {

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

struct DigestDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Drops blanks anywhere, not only at the ends, and lower-cases the rest: " AB CD" becomes "abcd",
// which can then be compared with Sha256OfFile's lower-case output.
std::string NormalizeHex(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

bool IsSha256Hex(const std::string& hex) {
  if (hex.size() != 64) return false;
  for (char c : hex) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::string Sha256OfFile(const std::string& path) {
  FdCloser file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return {};
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return {};
  std::vector<unsigned char> buffer(1 << 20);
  for (;;) {
    ssize_t got = ::read(file.fd, buffer.data(), buffer.size());
    // A read interrupted by a signal is retried; any other error yields the empty text, which
    // VerifyPackage reports as kUnreadable.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {};
    if (got == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(got)) != 1) return {};
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return {};
  // Each byte becomes two digits, high nibble first: 0x3f gives "3f", so 32 digest bytes give 64
  // characters.
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0f];
  }
  return hex;
}

PackageCheck VerifyPackage(const std::string& packagePath, const std::string& expectedHex) {
  std::string expected = NormalizeHex(expectedHex);
  if (expected.empty()) {
    AppLog("Package unverified, the game list gives no hash. file[%s].", packagePath.c_str());
    return PackageCheck::kUnverified;
  }
  if (!IsSha256Hex(expected)) {
    AppLog("Package check [FAILED]. The game list's hash is not a SHA-256: [%s], file[%s].",
           expected.c_str(), packagePath.c_str());
    return PackageCheck::kMismatch;
  }
  std::string actual = Sha256OfFile(packagePath);
  if (actual.empty()) {
    AppLog("Package check [FAILED]. Cannot read file[%s].", packagePath.c_str());
    return PackageCheck::kUnreadable;
  }
  if (actual != expected) {
    AppLog("Package check [FAILED]. Hash mismatch, expected[%s], actual[%s], file[%s]. Not installed.",
           expected.c_str(), actual.c_str(), packagePath.c_str());
    return PackageCheck::kMismatch;
  }
  AppLog("Package verified. sha256[%s], file[%s].", actual.c_str(), packagePath.c_str());
  return PackageCheck::kMatch;
}
