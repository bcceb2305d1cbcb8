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
#include "plexa/text_lines.h"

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

// Lines of a file the store opened itself (without blocking, and checked to
// be a regular file that claims at most kMaxFileSize bytes), read in blocks
// and cut by plexa_textfile's line cutter: a line costs a memchr instead of
// a stdio call per byte, and a header is handed back by stepping back in
// the block instead of seeking the file (a system call, once per section).
// A block of nWanted bytes (the loader's: the whole file) is taken from the
// heap, a small one lives here. Reading ends where the file ends or has
// given what it claimed; a file that grows past kMaxFileSize while it is
// read is a read error.
class BlockLines {
 public:
  BlockLines(int fd, size_t nWanted, size_t nClaimed)
      : m_fd(fd),
        m_pBlock(m_aSmall),
        m_nCapacity(sizeof m_aSmall),
        m_nEnd(0),
        m_nBase(0),
        m_lines(NULL, 0, kLineBufferSize),
        m_nClaimed(nClaimed),
        m_nTotal(0),
        m_bDone(false),
        m_bError(false),
        m_bBlocking(false) {
    if (nWanted > sizeof m_aSmall) {
      // A load does not depend on getting it: without it, the small block
      // serves.
      char* pBlock = static_cast<char*>(SysMalloc(nWanted));
      if (pBlock != NULL) {
        m_pBlock = pBlock;
        m_nCapacity = nWanted;
      }
    }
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
    if (__builtin_expect(m_lines.Left() < kLineBufferSize - 1 && !m_bDone, 0)) Fill();
    size_t nLength = m_lines.Next(pszLine);
    if (nLength == 0) return m_bError ? -1 : 0;
    return static_cast<long>(nLength);
  }
  // The piece just read is read again by the next Next().
  void HandBack(const char* /*pszLine*/, long nRead) {
    m_lines.HandBack(static_cast<size_t>(nRead));
  }
  // Whether the last section ended at a header (handed back) rather than at
  // the end of the file: only a header handed back is left to read then.
  bool HandedBack() const { return m_lines.Left() != 0; }
  // Back to the first line of the file: within the block while it still
  // holds the file from its first byte (a block that holds the whole
  // file), else by seeking the file and reading it again.
  void Rewind();

 private:
  // Moves what is left to the front and reads until the block is full, the
  // file ends or has given what it claimed, or a read fails.
  void Fill();

  int m_fd;
  char* m_pBlock;
  size_t m_nCapacity;
  size_t m_nEnd;             // end of the bytes read
  size_t m_nBase;            // offset in the file of the block's first byte
  plexa::TextLines m_lines;  // over the bytes read
  size_t m_nClaimed;         // the file's size when it was opened
  size_t m_nTotal;           // bytes read from the file
  bool m_bDone;              // end of file or read error reached
  bool m_bError;
  bool m_bBlocking;  // O_NONBLOCK cleared (plexa::ReadSome)
  char m_aSmall[2 * kLineBufferSize];
};

}  // namespace cfs

#endif  // CFS_LINE_SOURCES_H
