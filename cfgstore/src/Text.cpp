// Heap copies of texts.
#include "Text.h"

#include <string.h>

#include "Sys.h"

namespace cfs {

char* DupText(const char* psz) { return DupTextN(psz, strlen(psz)); }

// psz needs nLength readable bytes, not a NUL.
char* DupTextN(const char* psz, size_t nLength) {
  char* pszCopy = static_cast<char*>(SysMalloc(nLength + 1));
  if (pszCopy != NULL) {
    memcpy(pszCopy, psz, nLength);
    pszCopy[nLength] = '\0';
  }
  return pszCopy;
}

char* JoinText(const char* pszHead, const char* pszTail) {
  size_t nHead = strlen(pszHead);
  // The tail's length counts its NUL, so the second memcpy ends the joined text too: "cam.cfg" and
  // "-bak" take 7 + 5 = 12 bytes for 11 characters.
  size_t nTail = strlen(pszTail) + 1;
  char* pszJoined = static_cast<char*>(SysMalloc(nHead + nTail));
  if (pszJoined != NULL) {
    memcpy(pszJoined, pszHead, nHead);
    memcpy(pszJoined + nHead, pszTail, nTail);
  }
  return pszJoined;
}

}  // namespace cfs
