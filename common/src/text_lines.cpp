// The line cutter over a block of memory.
#include "plexa/text_lines.h"

namespace plexa {

TextLines::TextLines(const char* pText, size_t nText, size_t nLineSize)
    : m_pText(pText), m_nText(nText), m_nMaxPiece(nLineSize > 1 ? nLineSize - 1 : 1), m_nPos(0) {}

int TextLines::Peek() const {
  return m_nPos < m_nText ? static_cast<unsigned char>(m_pText[m_nPos]) : -1;
}

}  // namespace plexa
