/*
 * Records the log calls that arrive through the C function plexa_kel_log, so that a test can look
 * at them afterwards. The function turns its arguments into a LogCall, takes source, line and
 * message apart when the format is the envelope, formats the text and appends the entry to one
 * list. That list is shared by the threads of the process and guarded by one mutex; Calls hands
 * out a copy of it and Clear empties it.
 */
#include "plexa/kel_recorder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "kel.h"

namespace plexa::kel {
namespace {

const char kEnvelope[] = "[%s line %d] %s";

std::mutex& Lock() {
  static std::mutex mtx;
  return mtx;
}

std::vector<LogCall>& Store() {
  static std::vector<LogCall> calls;
  return calls;
}

std::string Format(const char* format, va_list args) {
  va_list copy;
  // Measuring uses up a va_list, so it works on a copy and args is still unread for the real
  // write.
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  // One byte more than the length takes the terminating NUL: "abc" measures 3 and is written into
  // 4.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(n));
  return text;
}

}  // namespace

std::vector<LogCall> Calls() {
  std::lock_guard<std::mutex> hold(Lock());
  return Store();
}

void Clear() {
  std::lock_guard<std::mutex> hold(Lock());
  Store().clear();
}

}  // namespace plexa::kel

extern "C" int plexa_kel_log(int nLevel, const char* pszModule, const char* pszFormat, ...) {
  plexa::kel::LogCall call;
  call.level = nLevel;
  call.module = pszModule != nullptr ? pszModule : "";
  call.format = pszFormat != nullptr ? pszFormat : "";
  va_list args;
  va_start(args, pszFormat);
  if (pszFormat != nullptr && strcmp(pszFormat, plexa::kel::kEnvelope) == 0) {
    va_list copy;
    // Read from a copy, because Format below needs args at its first argument.
    va_copy(copy, args);
    const char* source = va_arg(copy, const char*);
    int line = va_arg(copy, int);
    const char* message = va_arg(copy, const char*);
    va_end(copy);
    call.enveloped = true;
    call.source = source != nullptr ? source : "";
    call.line = line;
    call.message = message != nullptr ? message : "";
  }
  if (pszFormat != nullptr) call.text = plexa::kel::Format(pszFormat, args);
  va_end(args);
  std::lock_guard<std::mutex> hold(plexa::kel::Lock());
  plexa::kel::Store().push_back(call);
  return 0;
}
