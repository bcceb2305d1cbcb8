// Heap copies of texts, taken through the seam's allocator and released
// with free: null when memory runs out.
#ifndef CFS_TEXT_H
#define CFS_TEXT_H

#include <stddef.h>

namespace cfs {

// A copy of a text.
char* DupText(const char* psz);

// A copy of the first nLength bytes of a text, NUL-terminated.
char* DupTextN(const char* psz, size_t nLength);

// A copy of two texts joined.
char* JoinText(const char* pszHead, const char* pszTail);

}  // namespace cfs

#endif  // CFS_TEXT_H
