#include "kel.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

extern "C" int plexa_kel_log(int nLevel, const char* pszModule, const char* pszFormat, ...) {
  if (pszFormat == NULL) return 0;
  char szLine[1024];
  va_list args;
  va_start(args, pszFormat);
  int nLen = vsnprintf(szLine, sizeof szLine, pszFormat, args);
  va_end(args);
  if (nLen < 0) return 0;
  const char* pszText = szLine;
  char* pszLong = NULL;
  if (static_cast<size_t>(nLen) >= sizeof szLine) {
    // Rare: long paths in a message. Format again into a block that fits.
    pszLong = static_cast<char*>(malloc(static_cast<size_t>(nLen) + 1));
    if (pszLong != NULL) {
      va_start(args, pszFormat);
      vsnprintf(pszLong, static_cast<size_t>(nLen) + 1, pszFormat, args);
      va_end(args);
      pszText = pszLong;
    }
  }
  size_t nTextLen = strlen(pszText);
  bool bHasLineFeed = nTextLen > 0 && pszText[nTextLen - 1] == '\n';
  // One fprintf per line, so lines of concurrent callers do not interleave.
  fprintf(stderr, "%s %d: %s%s", pszModule != NULL ? pszModule : "-", nLevel, pszText,
          bHasLineFeed ? "" : "\n");
  free(pszLong);
  return nLen;
}
