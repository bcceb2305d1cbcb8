// The store's log lines, through the plexa_kel_log of the loading process.
#include "Log.h"

#include <stdarg.h>

#include "Sys.h"
#include "plexa/format_text.h"

// Resolved from the process that loads the library (libKEL or the program).
extern "C" int plexa_kel_log(int nLevel, const char* pszModule, const char* pszFormat, ...);

namespace cfs {

void Log(LogLine nLine, const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  // Only messages that quote a long path outgrow the buffer.
  plexa::FormattedText<512> message(SysMalloc, pszFormat, args);
  va_end(args);
  if (message.Text() == NULL) return;
  plexa_kel_log(2, "CFS", "[%s line %d] %s", "CConfig", static_cast<int>(nLine), message.Text());
}

}  // namespace cfs
