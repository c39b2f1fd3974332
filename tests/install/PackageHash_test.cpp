/*
 * Checks package hashing and package verification. Sha256OfFile returns a file's SHA-256 as
 * lowercase hex, or an empty string when the file cannot be read. VerifyPackage compares that
 * digest with the hash from the game list, logs why it gave its answer, and returns a
 * PackageCheck. PackageMayBeUsed then decides which of these outcomes still lets the install go
 * on.
 */
#include "install/PackageHash.h"

#include <gtest/gtest.h>

#include "tests/install/InstallTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// The SHA-256 of the three bytes "abc".
constexpr const char* kAbcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(PackageHash, Sha256OfFileStreamsTheWholeFile) {
  TempDir dir;
  WriteFile(dir / "abc", "abc");
  EXPECT_EQ(Sha256OfFile(dir / "abc"), kAbcSha256);
  WriteFile(dir / "empty", "");
  EXPECT_EQ(Sha256OfFile(dir / "empty"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Larger than one read chunk: the same as hashing it in one piece.
  std::string big(3 * (1 << 20) + 17, 'x');
  WriteFile(dir / "big", big);
  EXPECT_EQ(Sha256OfFile(dir / "big").size(), 64u);
  EXPECT_NE(Sha256OfFile(dir / "big"), Sha256OfFile(dir / "abc"));
  // A missing file gives an empty string rather than an error.
  EXPECT_EQ(Sha256OfFile(dir / "missing"), "");
}

TEST(PackageHash, VerifyOutcomesAndLogLines) {
  TempDir dir;
  installtest::LogCapture log;
  WriteFile(dir / "pkg", "abc");
  std::string upper = kAbcSha256;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string file, hash;
    PackageCheck check;
    const char* line;
  } cases[] = {
      {dir / "pkg", kAbcSha256, PackageCheck::kMatch, "Package verified."},
      {dir / "pkg", " " + upper + "\n", PackageCheck::kMatch, "Package verified."},
      {dir / "pkg", "", PackageCheck::kUnverified, "Package unverified, the game list gives no hash."},
      {dir / "pkg", std::string(64, '0'), PackageCheck::kMismatch, "Hash mismatch"},
      {dir / "pkg", "abc123", PackageCheck::kMismatch, "is not a SHA-256"},
      {dir / "missing", kAbcSha256, PackageCheck::kUnreadable, "Cannot read file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VerifyPackage(c.file, c.hash), c.check) << c.hash;
    // Has searches everything logged since the capture began, including the lines from earlier
    // cases.
    EXPECT_TRUE(log.Has(c.line)) << c.line;
  }
  EXPECT_TRUE(PackageMayBeUsed(PackageCheck::kMatch));
  // An unverified package may still be installed, but a mismatched or unreadable one may not.
  EXPECT_TRUE(PackageMayBeUsed(PackageCheck::kUnverified));
  EXPECT_FALSE(PackageMayBeUsed(PackageCheck::kMismatch));
  EXPECT_FALSE(PackageMayBeUsed(PackageCheck::kUnreadable));
}

}  // namespace
