// The name index: open-addressing hash tables over a document's section
// array and its large key arrays, in a few slots for the process.
#include "NameIndex.h"

#include <stddef.h>
#include <stdlib.h>

#include "Document.h"
#include "Sys.h"

namespace cfs {
namespace {

// ---- One table over an array of records named by m_strName ----------------

struct Bucket {
  uint32_t nHash;
  int32_t nIndex;  // of the first record of that name; -1: empty
};

struct NameTable {
  uintptr_t nBase;  // the array it was built over
  int nCount;       // the records it holds
  int nUsed;        // buckets in use
  uint32_t nMask;   // buckets - 1
  Bucket aBuckets[1];
};

// FNV-1a: a few instructions a byte, and names that differ only in a digit
// or two spread well.
uint32_t HashName(const char* psz) {
  uint32_t nHash = 2166136261u;
  for (; *psz != '\0'; ++psz) {
    nHash ^= static_cast<unsigned char>(*psz);
    nHash *= 16777619u;
  }
  return nHash;
}

bool Fits(const NameTable* pTable, const void* pRecords, int nCount) {
  return pTable != NULL && pTable->nBase == reinterpret_cast<uintptr_t>(pRecords) &&
         pTable->nCount == nCount;
}

// The record's index, or -1 when the table holds no record of that name.
template <typename Record>
int Lookup(const NameTable& table, const Record* pRecords, const char* pszName, uint32_t nHash) {
  for (uint32_t i = nHash & table.nMask;; i = (i + 1) & table.nMask) {
    const Bucket& bucket = table.aBuckets[i];
    if (bucket.nIndex < 0) return -1;
    if (bucket.nHash == nHash) {
      const char* pszRecord = pRecords[bucket.nIndex].m_strName;
      if (pszRecord != NULL && SameName(pszRecord, pszName)) return bucket.nIndex;
    }
  }
}

// Puts record nIndex in the table unless a record of its name is there
// already (an earlier one: the first match stays). The table has room.
template <typename Record>
void Insert(NameTable& table, const Record* pRecords, int nIndex) {
  const char* pszName = pRecords[nIndex].m_strName;
  if (pszName == NULL) return;
  uint32_t nHash = HashName(pszName);
  uint32_t i = nHash & table.nMask;
  for (;; i = (i + 1) & table.nMask) {
    const Bucket& bucket = table.aBuckets[i];
    if (bucket.nIndex < 0) break;
    const char* pszRecord = pRecords[bucket.nIndex].m_strName;
    if (bucket.nHash == nHash && pszRecord != NULL && SameName(pszRecord, pszName)) return;
  }
  table.aBuckets[i].nHash = nHash;
  table.aBuckets[i].nIndex = nIndex;
  ++table.nUsed;
}

// Whether one more record keeps the table at most half full, so that a
// probe ends soon at an empty bucket.
bool HasRoom(const NameTable& table) {
  return 2 * (static_cast<uint32_t>(table.nUsed) + 1) <= table.nMask + 1;
}

// A table over the first nCount records, with room to grow; null when
// memory runs out.
template <typename Record>
NameTable* Build(const Record* pRecords, int nCount) {
  uint32_t nBuckets = 16;
  while (nBuckets < 2 * (static_cast<uint32_t>(nCount) + 8)) nBuckets *= 2;
  NameTable* pTable =
      static_cast<NameTable*>(SysMalloc(offsetof(NameTable, aBuckets) + nBuckets * sizeof(Bucket)));
  if (pTable == NULL) return NULL;
  pTable->nBase = reinterpret_cast<uintptr_t>(pRecords);
  pTable->nCount = nCount;
  pTable->nUsed = 0;
  pTable->nMask = nBuckets - 1;
  for (uint32_t i = 0; i < nBuckets; ++i) pTable->aBuckets[i].nIndex = -1;
  for (int i = 0; i < nCount; ++i) Insert(*pTable, pRecords, i);
  return pTable;
}

// The table of *ppTable brought up to the array (rebuilt where it no
// longer fits); null when memory runs out.
template <typename Record>
NameTable* Current(NameTable** ppTable, const Record* pRecords, int nCount) {
  if (!Fits(*ppTable, pRecords, nCount)) {
    free(*ppTable);
    *ppTable = Build(pRecords, nCount);
  }
  return *ppTable;
}

// Record nIndex (the last) was appended to an array the table fitted when
// it held nOldCount records at nOldBase.
template <typename Record>
void Appended(NameTable** ppTable, uintptr_t nOldBase, int nOldCount, const Record* pRecords,
              int nIndex) {
  NameTable* pTable = *ppTable;
  if (pTable == NULL) return;
  if (pTable->nBase != nOldBase || pTable->nCount != nOldCount || !HasRoom(*pTable)) {
    free(pTable);  // rebuilt by the next lookup
    *ppTable = NULL;
    return;
  }
  pTable->nBase = reinterpret_cast<uintptr_t>(pRecords);
  pTable->nCount = nOldCount + 1;
  Insert(*pTable, pRecords, nIndex);
}

// ---- The slots: one document's tables each ---------------------------------

struct DocumentIndex {
  const CConfig* pDoc;  // atomic; null: the slot is free
  NameTable* pSections;
  NameTable** apKeys;  // per section, by its index; nKeySlots of them
  int nKeySlots;
};

// Enough for the few large documents a process holds at once (the shared
// one, a merge's inputs); others scan.
const int kDocumentSlots = 8;
DocumentIndex g_aSlots[kDocumentSlots];
int g_nSlotsTaken = 0;  // atomic; spares the search while no slot is taken

DocumentIndex* SlotOf(const CConfig& cfg) {
  if (__atomic_load_n(&g_nSlotsTaken, __ATOMIC_RELAXED) == 0) return NULL;
  for (DocumentIndex& slot : g_aSlots) {
    if (__atomic_load_n(&slot.pDoc, __ATOMIC_RELAXED) == &cfg) return &slot;
  }
  return NULL;
}

// The document's slot, taken when it has none; null when all are taken.
DocumentIndex* TakeSlot(const CConfig& cfg) {
  if (DocumentIndex* pSlot = SlotOf(cfg)) return pSlot;
  for (DocumentIndex& slot : g_aSlots) {
    const CConfig* pFree = NULL;
    if (__atomic_compare_exchange_n(&slot.pDoc, &pFree, &cfg, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_RELAXED)) {
      __atomic_add_fetch(&g_nSlotsTaken, 1, __ATOMIC_RELAXED);
      return &slot;
    }
  }
  return NULL;
}

void DropKeyTables(DocumentIndex& slot) {
  for (int i = 0; i < slot.nKeySlots; ++i) free(slot.apKeys[i]);
  free(slot.apKeys);
  slot.apKeys = NULL;
  slot.nKeySlots = 0;
}

// The place of section nSection's key table, made where there is none;
// null when memory runs out.
NameTable** KeyTableOf(DocumentIndex& slot, int nSection) {
  if (nSection >= slot.nKeySlots) {
    int nSlots = slot.nKeySlots > 0 ? slot.nKeySlots : 16;
    while (nSlots <= nSection) nSlots *= 2;
    NameTable** apKeys = static_cast<NameTable**>(
        SysRealloc(slot.apKeys, static_cast<size_t>(nSlots) * sizeof(NameTable*)));
    if (apKeys == NULL) return NULL;
    for (int i = slot.nKeySlots; i < nSlots; ++i) apKeys[i] = NULL;
    slot.apKeys = apKeys;
    slot.nKeySlots = nSlots;
  }
  return &slot.apKeys[nSection];
}

}  // namespace

tagSection* FindIndexedSection(CConfig& cfg, const char* pszName) {
  DocumentIndex* pSlot = TakeSlot(cfg);
  if (pSlot != NULL) {
    const NameTable* pTable = Current(&pSlot->pSections, cfg.m_pSectionHead, cfg.m_nSectionCount);
    if (pTable != NULL) {
      int i = Lookup(*pTable, cfg.m_pSectionHead, pszName, HashName(pszName));
      if (i >= 0) return &cfg.m_pSectionHead[i];
    }
  }
  // A name the index does not know is looked for in full; found, it shows
  // the index out of date (a direct edit), which is then built again.
  tagSection* pSection = ScanSections(cfg, pszName);
  if (pSection != NULL && pSlot != NULL) {
    free(pSlot->pSections);
    pSlot->pSections = NULL;
  }
  return pSection;
}

tagKey* FindIndexedKey(CConfig& cfg, tagSection& section, const char* pszKey) {
  long nSection = &section - cfg.m_pSectionHead;
  DocumentIndex* pSlot = NULL;
  NameTable** ppTable = NULL;
  if (cfg.m_pSectionHead != NULL && nSection >= 0 && nSection < cfg.m_nSectionCount) {
    pSlot = TakeSlot(cfg);
    if (pSlot != NULL) ppTable = KeyTableOf(*pSlot, static_cast<int>(nSection));
  }
  if (ppTable != NULL) {
    const NameTable* pTable = Current(ppTable, section.m_pKeyHead, section.m_nKeyCount);
    if (pTable != NULL) {
      int i = Lookup(*pTable, section.m_pKeyHead, pszKey, HashName(pszKey));
      if (i >= 0) return &section.m_pKeyHead[i];
    }
  }
  tagKey* pKey = ScanKeys(section, pszKey);
  if (pKey != NULL && ppTable != NULL) {
    free(*ppTable);
    *ppTable = NULL;
  }
  return pKey;
}

void NoteInsertedSection(CConfig& cfg, uintptr_t nOldHead, int nOldCount) {
  DocumentIndex* pSlot = SlotOf(cfg);
  if (pSlot == NULL) return;
  // The last section moved up by one: its key table goes (built again when
  // it is looked up), and the section table's entry for it follows it.
  if (nOldCount - 1 < pSlot->nKeySlots) {
    free(pSlot->apKeys[nOldCount - 1]);
    pSlot->apKeys[nOldCount - 1] = NULL;
  }
  NameTable* pTable = pSlot->pSections;
  if (pTable == NULL || pTable->nBase != nOldHead || pTable->nCount != nOldCount ||
      !HasRoom(*pTable)) {
    free(pTable);
    pSlot->pSections = NULL;
    return;
  }
  const tagSection* pHead = cfg.m_pSectionHead;
  if (const char* pszLast = pHead[nOldCount].m_strName) {
    uint32_t nHash = HashName(pszLast);
    for (uint32_t i = nHash & pTable->nMask; pTable->aBuckets[i].nIndex >= 0;
         i = (i + 1) & pTable->nMask) {
      if (pTable->aBuckets[i].nIndex == nOldCount - 1) {
        pTable->aBuckets[i].nIndex = nOldCount;
        break;
      }
    }
  }
  pTable->nBase = reinterpret_cast<uintptr_t>(pHead);
  pTable->nCount = nOldCount + 1;
  Insert(*pTable, pHead, nOldCount - 1);
}

void NoteAppendedKey(CConfig& cfg, tagSection& section, uintptr_t nOldKeys, int nOldCount) {
  DocumentIndex* pSlot = SlotOf(cfg);
  long nSection = &section - cfg.m_pSectionHead;
  if (pSlot == NULL || nSection < 0 || nSection >= pSlot->nKeySlots) return;
  Appended(&pSlot->apKeys[nSection], nOldKeys, nOldCount, section.m_pKeyHead,
           section.m_nKeyCount - 1);
}

void ForgetIndex(const CConfig& cfg) {
  DocumentIndex* pSlot = SlotOf(cfg);
  if (pSlot == NULL) return;
  free(pSlot->pSections);
  pSlot->pSections = NULL;
  DropKeyTables(*pSlot);
  __atomic_sub_fetch(&g_nSlotsTaken, 1, __ATOMIC_RELAXED);
  __atomic_store_n(&pSlot->pDoc, static_cast<const CConfig*>(NULL), __ATOMIC_RELEASE);
}

}  // namespace cfs
