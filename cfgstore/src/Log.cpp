// The store's log lines, through the plexa_kel_log of the loading process.
#include "Log.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "Sys.h"

// Resolved from the process that loads the library (libKEL or the program).
extern "C" int plexa_kel_log(int nLevel, const char* pszModule, const char* pszFormat, ...);

namespace cfs {

void Log(LogLine nLine, const char* pszFormat, ...) {
  char szMessage[512];
  va_list args;
  va_start(args, pszFormat);
  int nLen = vsnprintf(szMessage, sizeof szMessage, pszFormat, args);
  va_end(args);
  if (nLen < 0) return;
  char* pszMessage = szMessage;
  if (static_cast<size_t>(nLen) >= sizeof szMessage) {
    // Only messages that quote a long path get here.
    char* pszLong = static_cast<char*>(SysMalloc(static_cast<size_t>(nLen) + 1));
    if (pszLong != NULL) {
      va_start(args, pszFormat);
      vsnprintf(pszLong, static_cast<size_t>(nLen) + 1, pszFormat, args);
      va_end(args);
      pszMessage = pszLong;
    }
  }
  plexa_kel_log(2, "CFS", "[%s line %d] %s", "CConfig", static_cast<int>(nLine), pszMessage);
  if (pszMessage != szMessage) free(pszMessage);
}

}  // namespace cfs
