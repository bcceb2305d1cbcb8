// The document's records as the store's own files work on them: lookups,
// appending with the one growth rule, and release.
//
// The library never calls its own exported members (CConfig::...) except
// for the lock one of them takes: a member is the caller's entry, a thin
// wrapper over a function here or beside it (cfs::), and the store's own
// code calls those functions. So an internal step never goes out through
// the dynamic linker and back, nor reaches a definition a program put in
// place of the library's, and takes m_mtxConfig only where it means to.
#ifndef CFS_DOCUMENT_H
#define CFS_DOCUMENT_H

#include "CConfig.h"
#include "NameIndex.h"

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

// The first section of that name by a scan of the array.
inline tagSection* ScanSections(CConfig& cfg, const char* pszName) {
  for (int i = 0; i < cfg.m_nSectionCount; ++i) {
    const char* pszSection = cfg.m_pSectionHead[i].m_strName;
    if (pszSection != NULL && SameName(pszSection, pszName)) return &cfg.m_pSectionHead[i];
  }
  return NULL;
}

inline tagKey* ScanKeys(tagSection& section, const char* pszKey) {
  for (int i = 0; i < section.m_nKeyCount; ++i) {
    const char* pszName = section.m_pKeyHead[i].m_strName;
    if (pszName != NULL && SameName(pszName, pszKey)) return &section.m_pKeyHead[i];
  }
  return NULL;
}

// SearchSection: the first section of that name, through the index on a
// large document (NameIndex.h).
inline tagSection* FindSection(CConfig& cfg, const char* pszName) {
  if (pszName == NULL || cfg.m_pSectionHead == NULL) return NULL;
  if (cfg.m_nSectionCount >= kIndexedSections) return FindIndexedSection(cfg, pszName);
  return ScanSections(cfg, pszName);
}

// The first key of that name in a section of cfg.
inline tagKey* FindKey(CConfig& cfg, tagSection& section, const char* pszKey) {
  if (section.m_nKeyCount >= kIndexedKeys) return FindIndexedKey(cfg, section, pszKey);
  return ScanKeys(section, pszKey);
}

// What a file says for a key of a section it may repeat: the key in the
// first section of that name that holds it; null when none does.
inline const tagKey* FindKeyInRepeats(CConfig& cfg, const char* pszSection, const char* pszKey) {
  for (int i = 0; i < cfg.m_nSectionCount; ++i) {
    tagSection& section = cfg.m_pSectionHead[i];
    if (section.m_strName == NULL || !SameName(section.m_strName, pszSection)) continue;
    if (const tagKey* pKey = ScanKeys(section, pszKey)) return pKey;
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
inline void MarkSectionEmpty(tagSection& section) {
  section.m_strName = NULL;
  section.m_pKeyHead = NULL;
  section.m_nKeyCount = 0;
  section.m_nKeyCapacity = 0;
}

// Releases the keys, the key array and the name of one record
// (Records.cpp).
void ReleaseSection(tagSection& section);

// Removes key nKey (in use) of a section, releasing its name and value;
// the keys after it move up a slot and the array keeps its capacity
// (Records.cpp).
void RemoveKey(tagSection& section, int nKey);

// Removes section nSection (in use) of a document, releasing its keys, key
// array and name; the sections after it move up a slot and the array keeps
// its capacity (Records.cpp).
void RemoveSection(CConfig& cfg, int nSection);

// Releases every section of a document; the capacity is left to the caller.
void ReleaseSections(CConfig& cfg);

// Makes room for one more key in a section whose key array is empty or
// full (5 slots first, then 5 more). On failure the array stays as it was.
bool ReserveKeySlot(tagSection& section);

// Appends a key whose name and value the caller allocated. On success the
// section owns them; on failure nothing changes and the caller keeps them.
// Inline: the reader appends every key of a file through it.
inline bool AppendKey(tagSection& section, char* pszName, char* pszValue) {
  if ((section.m_nKeyCount == 0 || section.m_nKeyCount >= section.m_nKeyCapacity) &&
      !ReserveKeySlot(section)) {
    return false;
  }
  tagKey& key = section.m_pKeyHead[section.m_nKeyCount++];
  key.m_strName = pszName;
  key.m_strValue = pszValue;
  return true;
}

// AddSection: a cleared slot after the last section, or null when memory
// runs out.
tagSection* AddSectionSlot(CConfig& cfg);

// InsertSection: a cleared slot just before the last section (which moves
// up by one), or null when there is no section or no memory.
tagSection* InsertSectionSlot(CConfig& cfg);

// UnloadFile without its lock (the caller holds m_mtxConfig): -1 when no
// file is loaded, else the file name and the sections are released.
int UnloadDocument(CConfig& cfg);

// Moves a filled scratch record into the next slot of the document.
inline bool AppendSection(CConfig& cfg, tagSection& tSect) {
  tagSection* pSlot = AddSectionSlot(cfg);
  if (pSlot == NULL) return false;
  *pSlot = tSect;
  MarkSectionEmpty(tSect);
  ++cfg.m_nSectionCount;
  return true;
}

// A scratch record that the store releases itself, as the exported
// destructor of tagSection would.
class ScratchSection {
 public:
  ScratchSection() { MarkSectionEmpty(m_tSection); }
  ~ScratchSection() { ReleaseSection(m_tSection); }
  ScratchSection(const ScratchSection&) = delete;
  ScratchSection& operator=(const ScratchSection&) = delete;
  tagSection& Get() { return m_tSection; }

 private:
  union {  // no destructor of its own runs on the record
    tagSection m_tSection;
  };
};

// A private document of the store's own (a merge's input), made and ended
// without the exported constructor and destructor (Document.cpp).
class ScratchDocument {
 public:
  ScratchDocument();
  ~ScratchDocument();
  ScratchDocument(const ScratchDocument&) = delete;
  ScratchDocument& operator=(const ScratchDocument&) = delete;
  CConfig& Get() { return m_doc; }

 private:
  union {  // constructed and destroyed in Document.cpp only
    CConfig m_doc;
  };
};

}  // namespace cfs

#endif  // CFS_DOCUMENT_H
