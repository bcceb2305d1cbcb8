// The line sources: byte-wise reads of a caller's stream, block reads of
// the loader's own file.
#include "LineSources.h"

#include <unistd.h>

#include "Sys.h"
#include "plexa/whole_file.h"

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
  size_t nStart = m_lines.Offset();
  memmove(m_pBlock, m_pBlock + nStart, m_nEnd - nStart);
  m_nEnd -= nStart;
  m_nBase += nStart;
  while (m_nEnd < m_nCapacity && !m_bDone) {
    ssize_t nRead = plexa::ReadSome(m_fd, m_pBlock + m_nEnd, m_nCapacity - m_nEnd,
                                    &g_tWholeFileCalls, &m_bBlocking);
    if (nRead <= 0) {
      m_bDone = true;
      m_bError = nRead < 0;
      break;
    }
    m_nEnd += static_cast<size_t>(nRead);
    m_nTotal += static_cast<size_t>(nRead);
    if (m_nTotal > kMaxFileSize) {
      m_bDone = true;
      m_bError = true;
      m_nEnd = 0;  // nothing of it is handed out
    } else if (m_nClaimed > 0 && m_nTotal >= m_nClaimed && m_nEnd < m_nCapacity) {
      // A regular file reads short only at its end: once it has given what
      // it claimed, that is the end, without one more read to see it.
      m_bDone = true;
    }
  }
  m_lines = plexa::TextLines(m_pBlock, m_nEnd, kLineBufferSize);
}

void BlockLines::Rewind() {
  if (m_nBase != 0) {
    // Only where the block is smaller than the file: its allocation
    // failed, or the file has grown.
    m_nBase = 0;
    m_nEnd = 0;
    m_nTotal = 0;
    m_bDone = false;
    m_bError = false;
    if (lseek(m_fd, 0, SEEK_SET) != 0) m_bDone = m_bError = true;
  }
  m_lines = plexa::TextLines(m_pBlock, m_nEnd, kLineBufferSize);
}

}  // namespace cfs
