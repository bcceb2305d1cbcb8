// The line cutter over a block of memory.
#include "plexa/text_lines.h"

#include <string.h>

namespace plexa {

TextLines::TextLines(const char* pText, size_t nText, size_t nLineSize)
    : m_pText(pText), m_nText(nText), m_nMaxPiece(nLineSize > 1 ? nLineSize - 1 : 1), m_nPos(0) {}

size_t TextLines::NextPiece(const char** ppPiece) {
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

size_t TextLines::Next(char* pszLine) {
  const char* pPiece = nullptr;
  size_t nLength = NextPiece(&pPiece);
  if (nLength == 0) return 0;
  memcpy(pszLine, pPiece, nLength);
  pszLine[nLength] = '\0';
  return nLength;
}

int TextLines::Peek() const {
  return m_nPos < m_nText ? static_cast<unsigned char>(m_pText[m_nPos]) : -1;
}

void TextLines::HandBack(size_t nLength) { m_nPos -= nLength < m_nPos ? nLength : m_nPos; }

}  // namespace plexa
