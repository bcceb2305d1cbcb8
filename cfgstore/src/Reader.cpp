// The reader: section headers, key lines, and one section at a time from
// either line source.
#include "Reader.h"

#include <stdlib.h>

#include "Document.h"
#include "LineSources.h"
#include "Log.h"
#include "Text.h"
#include "TextRules.h"

namespace cfs {

int ParseKeyLine(int nLineNo, char* pszLine, KeyLine* pLine) {
  char* pszKey = SkipBlanks(pszLine);
  if (IsComment(*pszKey)) return -1;
  if (*pszKey == '[') return 1;
  if (IsLineEnd(*pszKey)) return -1;
  if (*pszKey == '=') {
    Log(2138, "Invalid File Format, KeyName Is NULL, Error Line = %d\n", nLineNo);
    return 9005;
  }
  char* pEquals = pszKey;
  while ((ClassOf(*pEquals) & (kClassEquals | kClassComment | kClassLineEnd)) == 0) ++pEquals;
  if (*pEquals != '=') {
    Log(2150, "Invalid File Format, No \"=\" operator Follow KeyName, Error Line = %d\n", nLineNo);
    return 9005;
  }
  *pEquals = '\0';
  // The key's first character is not blank, so this stops inside the key,
  // and the key holds no NUL before the "=".
  char* pKeyEnd = pEquals;
  while (IsBlank(pKeyEnd[-1])) *--pKeyEnd = '\0';
  size_t nKeyLength = static_cast<size_t>(pKeyEnd - pszKey);
  if (nKeyLength > kMaxNameLength) {
    Log(2167, "Invalid File Format, KeyName Lenth > %d, Error Line = %d\n",
        static_cast<int>(kMaxNameLength), nLineNo);
    return 9005;
  }
  char* pszValue = pEquals + 1;
  char* pEnd = pszValue;
  while ((ClassOf(*pEnd) & kClassLineEnd) == 0) ++pEnd;
  *pEnd = '\0';
  size_t nValueLength = static_cast<size_t>(pEnd - pszValue);
  if (nValueLength > kMaxValueLength) {
    Log(2182, "Invalid File Format, KeyValue Lenth > %d, Error Line = %d\n",
        static_cast<int>(kMaxValueLength), nLineNo);
    return 9005;
  }
  *pLine = KeyLine{pszKey, nKeyLength, pszValue, nValueLength};
  return 0;
}

template <typename Lines>
int ReadSectionFrom(CConfig& cfg, Lines& lines, tagSection* pSection) {
  char szLine[kLineBufferSize];
  for (;;) {
    long nRead = lines.Next(szLine);
    if (nRead == 0) return 0;
    if (nRead < 0) {
      Log(1930, "ERR: IO Fault\n");
      return 10;
    }
    ++cfg.m_nLineNo;
    if (pSection->m_strName == NULL) {
      int nResult = cfg.GetIniSectionName(&pSection->m_strName, szLine);
      if (nResult != 0) return nResult;
      continue;
    }
    KeyLine line;
    int nResult = ParseKeyLine(cfg.m_nLineNo, szLine, &line);
    if (nResult == -1) continue;
    if (nResult == 1) {
      // The next section starts here: hand its header back, unchanged.
      --cfg.m_nLineNo;
      lines.HandBack(szLine, nRead);
      return 0;
    }
    if (nResult != 0) return nResult;
    char* pszKeyCopy = DupTextN(line.pszKey, line.nKeyLength);
    if (pszKeyCopy == NULL) {
      Log(1977, "Add Key Failed, Can not Allocate Memory\n");
      return 12;
    }
    char* pszValueCopy = DupTextN(line.pszValue, line.nValueLength);
    if (pszValueCopy == NULL) {
      free(pszKeyCopy);
      Log(1985, "Add Key Failed, Can not Allocate Memory\n");
      return 12;
    }
    if (!AppendKey(*pSection, pszKeyCopy, pszValueCopy)) {
      free(pszKeyCopy);
      free(pszValueCopy);
      Log(1995, "Add Key Failed, Can not Allocate Memory\n");
      return 12;
    }
  }
}

template int ReadSectionFrom<StreamLines>(CConfig&, StreamLines&, tagSection*);
template int ReadSectionFrom<BlockLines>(CConfig&, BlockLines&, tagSection*);

}  // namespace cfs

int CConfig::GetIniSectionName(char** ppszSectionName, char* pszLine) {
  if (pszLine == NULL) return 0;
  char* p = cfs::SkipBlanks(pszLine);
  if (cfs::IsComment(*p)) return 0;
  if (*p != '[') {
    if (cfs::IsLineEnd(*p)) return 0;
    cfs::Log(2044, "Invalid File Format, \"[\" Not Found In Section Line, Error Line = %d\n",
             m_nLineNo);
    return 9005;
  }
  char* pszName = cfs::SkipBlanks(p + 1);
  char* pEnd = pszName;
  while (*pEnd != '\0' && *pEnd != '\n' && *pEnd != ']' && !cfs::IsComment(*pEnd)) ++pEnd;
  if (*pEnd != ']') {
    cfs::Log(2057, "Invalid File Format, No \"]\" Follow SectionName, Error Line = %d\n",
             m_nLineNo);
    return 9005;
  }
  for (const char* q = pEnd + 1; *q != '\0' && !cfs::IsComment(*q); ++q) {
    if (*q != '\t' && *q != '\n' && *q != '\r' && *q != ' ') {
      cfs::Log(2068, "Invalid File Format, Invalid Character 0x%x Follow \"]\", Error Line = %d\n",
               static_cast<unsigned int>(static_cast<unsigned char>(*q)), m_nLineNo);
      return 9005;
    }
  }
  size_t nLength = static_cast<size_t>(pEnd - pszName);
  if (nLength == 0 || nLength > cfs::kMaxNameLength) {
    cfs::Log(2087, "Invalid File Format, SectionName Length > %d or = 0, Error Line = %d\n",
             static_cast<int>(cfs::kMaxNameLength), m_nLineNo);
    return 9005;
  }
  pEnd[0] = '\0';
  pEnd[1] = '\0';
  char* pszCopy = cfs::DupText(pszName);
  if (ppszSectionName != NULL)
    *ppszSectionName = pszCopy;
  else
    free(pszCopy);
  return pszCopy != NULL ? 0 : 12;
}

int CConfig::GetIniKey(char* pszLine, char** ppszKey, char** ppszValue) {
  if (pszLine == NULL) return -1;
  cfs::KeyLine line;
  int nResult = cfs::ParseKeyLine(m_nLineNo, pszLine, &line);
  if (nResult != 0) return nResult;
  if (ppszKey != NULL) *ppszKey = line.pszKey;
  if (ppszValue != NULL) *ppszValue = line.pszValue;
  return 0;
}

int CConfig::ReadIniSection(FILE* fp, tagSection* pSection) {
  if (fp == NULL || pSection == NULL) return 1;
  cfs::StreamLines lines = {fp};
  return cfs::ReadSectionFrom(*this, lines, pSection);
}
