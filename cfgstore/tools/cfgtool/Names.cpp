// The index of repeated names.
#include "Names.h"

#include <stdio.h>
#include <string.h>

namespace cfgtool {

// Sorts pointers to the names by text, then by position, so repeats stand side by side in document
// order. Build fills both arrays; Find and Count then binary-search the sorted slots. The names
// are not copied, so their text must outlive the index.
int NameIndex::CompareSlots(const void* pA, const void* pB) {
  const Slot* a = static_cast<const Slot*>(pA);
  const Slot* b = static_cast<const Slot*>(pB);
  int nOrder = strcmp(a->pszName, b->pszName);
  if (nOrder != 0) return nOrder;
  return a->nPosition < b->nPosition ? -1 : a->nPosition > b->nPosition;
}

NameIndex::~NameIndex() {
  free(m_pSlots);
  free(m_pnOccurrence);
}

bool NameIndex::Build(const void* pItems, int nCount, NameAt pfnNameAt) {
  // At least one slot, since malloc(0) may return null and pass for a lack of memory.
  size_t nSlots = nCount > 0 ? static_cast<size_t>(nCount) : 1;
  m_pSlots = static_cast<Slot*>(malloc(nSlots * sizeof(Slot)));
  m_pnOccurrence = static_cast<int*>(malloc(nSlots * sizeof(int)));
  if (m_pSlots == NULL || m_pnOccurrence == NULL) return false;
  m_nCount = nCount;
  for (int i = 0; i < nCount; ++i) m_pSlots[i] = Slot{pfnNameAt(pItems, i), i};
  qsort(m_pSlots, static_cast<size_t>(nCount), sizeof(Slot), CompareSlots);
  for (int i = 0; i < nCount; ++i) {
    bool bRepeat = i > 0 && strcmp(m_pSlots[i].pszName, m_pSlots[i - 1].pszName) == 0;
    // Names a, b, a sort to positions 0, 2, 1 and get occurrences 1, 1, 2 in document order.
    m_pnOccurrence[m_pSlots[i].nPosition] =
        bRepeat ? m_pnOccurrence[m_pSlots[i - 1].nPosition] + 1 : 1;
  }
  return true;
}

int NameIndex::FirstSlot(const char* pszName) const {
  int nLow = 0;
  int nHigh = m_nCount;
  while (nLow < nHigh) {
    int nMiddle = nLow + (nHigh - nLow) / 2;
    if (strcmp(m_pSlots[nMiddle].pszName, pszName) < 0) {
      nLow = nMiddle + 1;
    } else {
      nHigh = nMiddle;
    }
  }
  return nLow;
}

int NameIndex::Find(const char* pszName, int nOccurrence) const {
  // Slots of one name stand in the order of their positions.
  int nSlot = FirstSlot(pszName) + nOccurrence - 1;
  // The bounds come before the strcmp: occurrence 0 of the first name would read slot -1.
  if (nOccurrence < 1 || nSlot >= m_nCount || strcmp(m_pSlots[nSlot].pszName, pszName) != 0) {
    return -1;
  }
  return m_pSlots[nSlot].nPosition;
}

// An absent name gives 0, as FirstSlot then stops at a different name or the end.
int NameIndex::Count(const char* pszName) const {
  int nFirst = FirstSlot(pszName);
  int nEnd = nFirst;
  while (nEnd < m_nCount && strcmp(m_pSlots[nEnd].pszName, pszName) == 0) ++nEnd;
  return nEnd - nFirst;
}

void OccurrenceMark(const ShownName& name, char (&szMark)[16]) {
  szMark[0] = '\0';
  // The longest mark, "#" and ten digits, fits in 16 bytes.
  if (name.nOccurrence > 1) snprintf(szMark, sizeof szMark, "#%d", name.nOccurrence);
}

}  // namespace cfgtool
