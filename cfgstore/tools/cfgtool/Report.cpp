// cfgtool's reports on standard error: its own one-line errors, and the
// store's log lines, which it prints only when asked (-v).
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Cfgtool.h"
#include "ResultCodes.h"
#include "kel.h"
#include "plexa/format_text.h"

namespace cfgtool {

bool g_bVerbose = false;
bool g_bQuiet = false;
unsigned int g_nWaitMs = 10000;

namespace {

StoreLine g_lastStoreLine = {0, ""};

// A report's or a log line's text: a long one (a path) goes to the heap.
typedef plexa::FormattedText<512> Formatted;

// The formatted text, or the format itself after a formatting error.
const char* TextOrFormat(const Formatted& text, const char* pszFormat) {
  return text.Text() != NULL ? text.Text() : pszFormat;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// "cfgtool: " pszText "\n" in one write, control bytes shown as \xHH.
void WriteLine(const char* pszText) {
  static const char kPrefix[] = "cfgtool: ";
  size_t nLength = strlen(pszText);
  char* pszLine = static_cast<char*>(malloc(sizeof kPrefix + 4 * nLength + 1));
  if (pszLine == NULL) {
    fprintf(stderr, "%s%s\n", kPrefix, pszText);
    return;
  }
  char* p = stpcpy(pszLine, kPrefix);
  for (const char* q = pszText; *q != '\0'; ++q) {
    unsigned char c = static_cast<unsigned char>(*q);
    if (IsControl(c)) {
      p += sprintf(p, "\\x%02x", c);
    } else {
      *p++ = static_cast<char>(c);
    }
  }
  *p++ = '\n';
  fwrite(pszLine, 1, static_cast<size_t>(p - pszLine), stderr);
  free(pszLine);
}

}  // namespace

void Say(const char* pszFormat, ...) {
  if (g_bQuiet) return;
  va_list args;
  va_start(args, pszFormat);
  Formatted text(malloc, pszFormat, args);
  va_end(args);
  WriteLine(TextOrFormat(text, pszFormat));
}

void SayAbout(const Where& where, const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  Formatted text(malloc, pszFormat, args);
  va_end(args);
  const char* pszWhat = TextOrFormat(text, pszFormat);
  if (where.nLine > 0) {
    Say("%s: batch line %d: %s; nothing changed", where.pszPath, where.nLine, pszWhat);
  } else {
    Say("%s: %s", where.pszPath, pszWhat);
  }
}

const char* CodeText(int nCode) {
  const char* pszText = cfs::ResultText(nCode);
  return pszText != NULL ? pszText : "unexpected result";
}

int StoreError(const char* pszPath, const char* pszWhat, int nCode) {
  Say("%s: %s%s%s (%d)", pszPath, pszWhat, *pszWhat ? ": " : "", CodeText(nCode), nCode);
  return kExitRefused;
}

int UsageError(const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  Formatted text(malloc, pszFormat, args);
  va_end(args);
  Say("%s (see cfgtool --help)", TextOrFormat(text, pszFormat));
  return kExitUsage;
}

void ForgetStoreLine() { g_lastStoreLine = StoreLine{0, ""}; }

const StoreLine& LastStoreLine() { return g_lastStoreLine; }

// Keeps "[CConfig line N] TEXT" as N and TEXT (its line feed dropped).
// (No sscanf: the ARM glibc build would bind a newer symbol for it.)
void KeepStoreLine(const char* pszLine) {
  static const char kPrefix[] = "[CConfig line ";
  if (strncmp(pszLine, kPrefix, sizeof kPrefix - 1) != 0) return;
  char* pszEnd = NULL;
  long nNumber = strtol(pszLine + sizeof kPrefix - 1, &pszEnd, 10);
  if (strncmp(pszEnd, "] ", 2) != 0 || nNumber <= 0 || nNumber > 99999) return;
  g_lastStoreLine.nNumber = static_cast<int>(nNumber);
  snprintf(g_lastStoreLine.szText, sizeof g_lastStoreLine.szText, "%s", pszEnd + 2);
  size_t nLength = strlen(g_lastStoreLine.szText);
  if (nLength > 0 && g_lastStoreLine.szText[nLength - 1] == '\n') {
    g_lastStoreLine.szText[nLength - 1] = '\0';
  }
}

}  // namespace cfgtool

// libCFS takes its log function from the program. cfgtool keeps the last
// line, whose number tells why a load failed, for its own one-line errors;
// it prints the store's lines too only with -v, as libKEL prints them.
extern "C" int plexa_kel_log(int nLevel, const char* pszModule, const char* pszFormat, ...) {
  if (pszFormat == NULL) return 0;
  va_list args;
  va_start(args, pszFormat);
  cfgtool::Formatted text(malloc, pszFormat, args);
  va_end(args);
  const char* pszText = text.Text();
  if (pszText == NULL) return 0;
  cfgtool::KeepStoreLine(pszText);
  if (!cfgtool::g_bVerbose || cfgtool::g_bQuiet) return 0;
  size_t nLength = strlen(pszText);
  bool bHasLineFeed = nLength > 0 && pszText[nLength - 1] == '\n';
  fprintf(stderr, "%s %d: %s%s", pszModule != NULL ? pszModule : "-", nLevel, pszText,
          bHasLineFeed ? "" : "\n");
  return static_cast<int>(nLength);
}
