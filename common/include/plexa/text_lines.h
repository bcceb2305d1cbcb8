// The lines of a text held in memory, cut exactly as fgets with a buffer of
// nLineSize bytes would read them from a file with that content: a piece
// ends after a line feed, after nLineSize - 1 bytes, or at the end of the
// text, and NUL bytes count as ordinary bytes. A longer line thus comes in
// several pieces, each read as a line of its own, as the readers of the
// device's files have always done.
//
// Internal to the project (static library plexa_textfile). The cutter only
// points into the text; the text must outlive it.
#ifndef PLEXA_TEXT_LINES_H
#define PLEXA_TEXT_LINES_H

#include <stddef.h>
#include <string.h>

namespace plexa {

class TextLines {
 public:
  // nLineSize: the buffer size of the fgets being mirrored, 2 or more.
  TextLines(const char* pText, size_t nText, size_t nLineSize);

  // The next piece, not copied: its first byte in *ppPiece and its length;
  // 0 at the end of the text (*ppPiece is then not written). Inline, as
  // Next: the readers take every line of a file through them.
  size_t NextPiece(const char** ppPiece) {
    size_t nLeft = m_nText - m_nPos;
    if (nLeft == 0) return 0;
    const char* pStart = m_pText + m_nPos;
    size_t nMax = nLeft < m_nMaxPiece ? nLeft : m_nMaxPiece;
    const void* pLineFeed = memchr(pStart, '\n', nMax);
    size_t nLength = pLineFeed != nullptr
                         ? static_cast<size_t>(static_cast<const char*>(pLineFeed) - pStart) + 1
                         : nMax;
    m_nPos += nLength;
    *ppPiece = pStart;
    return nLength;
  }

  // The next piece copied into pszLine, which holds nLineSize bytes, with a
  // NUL behind it: its length, 0 at the end (pszLine is then not written).
  size_t Next(char* pszLine) {
    const char* pPiece = nullptr;
    size_t nLength = NextPiece(&pPiece);
    if (nLength == 0) return 0;
    memcpy(pszLine, pPiece, nLength);
    pszLine[nLength] = '\0';
    return nLength;
  }

  // The next byte as an unsigned char, without taking it; -1 at the end.
  int Peek() const;

  // The last nLength bytes taken (at most the last piece) come again with
  // the next call: a line read one too far is handed back.
  void HandBack(size_t nLength) { m_nPos -= nLength < m_nPos ? nLength : m_nPos; }

  // Bytes taken so far, and bytes left.
  size_t Offset() const { return m_nPos; }
  size_t Left() const { return m_nText - m_nPos; }

 private:
  const char* m_pText;
  size_t m_nText;
  size_t m_nMaxPiece;  // nLineSize - 1
  size_t m_nPos;       // next byte to hand out
};

}  // namespace plexa

#endif  // PLEXA_TEXT_LINES_H
