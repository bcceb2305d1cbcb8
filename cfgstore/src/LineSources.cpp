// The line sources: byte-wise reads of a caller's stream, block reads of
// the loader's own.
#include "LineSources.h"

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
