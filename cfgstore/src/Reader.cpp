// The reader: section headers, key lines, and one section at a time from
// either line source.
#include "Reader.h"

#include <stdlib.h>

#include "Document.h"
#include "LineSources.h"
#include "Log.h"
#include "ResultCodes.h"
#include "Text.h"
#include "TextRules.h"

namespace cfs {

// Splits the line in place: the key and value in *pLine point into pszLine, so they last only as
// long as that buffer. *pLine is filled only when the answer is 0. For "name = v" the key is
// "name" (4) and the value " v" (2), its blank kept.
int ParseKeyLine(int nLineNo, char* pszLine, KeyLine* pLine) {
  char* pszKey = SkipBlanks(pszLine);
  if (IsComment(*pszKey)) return kKeyLineNone;
  // Answered before anything is written to the line, because ReadSectionFrom hands this same text
  // back to its source.
  if (*pszKey == '[') return kKeyLineHeader;
  if (IsLineEnd(*pszKey)) return kKeyLineNone;
  if (*pszKey == '=') {
    Log(kLogKeyNameEmpty, "Invalid File Format, KeyName Is NULL, Error Line = %d\n", nLineNo);
    return kResultBadFormat;
  }
  // A comment mark met before the "=" stops the search too, so such a line is a format error;
  // after the "=" it is part of the value.
  char* pEquals = pszKey;
  while ((ClassOf(*pEquals) & (kClassEquals | kClassComment | kClassLineEnd)) == 0) ++pEquals;
  if (*pEquals != '=') {
    Log(kLogNoEquals, "Invalid File Format, No \"=\" operator Follow KeyName, Error Line = %d\n",
        nLineNo);
    return kResultBadFormat;
  }
  *pEquals = '\0';
  // The key's first character is not blank, so this stops inside the key,
  // and the key holds no NUL before the "=".
  char* pKeyEnd = pEquals;
  while (IsBlank(pKeyEnd[-1])) *--pKeyEnd = '\0';
  // Measured after the trim, so blanks before the "=" do not count towards the limit.
  size_t nKeyLength = static_cast<size_t>(pKeyEnd - pszKey);
  if (nKeyLength > kMaxNameLength) {
    Log(kLogKeyNameLength, "Invalid File Format, KeyName Lenth > %d, Error Line = %d\n",
        static_cast<int>(kMaxNameLength), nLineNo);
    return kResultBadFormat;
  }
  // An empty value is accepted, with length 0.
  char* pszValue = pEquals + 1;
  char* pEnd = pszValue;
  while ((ClassOf(*pEnd) & kClassLineEnd) == 0) ++pEnd;
  *pEnd = '\0';
  size_t nValueLength = static_cast<size_t>(pEnd - pszValue);
  if (nValueLength > kMaxValueLength) {
    Log(kLogValueLength, "Invalid File Format, KeyValue Lenth > %d, Error Line = %d\n",
        static_cast<int>(kMaxValueLength), nLineNo);
    return kResultBadFormat;
  }
  *pLine = KeyLine{pszKey, nKeyLength, pszValue, nValueLength};
  return 0;
}

// Answers 0 both for a header and for a blank or comment line. Only a header sets
// *ppszSectionName, to a heap copy the caller must free, so a caller tells the two apart by
// setting it to NULL first.
int ParseSectionLine(int nLineNo, char* pszLine, char** ppszSectionName) {
  char* p = SkipBlanks(pszLine);
  if (IsComment(*p)) return 0;
  if (*p != '[') {
    if (IsLineEnd(*p)) return 0;
    Log(kLogNoOpenBracket,
        "Invalid File Format, \"[\" Not Found In Section Line, Error Line = %d\n", nLineNo);
    return kResultBadFormat;
  }
  // Only blanks before the name are dropped: "[ net ]" gives "net " with 4 characters.
  char* pszName = SkipBlanks(p + 1);
  char* pEnd = pszName;
  while (*pEnd != '\0' && *pEnd != '\n' && *pEnd != ']' && !IsComment(*pEnd)) ++pEnd;
  if (*pEnd != ']') {
    Log(kLogNoCloseBracket, "Invalid File Format, No \"]\" Follow SectionName, Error Line = %d\n",
        nLineNo);
    return kResultBadFormat;
  }
  for (const char* q = pEnd + 1; *q != '\0' && !IsComment(*q); ++q) {
    if (*q != '\t' && *q != '\n' && *q != '\r' && *q != ' ') {
      Log(kLogCharAfterBracket,
          "Invalid File Format, Invalid Character 0x%x Follow \"]\", Error Line = %d\n",
          static_cast<unsigned int>(static_cast<unsigned char>(*q)), nLineNo);
      return kResultBadFormat;
    }
  }
  size_t nLength = static_cast<size_t>(pEnd - pszName);
  if (nLength == 0 || nLength > kMaxNameLength) {
    Log(kLogSectionNameLength,
        "Invalid File Format, SectionName Length > %d or = 0, Error Line = %d\n",
        static_cast<int>(kMaxNameLength), nLineNo);
    return kResultBadFormat;
  }
  // Both writes stay in the line, since at least the terminating NUL follows the "]".
  pEnd[0] = '\0';
  pEnd[1] = '\0';
  char* pszCopy = DupText(pszName);
  if (ppszSectionName != NULL)
    *ppszSectionName = pszCopy;
  else
    free(pszCopy);
  return pszCopy != NULL ? 0 : kResultNoMemory;
}

// While m_strName is NULL the lines are tested as headers; once it is set, as keys, until the next
// header or the end of input. The end answers 0 even if no header was found, which leaves
// m_strName NULL. After an error, the name and keys already read stay in pSection.
template <typename Lines>
int ReadSectionFrom(CConfig& cfg, Lines& lines, tagSection* pSection) {
  char szLine[kLineBufferSize];
  for (;;) {
    long nRead = lines.Next(szLine);
    if (nRead == 0) return 0;
    if (nRead < 0) {
      Log(kLogReadFault, "ERR: IO Fault\n");
      return kResultReadError;
    }
    ++cfg.m_nLineNo;
    if (pSection->m_strName == NULL) {
      int nResult = ParseSectionLine(cfg.m_nLineNo, szLine, &pSection->m_strName);
      if (nResult != 0) return nResult;
      continue;
    }
    KeyLine line;
    int nResult = ParseKeyLine(cfg.m_nLineNo, szLine, &line);
    if (nResult == kKeyLineNone) continue;
    if (nResult == kKeyLineHeader) {
      // The next section starts here: hand its header back, unchanged.
      --cfg.m_nLineNo;
      lines.HandBack(szLine, nRead);
      return 0;
    }
    if (nResult != 0) return nResult;
    // Copied because the next pass overwrites szLine.
    char* pszKeyCopy = DupTextN(line.pszKey, line.nKeyLength);
    if (pszKeyCopy == NULL) {
      Log(kLogKeyNameNoMemory, "Add Key Failed, Can not Allocate Memory\n");
      return kResultNoMemory;
    }
    char* pszValueCopy = DupTextN(line.pszValue, line.nValueLength);
    if (pszValueCopy == NULL) {
      free(pszKeyCopy);
      Log(kLogKeyValueNoMemory, "Add Key Failed, Can not Allocate Memory\n");
      return kResultNoMemory;
    }
    // The section owns both copies once this succeeds; until then they are freed here.
    if (!AppendKey(*pSection, pszKeyCopy, pszValueCopy)) {
      free(pszKeyCopy);
      free(pszValueCopy);
      Log(kLogKeySlotNoMemory, "Add Key Failed, Can not Allocate Memory\n");
      return kResultNoMemory;
    }
  }
}

// The template's body is visible only in this file, so a new line source needs its own
// instantiation here.
template int ReadSectionFrom<StreamLines>(CConfig&, StreamLines&, tagSection*);
template int ReadSectionFrom<BlockLines>(CConfig&, BlockLines&, tagSection*);

}  // namespace cfs

int CConfig::GetIniSectionName(char** ppszSectionName, char* pszLine) {
  if (pszLine == NULL) return 0;
  return cfs::ParseSectionLine(m_nLineNo, pszLine, ppszSectionName);
}

// Unlike the name from GetIniSectionName, the key and value are not copies: they point into
// pszLine, which is modified, and must not be freed. A header line answers 1 and leaves both
// outputs untouched.
int CConfig::GetIniKey(char* pszLine, char** ppszKey, char** ppszValue) {
  if (pszLine == NULL) return cfs::kKeyLineNone;
  cfs::KeyLine line;
  int nResult = cfs::ParseKeyLine(m_nLineNo, pszLine, &line);
  if (nResult != 0) return nResult;
  if (ppszKey != NULL) *ppszKey = line.pszKey;
  if (ppszValue != NULL) *ppszValue = line.pszValue;
  return 0;
}

int CConfig::ReadIniSection(FILE* fp, tagSection* pSection) {
  if (fp == NULL || pSection == NULL) return cfs::kResultMissingArgument;
  cfs::StreamLines lines = {fp};
  return cfs::ReadSectionFrom(*this, lines, pSection);
}
