// A printf-style text formatted into a buffer of its own and, where it does
// not fit there (a message that quotes a long path), formatted once more
// into a heap block of its whole length: the log lines of libCFS and libKEL
// and cfgtool's reports.
//
// C headers only, no C++ runtime: the libraries use it.
#ifndef PLEXA_FORMAT_TEXT_H
#define PLEXA_FORMAT_TEXT_H

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

namespace plexa {

template <size_t N>
class FormattedText {
 public:
  // pfnAllocate gives the heap block (malloc, or a library's seam); the
  // block is freed with the object. args is read, not ended.
  FormattedText(void* (*pfnAllocate)(size_t), const char* pszFormat, va_list args)
      : m_pszLong(NULL) {
    va_list copy;
    va_copy(copy, args);
    m_nLength = vsnprintf(m_szText, N, pszFormat, copy);
    va_end(copy);
    if (m_nLength < 0 || static_cast<size_t>(m_nLength) < N) return;
    size_t nSize = static_cast<size_t>(m_nLength) + 1;
    m_pszLong = static_cast<char*>(pfnAllocate(nSize));
    if (m_pszLong != NULL) vsnprintf(m_pszLong, nSize, pszFormat, args);
  }
  ~FormattedText() { free(m_pszLong); }
  FormattedText(const FormattedText&) = delete;
  FormattedText& operator=(const FormattedText&) = delete;

  // The text, cut to N - 1 bytes where no heap block could be had; null
  // after a formatting error.
  const char* Text() const {
    if (m_nLength < 0) return NULL;
    return m_pszLong != NULL ? m_pszLong : m_szText;
  }

  // The whole text's length, as vsnprintf answers it (negative after a
  // formatting error).
  int Length() const { return m_nLength; }

 private:
  char m_szText[N];
  char* m_pszLong;
  int m_nLength;
};

}  // namespace plexa

#endif  // PLEXA_FORMAT_TEXT_H
