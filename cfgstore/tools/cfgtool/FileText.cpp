// A file's text as cfgtool reads it beside the store.
#include "FileText.h"

#include <stdlib.h>
#include <string.h>

#include "Holds.h"
#include "TextRules.h"
#include "plexa/text_lines.h"
#include "plexa/whole_file.h"

namespace cfgtool {
namespace {

// Whether a section header ("[name]") has a comment after its "]".
bool HasTrailingComment(const char* p, size_t nLength) {
  // The first "]" ends the name, so a comment character inside the brackets does not count, and a
  // "[" line without "]" has no trailing comment.
  const char* pEnd = static_cast<const char*>(memchr(p, ']', nLength));
  if (pEnd == NULL) return false;
  for (const char* q = pEnd + 1; q < p + nLength; ++q) {
    if (cfs::IsComment(*q)) return true;
  }
  return false;
}

}  // namespace

bool ScanText(const char* pszPath, TextFacts* pFacts) {
  char* pszText = NULL;
  size_t nSize = 0;
  if (plexa::ReadWholeFile(pszPath, cfs::kMaxFileSize, NULL, &pszText, &nSize) !=
      plexa::kWholeFileRead) {
    return false;
  }
  cfs::HeapHold holdText(pszText);
  *pFacts = TextFacts{0, false, 0, 0, false};
  plexa::TextLines lines(pszText, nSize, cfs::kLineBufferSize);
  const char* pPiece = NULL;
  int nLine = 0;
  for (size_t nLength; (nLength = lines.NextPiece(&pPiece)) > 0;) {
    ++nLine;
    if (nLength >= 2 && pPiece[nLength - 2] == '\r' && pPiece[nLength - 1] == '\n') {
      pFacts->bCrLf = true;
    }
    size_t nBlanks = 0;
    while (nBlanks < nLength && cfs::IsBlank(pPiece[nBlanks])) ++nBlanks;
    char c = nBlanks < nLength ? pPiece[nBlanks] : '\0';
    bool bComment =
        cfs::IsComment(c) || (c == '[' && HasTrailingComment(pPiece + nBlanks, nLength - nBlanks));
    // The old count is tested, so only the first comment sets nFirstComment; a comment after a
    // section header counts here too, though that line can still be the first line below.
    if (bComment && pFacts->nComments++ == 0) pFacts->nFirstComment = nLine;
    // As the store's test of the file type: a line that is not a comment
    // and holds more than a line feed.
    if (pFacts->nFirstLine == 0 && !cfs::IsComment(c) && c != '\n') {
      pFacts->nFirstLine = nLine;
      pFacts->bFirstIsCr = c == '\r';
    }
  }
  return true;
}

StreamResult ReadStream(FILE* pFile, size_t nMax, char** ppData, size_t* pnSize) {
  size_t nCapacity = 4096;
  size_t nSize = 0;
  char* pData = static_cast<char*>(malloc(nCapacity + 1));
  while (pData != NULL) {
    if (nSize == nCapacity) {
      // The limit is tested only when the buffer is full, so the read may pass nMax, which is how
      // too long an input shows. With nMax at 1 MiB, a full 1 MiB buffer still grows to 2 MiB:
      // input of exactly 1 MiB then reads 0 bytes and is accepted, one byte more gives
      // kStreamTooLong.
      if (nCapacity > nMax) break;
      nCapacity *= 2;
      char* pBigger = static_cast<char*>(realloc(pData, nCapacity + 1));
      if (pBigger == NULL) {
        // A failed realloc leaves the old block allocated; the null pData then selects
        // kStreamNoMemory.
        free(pData);
        pData = NULL;
        break;
      }
      pData = pBigger;
    }
    size_t nRead = fread(pData + nSize, 1, nCapacity - nSize, pFile);
    nSize += nRead;
    // fread returns 0 at the end and on an error alike; ferror below tells them apart.
    if (nRead == 0) break;
  }
  StreamResult result = pData == NULL   ? kStreamNoMemory
                        : ferror(pFile) ? kStreamFailed
                        : nSize > nMax  ? kStreamTooLong
                                        : kStreamRead;
  if (result != kStreamRead) {
    // *ppData stays untouched on a failure, so a caller that set it to null may still free it.
    free(pData);
    return result;
  }
  // The extra byte in each allocation leaves room for this NUL even when nSize equals nCapacity.
  pData[nSize] = '\0';
  *ppData = pData;
  *pnSize = nSize;
  return kStreamRead;
}

}  // namespace cfgtool
