// What cfgtool reads of a file's text itself, beside the store: the facts
// that explain a refusal (a DOS line end before the first section) or warn
// of what the next save changes (comments the store drops).
#ifndef CFGTOOL_FILE_TEXT_H
#define CFGTOOL_FILE_TEXT_H

#include <stddef.h>
#include <stdio.h>

namespace cfgtool {

// Lines are counted as the store's reader counts them: pieces of at most
// 319 characters.
struct TextFacts {
  int nFirstLine;     // the first line that is neither blank nor a comment (0: none)
  bool bFirstIsCr;    // it holds nothing but blanks and a carriage return
  int nComments;      // comment lines, and comments after a section name
  int nFirstComment;  // the line of the first (0: none)
  bool bCrLf;         // some line ends in CR LF
};

// Reads the regular file pszPath and fills *pFacts; false when it cannot
// be read.
bool ScanText(const char* pszPath, TextFacts* pFacts);

enum StreamResult { kStreamRead, kStreamFailed, kStreamNoMemory, kStreamTooLong };

// Reads pFile to its end, at most nMax bytes, into a new heap block in
// *ppData (a NUL after the *pnSize bytes). Nothing is left allocated on a
// failure.
StreamResult ReadStream(FILE* pFile, size_t nMax, char** ppData, size_t* pnSize);

}  // namespace cfgtool

#endif  // CFGTOOL_FILE_TEXT_H
