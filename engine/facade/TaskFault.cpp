/*
 * Turns a task's result code and last cause into a TaskFault, then into one translated sentence.
 * It prefers the most specific fact: a known curl transport failure, then an HTTP status, then a
 * known engine result, then the raw codes.
 */
#include "engine/facade/TaskFault.h"

#include <curl/curl.h>

#include <cstring>

#include "engine/P2SP.h"
#include "platform/Language.h"
#include "platform/Text.h"

using platform::Tr;

namespace {

// nullptr for unlisted curl codes lets TaskFaultCause fall through to the HTTP status and result
// code.
const char* TransportWords(int code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT: return Tr("连接被拒绝");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return Tr("无法解析主机名");
    case CURLE_PEER_FAILED_VERIFICATION: return Tr("证书不受信任");
    case CURLE_SSL_CONNECT_ERROR: return Tr("TLS 握手失败");
    case CURLE_OPERATION_TIMEDOUT: return Tr("连接超时");
    case CURLE_GOT_NOTHING: return Tr("服务器没有回答");
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return Tr("连接中断");
    default: return nullptr;
  }
}

const char* ResultWords(uint32_t code) {
  switch (code) {
    case P2SP_RESULT_BAD_ADDRESS: return Tr("下载地址无效");
    case P2SP_RESULT_TEMP_FILE: return Tr("无法创建临时文件");
    case P2SP_RESULT_LENGTH_PROBE: return Tr("无法获得文件长度");
    case P2SP_RESULT_SIZE_MISMATCH: return Tr("服务器上的文件大小与游戏列表不符");
    case P2SP_RESULT_NO_CONNECTION: return Tr("无法建立连接");
    case P2SP_RESULT_WRITE: return Tr("写入文件失败");
    default: return nullptr;
  }
}

}  // namespace

TaskFault TaskFaultOf(uint32_t resultCode, const P2SP_TASK_CAUSE& cause) {
  TaskFault fault;
  fault.resultCode = resultCode;
  fault.httpStatus = cause.httpStatus;
  fault.transportCode = cause.transportError;
  // strnlen bounds the copy to the array even when the text fills it with no terminator.
  fault.transportText.assign(cause.text, strnlen(cause.text, sizeof cause.text));
  return fault;
}

std::string TaskFaultCause(const TaskFault& fault) {
  if (const char* words = TransportWords(fault.transportCode)) {
    std::string text = words;
    // Certificate failures get a self-signed note when curl's text names one.
    if (fault.transportCode == CURLE_PEER_FAILED_VERIFICATION &&
        (fault.transportText.find("self-signed") != std::string::npos ||
         fault.transportText.find("self signed") != std::string::npos)) {
      text += Tr(" (自签名)");
    }
    return text;
  }
  // Status 404 with no listed transport error gives the HTTP sentence, even when the result code
  // is also a known one.
  if (fault.httpStatus >= 300) return platform::Format(Tr("服务器回答 HTTP %d"), fault.httpStatus);
  if (const char* words = ResultWords(fault.resultCode)) {
    return platform::Format("%s (%u)", words, fault.resultCode);
  }
  if (fault.transportCode != 0) return platform::Format(Tr("传输错误 %d"), fault.transportCode);
  return platform::Format(Tr("结果代码 %u"), fault.resultCode);
}
