#include "engine/HttpSession.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <mutex>

#include "platform/Text.h"

namespace engine {

void EnsureCurlReady() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {
CURL* Easy(void* handle) { return static_cast<CURL*>(handle); }

// A decimal Content-Length; -1 when it is not a plain non-negative number.
int64_t ParseLength(const char* begin, const char* end) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(end[-1]))) --end;
  if (begin == end || end - begin > 18) return -1;
  int64_t value = 0;
  for (const char* p = begin; p < end; ++p) {
    if (*p < '0' || *p > '9') return -1;
    value = value * 10 + (*p - '0');
  }
  return value;
}
}  // namespace

CHttpSession::CHttpSession(const HttpTimeouts& timeouts) {
  EnsureCurlReady();
  CURL* curl = curl_easy_init();
  if (!curl) return;
  handle_ = curl;
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kAgent);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connectMs));
  // No byte for the receive time-out ends the request.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>((timeouts.receiveMs + 999) / 1000));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CHttpSession::HeaderThunk);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CHttpSession::BodyThunk);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CHttpSession::ProgressThunk);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText_);
  // Bodies arrive as given, never decoded.
  curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
}

CHttpSession::~CHttpSession() {
  if (handle_) curl_easy_cleanup(Easy(handle_));
}

void CHttpSession::closeConnection() {
  if (handle_) curl_easy_setopt(Easy(handle_), CURLOPT_FRESH_CONNECT, 1L);
}

size_t CHttpSession::HeaderThunk(char* data, size_t size, size_t count, void* raw) {
  auto* self = static_cast<CHttpSession*>(raw);
  size_t length = size * count;
  const char* end = data + length;
  if (length >= 5 && std::strncmp(data, "HTTP/", 5) == 0) {
    // A new answer head (redirects and interim answers come first).
    const char* space = static_cast<const char*>(std::memchr(data, ' ', length));
    self->status_ = space ? std::strtol(space + 1, nullptr, 10) : 0;
    self->contentLength_ = -1;
    self->headDone_ = false;
  } else if (length >= 15 && platform::EqualsNoCase(std::string_view(data, 15), "content-length:")) {
    self->contentLength_ = ParseLength(data + 15, end);
  } else if ((length == 2 && data[0] == '\r') || (length == 1 && data[0] == '\n')) {
    bool interim = self->status_ >= 100 && self->status_ < 200;
    bool redirect = self->status_ >= 300 && self->status_ < 400 && self->status_ != 304;
    if (!interim && !redirect) {
      self->headDone_ = true;
      if (!self->sink_->onHeaders(self->status_, self->contentLength_)) {
        self->aborted_ = true;
        return 0;
      }
    }
  }
  return length;
}

size_t CHttpSession::BodyThunk(char* data, size_t size, size_t count, void* raw) {
  auto* self = static_cast<CHttpSession*>(raw);
  size_t length = size * count;
  if (!self->headDone_) return length;  // body of a redirect
  if (!self->sink_->onBody(reinterpret_cast<const uint8_t*>(data), length)) {
    self->aborted_ = true;
    return 0;
  }
  return length;
}

int CHttpSession::ProgressThunk(void* raw, int64_t, int64_t, int64_t, int64_t) {
  auto* self = static_cast<CHttpSession*>(raw);
  if (!self->sink_->onProgress()) {
    self->aborted_ = true;
    return 1;
  }
  return 0;
}

HttpResult CHttpSession::get(const std::string& url, uint64_t rangeStart, uint64_t rangeLength, bool smallReads,
                             HttpSink& sink) {
  HttpResult result;
  if (!handle_) {
    result.outcome = HttpOutcome::kNoConnection;
    result.message = "no session";
    return result;
  }
  CURL* curl = Easy(handle_);
  sink_ = &sink;
  status_ = 0;
  contentLength_ = -1;
  headDone_ = false;
  aborted_ = false;
  errorText_[0] = '\0';
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  std::string range;
  if (rangeLength > 0) {
    range = std::to_string(rangeStart) + "-" + std::to_string(rangeStart + rangeLength - 1);
    curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
  } else {
    curl_easy_setopt(curl, CURLOPT_RANGE, nullptr);
  }
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, smallReads ? 1024L : 262144L);
  CURLcode code = curl_easy_perform(curl);
  curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 0L);
  sink_ = nullptr;
  result.curlCode = static_cast<int>(code);
  result.message = errorText_[0] ? errorText_ : curl_easy_strerror(code);
  if (code == CURLE_OK) {
    result.outcome = headDone_ ? HttpOutcome::kComplete : HttpOutcome::kNoAnswer;
  } else if (aborted_) {
    result.outcome = HttpOutcome::kAborted;
  } else if (headDone_) {
    result.outcome = HttpOutcome::kBodyCut;
  } else if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
             (code == CURLE_OPERATION_TIMEDOUT && status_ == 0)) {
    result.outcome = HttpOutcome::kNoConnection;
  } else {
    result.outcome = HttpOutcome::kNoAnswer;
  }
  return result;
}

}  // namespace engine
