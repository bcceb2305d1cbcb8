// The reader: the section header and key line tests, and reading one
// section from a line source.
#ifndef CFS_READER_H
#define CFS_READER_H

#include <stddef.h>

#include "CConfig.h"

namespace cfs {

// A key line split in place, with the lengths the reader needs for its
// copies.
struct KeyLine {
  char* pszKey;
  size_t nKeyLength;
  char* pszValue;
  size_t nValueLength;
};

// Answers of the key line test besides 0 (a key line) and a result code.
enum KeyLineKind {
  kKeyLineNone = -1,   // blank or comment line
  kKeyLineHeader = 1,  // a section header: the section ends here
};

// The section line test of GetIniSectionName (pszLine not null), with the
// same answers and messages.
int ParseSectionLine(int nLineNo, char* pszLine, char** ppszSectionName);

// The key line test of GetIniKey (pszLine not null), with the same answers
// and messages.
int ParseKeyLine(int nLineNo, char* pszLine, KeyLine* pLine);

// Reads one section into pSection from Lines, StreamLines or BlockLines
// (LineSources.h), with the answers of ReadIniSection.
template <typename Lines>
int ReadSectionFrom(CConfig& cfg, Lines& lines, CConfig::tagSection* pSection);

}  // namespace cfs

#endif  // CFS_READER_H
