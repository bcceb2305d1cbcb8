// Where the reader takes its lines from: a stream the caller owns, read a
// byte at a time, or a file the store opened itself, read in blocks. Both
// hand out pieces of at most kLineBufferSize - 1 bytes, each ending after a
// line feed, and can hand the last piece back (a section header that
// belongs to the next section).
#ifndef CFS_LINE_SOURCES_H
#define CFS_LINE_SOURCES_H

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "Sys.h"
#include "TextRules.h"

namespace cfs {

// Reads one line piece: at most nSize - 1 bytes, ending after a line feed.
// Answers the number of bytes taken from the stream (NUL bytes included, so
// a header can be handed back exactly), 0 at the end of the file, -1 on a
// read error.
long ReadLinePiece(FILE* fp, char* pszBuffer, int nSize);

// Lines of a stream the caller owns: a header is handed back by seeking, so
// the stream stands at it when ReadIniSection returns.
struct StreamLines {
  FILE* fp;
  long Next(char* pszLine) { return ReadLinePiece(fp, pszLine, kLineBufferSize); }
  void HandBack(const char* /*pszLine*/, long nRead) { fseek(fp, -nRead, SEEK_CUR); }
};

// Lines of a stream the store opened itself, read in blocks: a line costs a
// memchr instead of a stdio call per byte, and a header is handed back by
// stepping back in the block instead of seeking the stream (a system call,
// once per section). The stream is made unbuffered, so the block is its only
// buffer; a block of nWanted bytes (the file's size, bounded) is taken from
// the heap, a small one lives here.
class BlockLines {
 public:
  BlockLines(FILE* fp, size_t nWanted)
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
  ~BlockLines() {
    if (m_pBlock != m_aSmall) free(m_pBlock);
  }
  BlockLines(const BlockLines&) = delete;
  BlockLines& operator=(const BlockLines&) = delete;

  // As ReadLinePiece: the next piece of at most kLineBufferSize - 1 bytes,
  // ending after a line feed; its length, 0 at the end of the file, -1 on a
  // read error with nothing left to hand out.
  long Next(char* pszLine) {
    m_bHandedBack = false;
    if (m_nEnd - m_nStart < kMaxPiece && !m_bDone) Fill();
    size_t nAvailable = m_nEnd - m_nStart;
    if (nAvailable == 0) return m_bError ? -1 : 0;
    const char* pStart = m_pBlock + m_nStart;
    size_t nMax = nAvailable < kMaxPiece ? nAvailable : kMaxPiece;
    const char* pLineFeed = static_cast<const char*>(memchr(pStart, '\n', nMax));
    size_t nLength = pLineFeed != NULL ? static_cast<size_t>(pLineFeed - pStart) + 1 : nMax;
    memcpy(pszLine, pStart, nLength);
    pszLine[nLength] = '\0';
    m_nStart += nLength;
    return static_cast<long>(nLength);
  }
  // The piece just read is read again by the next Next().
  void HandBack(const char* /*pszLine*/, long nRead) {
    m_nStart -= static_cast<size_t>(nRead);
    m_bHandedBack = true;
  }
  // Whether the last section ended at a header (handed back) rather than at
  // the end of the file.
  bool HandedBack() const { return m_bHandedBack; }

 private:
  static constexpr size_t kMaxPiece = kLineBufferSize - 1;

  // Moves what is left to the front and reads until the block is full or the
  // file ends; a short read means the end of the file or a read error.
  void Fill();

  FILE* m_fp;
  char* m_pBlock;
  size_t m_nCapacity;
  size_t m_nStart;  // next unread byte
  size_t m_nEnd;    // end of the bytes read
  bool m_bDone;     // end of file or read error reached
  bool m_bError;
  bool m_bHandedBack;
  char m_aSmall[2 * kLineBufferSize];
};

}  // namespace cfs

#endif  // CFS_LINE_SOURCES_H
