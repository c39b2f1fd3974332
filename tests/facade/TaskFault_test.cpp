// The cause line of a failed engine task: what the origin answered (or the
// transport saw) in plain words, the result code as the last resort.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "engine/P2SP.h"
#include "engine/facade/TaskFault.h"

namespace {

// Each row gives one fault and the exact cause line expected. A 404 or 503 status is reported as
// the server's answer, while a 200 falls through to the result code's own wording. Otherwise the
// transport code decides, and its detail text splits the two certificate cases. An unmapped
// transport code shows by its number (CURLE_UNSUPPORTED_PROTOCOL is 1). An unknown result code
// with nothing else shows its number.
TEST(TaskFault, CauseOfEachAnswer) {
  struct {
    uint32_t result;
    int http;
    int transport;
    const char* detail;
    const char* cause;
  } cases[] = {
      {P2SP_RESULT_LENGTH_PROBE, 404, 0, "", "服务器回答 HTTP 404"},
      {P2SP_RESULT_NO_CONNECTION, 503, 0, "", "服务器回答 HTTP 503"},
      {P2SP_RESULT_LENGTH_PROBE, 0, CURLE_COULDNT_CONNECT, "Failed to connect", "连接被拒绝"},
      {P2SP_RESULT_LENGTH_PROBE, 0, CURLE_COULDNT_RESOLVE_HOST, "", "无法解析主机名"},
      {P2SP_RESULT_LENGTH_PROBE, 0, CURLE_PEER_FAILED_VERIFICATION,
       "SSL certificate problem: self-signed certificate", "证书不受信任 (自签名)"},
      {P2SP_RESULT_LENGTH_PROBE, 0, CURLE_PEER_FAILED_VERIFICATION, "unable to get local issuer", "证书不受信任"},
      {P2SP_RESULT_NO_CONNECTION, 0, CURLE_OPERATION_TIMEDOUT, "", "连接超时"},
      {P2SP_RESULT_LENGTH_PROBE, 0, 0, "", "无法获得文件长度 (301)"},
      {P2SP_RESULT_SIZE_MISMATCH, 200, 0, "", "服务器上的文件大小与游戏列表不符 (302)"},
      {P2SP_RESULT_WRITE, 0, 0, "", "写入文件失败 (500)"},
      {777, 0, CURLE_UNSUPPORTED_PROTOCOL, "", "传输错误 1"},
      {777, 0, 0, "", "结果代码 777"},
  };
  for (const auto& c : cases) {
    TaskFault fault;
    fault.resultCode = c.result;
    fault.httpStatus = c.http;
    fault.transportCode = c.transport;
    fault.transportText = c.detail;
    // The streamed triple names the failing row, since two rows can share the same result code.
    EXPECT_EQ(TaskFaultCause(fault), c.cause) << c.result << "/" << c.http << "/" << c.transport;
  }
}

}  // namespace
