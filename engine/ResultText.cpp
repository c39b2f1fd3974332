/*
 * Turns an engine result code into one line of text: the number, its wording, then an HTTP status
 * and a transport error when given, each joined by ": ".
 */
#include "engine/ResultText.h"

#include "engine/P2SP.h"

std::string P2SPResultText(uint32_t code, int httpStatus, const std::string& transportError) {
  const char* words = nullptr;
  switch (code) {
    case P2SP_RESULT_OK: words = "complete"; break;
    case P2SP_RESULT_BAD_STATE: words = "the task was started twice"; break;
    case P2SP_RESULT_BAD_ADDRESS: words = "the address gives no host, path or port"; break;
    case P2SP_RESULT_TEMP_FILE: words = "the temporary file could not be set up"; break;
    case P2SP_RESULT_LENGTH_PROBE: words = "the length probe failed"; break;
    case P2SP_RESULT_SIZE_MISMATCH: words = "the server's length differs from the expected size"; break;
    case P2SP_RESULT_NO_CONNECTION: words = "no connection could be made, or all of them died"; break;
    case P2SP_RESULT_WRITE: words = "writing the file failed"; break;
    default: break;
  }
  // For example, code 301 with status 404 and no error gives "301: the length probe failed: HTTP
  // 404". An unlisted code such as 999 gives "999: unknown result code".
  std::string text = std::to_string(code) + ": " + (words ? words : "unknown result code");
  if (httpStatus > 0) text += ": HTTP " + std::to_string(httpStatus);
  if (!transportError.empty()) text += ": " + transportError;
  return text;
}
