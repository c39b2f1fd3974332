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
      {"HTTP://user@h/a", false, "user@h", 80, "/a", 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    engine::DownloadAddress a = engine::ParseDownloadAddress(c.address, 100);
    EXPECT_EQ(a.valid, c.valid);
    EXPECT_EQ(a.connections, c.connections);
    EXPECT_EQ(a.configuredSize, c.configuredSize);
    if (!c.valid) continue;
    EXPECT_EQ(a.host, c.host);
    EXPECT_EQ(a.port, c.port);
    EXPECT_EQ(a.path, c.path);
    EXPECT_EQ(a.https, c.https);
  }
}

TEST(DownloadAddress, RequestUrl) {
  EXPECT_EQ(engine::ParseDownloadAddress("HTTP://h:8080/a", 1).requestUrl(), "http://h:8080/a");
  EXPECT_EQ(engine::ParseDownloadAddress("HTTPS://h/a", 1).requestUrl(), "https://h:443/a");
}

}  // namespace
