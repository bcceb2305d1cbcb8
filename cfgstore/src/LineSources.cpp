// The line sources: byte-wise reads of a caller's stream, block reads of
// the loader's own.
#include "LineSources.h"

#include <stdlib.h>

#include "Sys.h"

namespace cfs {

long ReadLinePiece(FILE* fp, char* pszBuffer, int nSize) {
  long nRead = 0;
  while (nRead < nSize - 1) {
    int c = getc_unlocked(fp);
    if (c == EOF) {
      if (nRead == 0 && ferror(fp)) return -1;
      break;
    }
    pszBuffer[nRead++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  pszBuffer[nRead] = '\0';
  return nRead;
}

BlockLines::BlockLines(FILE* fp, size_t nWanted)
    : m_fp(fp),
      m_pBlock(m_aSmall),
      m_nCapacity(sizeof m_aSmall),
      m_nStart(0),
      m_nEnd(0),
      m_bDone(false),
      m_bError(false),
      m_bHandedBack(false) {
  if (nWanted > sizeof m_aSmall) {
    // A load does not depend on getting it: without it, the small block
    // serves.
    char* pBlock = static_cast<char*>(SysMalloc(nWanted));
    if (pBlock != NULL) {
      m_pBlock = pBlock;
      m_nCapacity = nWanted;
    }
  }
  setvbuf(fp, NULL, _IONBF, 0);
}

BlockLines::~BlockLines() {
  if (m_pBlock != m_aSmall) free(m_pBlock);
}

void BlockLines::Fill() {
  memmove(m_pBlock, m_pBlock + m_nStart, m_nEnd - m_nStart);
  m_nEnd -= m_nStart;
  m_nStart = 0;
  while (m_nEnd < m_nCapacity && !m_bDone) {
    size_t nWant = m_nCapacity - m_nEnd;
    size_t nGot = SysFread(m_pBlock + m_nEnd, 1, nWant, m_fp);
    m_nEnd += nGot;
    if (nGot < nWant) {
      m_bDone = true;
      m_bError = ferror(m_fp) != 0;
    }
  }
}

}  // namespace cfs
