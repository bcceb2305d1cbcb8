#include "kel.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plexa/format_text.h"

extern "C" int plexa_kel_log(int nLevel, const char* pszModule, const char* pszFormat, ...) {
  if (pszFormat == NULL) return 0;
  va_list args;
  va_start(args, pszFormat);
  // Rare: long paths in a message outgrow the buffer.
  plexa::FormattedText<1024> line(malloc, pszFormat, args);
  va_end(args);
  const char* pszText = line.Text();
  if (pszText == NULL) return 0;
  size_t nTextLen = strlen(pszText);
  bool bHasLineFeed = nTextLen > 0 && pszText[nTextLen - 1] == '\n';
  // One fprintf per line, so lines of concurrent callers do not interleave.
  fprintf(stderr, "%s %d: %s%s", pszModule != NULL ? pszModule : "-", nLevel, pszText,
          bHasLineFeed ? "" : "\n");
  return line.Length();
}
