// The INI item reader: one item of one section of a small text file.
#include "ItemReader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plexa/text_lines.h"
#include "plexa/whole_file.h"

namespace ddt {
namespace {

// The line reader's buffer: longer lines come in pieces of kLineSize - 1.
constexpr size_t kLineSize = 1024;

// Whether pszName shows up when the file is probed at every offset with a
// line read of strlen(pszName) bytes: such a read stops after a line feed, so
// a name counts only where it occurs with no line feed before its last byte.
bool NameInText(const char* pText, size_t nTextLen, const char* pszName) {
  size_t nLen = strlen(pszName);
  if (nLen > 0 && memchr(pszName, '\n', nLen - 1) != nullptr) return false;
  if (nLen > nTextLen) return false;
  for (size_t k = 0; k + nLen <= nTextLen; ++k) {
    if (memcmp(pText + k, pszName, nLen) == 0) return true;
  }
  return false;
}

// The line scan: the '=' of the first line of section [Section] that holds
// Item and an '=', inside szLine; null when the file ends first. A line that
// starts with '[' ends the section and goes back to the header search, which
// reads that same line as a possible header.
const char* FindItemEquals(plexa::TextLines& lines, const char* pszHeader, const char* Item,
                           char* szLine) {
  while (lines.Next(szLine) != 0) {
    if (szLine[0] != '[' || pszHeader == nullptr || strstr(szLine, pszHeader) == nullptr) {
      continue;
    }
    for (;;) {
      int c = lines.Peek();
      if (c == -1 || c == '[') break;
      lines.Next(szLine);
      if (strstr(szLine, Item) == nullptr) continue;
      const char* pszEquals = strchr(szLine, '=');
      if (pszEquals != nullptr) return pszEquals;
    }
  }
  return nullptr;
}

}  // namespace

IniFileText::IniFileText(const char* FileName) : m_pText(nullptr), m_nText(0) {
  if (plexa::ReadWholeFile(FileName, plexa::kMaxWholeFile, nullptr, &m_pText, &m_nText) !=
      plexa::kWholeFileRead) {
    m_pText = nullptr;
  }
}

IniFileText::~IniFileText() { free(m_pText); }

// The first line of the section that contains the item text anywhere and an
// '=' wins, even inside a longer key. A later header of the same section
// continues the search. Reaching the end of the file prints nothing: the
// presence checks have already said whatever is missing everywhere.
int IniFileText::GetItem(const char* Section, const char* Item, char* Value, size_t nValueSize,
                         bool bReportMissing) const {
  if (Section == nullptr || Item == nullptr || m_pText == nullptr) return -1;

  // A header longer than a line piece can never match.
  char szHeader[kLineSize];
  bool bHeaderFits =
      snprintf(szHeader, sizeof szHeader, "[%s]", Section) < static_cast<int>(sizeof szHeader);
  const char* pszHeader = bHeaderFits ? szHeader : nullptr;

  const char* pszEquals = nullptr;  // in the item's line once found
  char szLine[kLineSize];
  if (NameInText(m_pText, m_nText, Section) && NameInText(m_pText, m_nText, Item)) {
    plexa::TextLines lines(m_pText, m_nText, kLineSize);
    pszEquals = FindItemEquals(lines, pszHeader, Item, szLine);
  } else if (bReportMissing) {
    printf("Not Found %s or %s\n", Section, Item);
  }
  if (pszEquals == nullptr) return -1;

  const char* pszFrom = pszEquals + 1;
  if (*pszFrom == '\n') return -1;
  size_t nLen = strlen(pszFrom);
  if (nLen + 1 > nValueSize) return -1;
  memcpy(Value, pszFrom, nLen + 1);
  return 0;
}

int GetIniSectionItem(const char* FileName, const char* Section, const char* Item, char* Value,
                      size_t nValueSize, bool bReportMissing) {
  // Nothing is opened for a missing argument.
  if (FileName == nullptr || Section == nullptr || Item == nullptr) return -1;
  IniFileText text(FileName);
  return text.GetItem(Section, Item, Value, nValueSize, bReportMissing);
}

}  // namespace ddt
