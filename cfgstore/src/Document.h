// The document's records as the store's own files work on them: lookups,
// appending with the one growth rule, and release.
#ifndef CFS_DOCUMENT_H
#define CFS_DOCUMENT_H

#include "CConfig.h"

namespace cfs {

typedef CConfig::tagSection tagSection;
typedef CConfig::tagKey tagKey;

// Whole-name equality without a library call: names mostly differ in their
// first bytes, where this loop stops.
inline bool SameName(const char* pszA, const char* pszB) {
  while (*pszA == *pszB) {
    if (*pszA == '\0') return true;
    ++pszA;
    ++pszB;
  }
  return false;
}

// SearchSection, inlined into the lookups of the store (the exported member
// is called through the PLT).
inline tagSection* FindSection(CConfig& cfg, const char* pszName) {
  if (pszName == NULL || cfg.m_pSectionHead == NULL) return NULL;
  for (int i = 0; i < cfg.m_nSectionCount; ++i) {
    const char* pszSection = cfg.m_pSectionHead[i].m_strName;
    if (pszSection != NULL && SameName(pszSection, pszName)) return &cfg.m_pSectionHead[i];
  }
  return NULL;
}

// Whether a section has a first key with a name and a value.
inline bool HasFirstKey(const tagSection& section) {
  return section.m_pKeyHead != NULL && section.m_nKeyCount > 0 &&
         section.m_pKeyHead[0].m_strName != NULL && section.m_pKeyHead[0].m_strValue != NULL;
}

// Empties a record without releasing anything: for a fresh slot, or one
// whose content has moved to another slot.
void MarkSectionEmpty(tagSection& section);

// Releases the keys, the key array and the name of one record.
void ReleaseSection(tagSection& section);

// Releases every section of a document; the capacity is left to the caller.
void ReleaseSections(CConfig& cfg);

// Appends a key whose name and value the caller allocated. On success the
// section owns them; on failure nothing changes and the caller keeps them.
bool AppendKey(tagSection& section, char* pszName, char* pszValue);

// Moves a filled scratch record into the next slot of the document.
bool AppendSection(CConfig& cfg, tagSection& tSect);

}  // namespace cfs

#endif  // CFS_DOCUMENT_H
