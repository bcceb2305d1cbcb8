// Which names and values the setters may store.
#include "TextRules.h"

namespace cfs {
namespace {

// The length of psz when it holds no character of the class and at most
// nMax characters; kNotStorable otherwise. One pass, no library call.
const size_t kNotStorable = static_cast<size_t>(-1);

size_t StorableLength(const char* psz, unsigned char nClass, size_t nMax) {
  size_t nLength = 0;
  // Stops at the NUL or at the first refused character (NUL is in every
  // class).
  while ((ClassOf(psz[nLength]) & nClass) == 0) ++nLength;
  return psz[nLength] == '\0' && nLength <= nMax ? nLength : kNotStorable;
}

bool IsStorableSectionName(const char* psz) {
  size_t nLength = StorableLength(psz, kClassNotInSection, kMaxNameLength);
  return nLength != kNotStorable && nLength >= 1 && !IsBlank(psz[0]);
}

bool IsStorableKeyName(const char* psz) {
  size_t nLength = StorableLength(psz, kClassNotInKey, kMaxNameLength);
  return nLength != kNotStorable && nLength >= 1 && !IsBlank(psz[0]) &&
         !IsBlank(psz[nLength - 1]) && psz[0] != '[';
}

bool IsStorableValue(const char* psz) {
  return StorableLength(psz, kClassNotInValue, kMaxValueLength) != kNotStorable;
}

}  // namespace

bool IsStorable(const char* pszSection, const char* pszKey, const char* pszValue) {
  return IsStorableSectionName(pszSection) && IsStorableKeyName(pszKey) &&
         IsStorableValue(pszValue);
}

}  // namespace cfs
