// One record at a time: releasing a section, removing a key or a section
// from its array. Compiled into cfgtool too (cfgstore_records), whose del
// edits a loaded document with these.
#include <stdlib.h>
#include <string.h>

#include "Document.h"

namespace cfs {

void ReleaseSection(tagSection& section) {
  if (section.m_pKeyHead != NULL) {
    for (int i = 0; i < section.m_nKeyCount; ++i) {
      free(section.m_pKeyHead[i].m_strName);
      section.m_pKeyHead[i].m_strName = NULL;
      free(section.m_pKeyHead[i].m_strValue);
      section.m_pKeyHead[i].m_strValue = NULL;
    }
    free(section.m_pKeyHead);
    section.m_pKeyHead = NULL;
    section.m_nKeyCount = 0;
    section.m_nKeyCapacity = 0;
  }
  free(section.m_strName);
  section.m_strName = NULL;
}

void RemoveKey(tagSection& section, int nKey) {
  tagKey* pKeys = section.m_pKeyHead;
  free(pKeys[nKey].m_strName);
  free(pKeys[nKey].m_strValue);
  int nAfter = section.m_nKeyCount - nKey - 1;
  memmove(&pKeys[nKey], &pKeys[nKey + 1], static_cast<size_t>(nAfter) * sizeof(tagKey));
  --section.m_nKeyCount;
  pKeys[section.m_nKeyCount] = tagKey{NULL, NULL};
}

void RemoveSection(CConfig& cfg, int nSection) {
  tagSection* pSections = cfg.m_pSectionHead;
  ReleaseSection(pSections[nSection]);
  int nAfter = cfg.m_nSectionCount - nSection - 1;
  memmove(static_cast<void*>(&pSections[nSection]), &pSections[nSection + 1],
          static_cast<size_t>(nAfter) * sizeof(tagSection));
  --cfg.m_nSectionCount;
  MarkSectionEmpty(pSections[cfg.m_nSectionCount]);
}

}  // namespace cfs
