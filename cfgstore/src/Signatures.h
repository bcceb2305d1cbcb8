// The signature rule: a file loads only when its first section carries a
// header signature and its last a tail signature, each as the section's
// name and its first key with its value. The loader tests files by it; the
// getters and setters refuse any change that would break it, so no value
// access can make the next load refuse the file (the merges change values
// through the same setters).
#ifndef CFS_SIGNATURES_H
#define CFS_SIGNATURES_H

#include "Document.h"

namespace cfs {

struct Signature {
  const char* pszSection;
  const char* pszKey;
  const char* pszValue;
};

typedef Signature SignatureRows[2];

const SignatureRows kHeaderSignatures = {{"system", "dvr", "plexa9000"},
                                         {"oxlen", "device", "oxlentech"}};
const SignatureRows kTailSignatures = {{"end", "dvr", "plexa9000"},
                                       {"tail", "device", "oxlentech"}};

// Whether a section name, its first key and that key's value form one of
// the rows.
inline bool MatchesSignature(const char* pszSection, const char* pszKey, const char* pszValue,
                             const SignatureRows& rows) {
  for (const Signature& row : rows) {
    if (SameName(pszSection, row.pszSection) && SameName(pszKey, row.pszKey) &&
        SameName(pszValue, row.pszValue)) {
      return true;
    }
  }
  return false;
}

inline bool MatchesSignature(const tagSection& section, const SignatureRows& rows) {
  return section.m_strName != NULL && HasFirstKey(section) &&
         MatchesSignature(section.m_strName, section.m_pKeyHead[0].m_strName,
                          section.m_pKeyHead[0].m_strValue, rows);
}

// Whether the tests read the record at nSection (nKey < 0: the section
// itself) or key nKey of it: the first and the last section and the first
// key of each. A document without one of them does not load.
inline bool CarriesSignature(const CConfig& cfg, int nSection, int nKey) {
  return (nSection == 0 || nSection == cfg.m_nSectionCount - 1) && nKey <= 0;
}

// Whether the document still passes both tests after key pszKey of the
// section named pszSection has the value pszValue: pSection is the section
// of that name, or null when a setter would create it (just before the last
// section). Only the first key of the first or of the last section counts:
// one already there, or one a setter would append to a section without
// keys. For the rest of the document there is nothing to test.
inline bool KeepsSignatures(const CConfig& cfg, const tagSection* pSection, const char* pszSection,
                            const char* pszKey, const char* pszValue) {
  int nCount = cfg.m_nSectionCount;
  bool bFirst = false;
  bool bLast = false;
  if (pSection == NULL) {
    bFirst = nCount == 1;  // inserted before the only section, it comes first
  } else {
    long nIndex = pSection - cfg.m_pSectionHead;
    bFirst = nIndex == 0;
    bLast = nIndex == nCount - 1;
    if ((bFirst || bLast) && pSection->m_nKeyCount > 0) {
      // The key lands in the first slot only when that slot holds it.
      const char* pszFirst = pSection->m_pKeyHead[0].m_strName;
      if (pszFirst == NULL || !SameName(pszFirst, pszKey)) return true;
    }
  }
  return (!bFirst || MatchesSignature(pszSection, pszKey, pszValue, kHeaderSignatures)) &&
         (!bLast || MatchesSignature(pszSection, pszKey, pszValue, kTailSignatures));
}

}  // namespace cfs

#endif  // CFS_SIGNATURES_H
