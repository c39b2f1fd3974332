#include <gtest/gtest.h>

#include "engine/DownloadAddress.h"

namespace {

struct AddressCase {
  const char* address;
  bool valid;
  const char* host;
  uint16_t port;
  const char* path;
  uint32_t connections;
  uint64_t configuredSize;
  bool https;
};

TEST(DownloadAddress, Grammar) {
  const AddressCase cases[] = {
      {"HTTP://h:8080/a/b.zip?x=1", true, "h", 8080, "/a/b.zip?x=1", 1, 0, false},
      {"http://h/a", true, "h", 80, "/a", 1, 0, false},
      {"HTTP://h", false, "", 80, "", 1, 0, false},
      {"HTTP:///a", false, "", 80, "/a", 1, 0, false},
      {"HTTPS://cdn.example/p.zip", true, "cdn.example", 443, "/p.zip", 1, 0, true},
      {"ftp://h/a", false, "", 80, "", 1, 0, false},
      {"pdown://HTTP://h/f.exe|b2=123|p11=5", true, "h", 80, "/f.exe", 3, 123, false},
      {"PDOWN://HTTP://h:81/f.exe|h7=1|", true, "h", 81, "/f.exe", 4, 0, false},
      {"pdown://HTTP://h/f|b2=|=5|zz=1|b2=1=2", true, "h", 80, "/f", 3, 0, false},
      {"pdown://", false, "", 80, "", 0, 0, false},
      {"HTTP://h:99999/a", true, "h", 0, "/a", 1, 0, false},
      {"HTTP://h/a b", true, "h", 80, "/a%20b", 1, 0, false},
      {"HTTP://h/a\r\nX-Injected: 1", false, "h", 80, "", 1, 0, false},
      {"HTTP://user@h/a", true, "h", 80, "/a", 1, 0, false},
      {"HTTP://user:secret@h:81/a", true, "h", 81, "/a", 1, 0, false},
      {"HTTP://[::1]:8080/f", true, "::1", 8080, "/f", 1, 0, false},
      {"HTTP://[2001:db8::7]/f", true, "2001:db8::7", 80, "/f", 1, 0, false},
      {"HTTP://[::1/f", false, "", 80, "", 1, 0, false},
      {"HTTP://[zz::1]/f", false, "", 80, "", 1, 0, false},
      {"HTTP://u ser@h/f", false, "", 80, "", 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    engine::DownloadAddress a = engine::ParseDownloadAddress(c.address, 100);
    EXPECT_EQ(a.valid, c.valid);
    EXPECT_EQ(a.connections, c.connections);
    EXPECT_EQ(a.configuredSize, c.configuredSize);
    // Host, port, path and scheme are compared only for valid rows; an out-of-range port such as
    // 99999 still parses, with port 0.
    if (!c.valid) continue;
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.path, c.path);
    EXPECT_EQ(a.https, c.https);
  }
}

TEST(DownloadAddress, RequestUrl) {
  // requestUrl lower-cases the scheme, writes the port even when it is the default, keeps IPv6
  // brackets and keeps the userinfo.
  EXPECT_EQ(engine::ParseDownloadAddress("HTTP://h:8080/a", 1).requestUrl(), "http://h:8080/a");
  EXPECT_EQ(engine::ParseDownloadAddress("HTTPS://h/a", 1).requestUrl(), "https://h:443/a");
  EXPECT_EQ(engine::ParseDownloadAddress("HTTP://[::1]:8080/f", 1).requestUrl(), "http://[::1]:8080/f");
  EXPECT_EQ(engine::ParseDownloadAddress("HTTP://u:p@h/f", 1).requestUrl(), "http://u:p@h:80/f");
}

TEST(DownloadAddress, PasswordIsMasked) {
  EXPECT_EQ(engine::MaskPassword("HTTP://u:secret@h/f"), "HTTP://u:***@h/f");
  EXPECT_EQ(engine::MaskPassword("pdown://HTTP://u:secret@h:81/f|b2=1"), "pdown://HTTP://u:***@h:81/f|b2=1");
  EXPECT_EQ(engine::MaskPassword("HTTP://h/a:b@c"), "HTTP://h/a:b@c");
  EXPECT_EQ(engine::MaskPassword("HTTP://u@h/f"), "HTTP://u@h/f");
}

}  // namespace
