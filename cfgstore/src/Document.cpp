// The document: its records and arrays (one growth rule for section and key
// slots), lookup, copy, print, release, and the instances.
#include "Document.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

#include "CConfig.h"
#include "Holds.h"
#include "ResultCodes.h"
#include "Sys.h"
#include "Text.h"
#include "Writer.h"
#include "plexa/fork_safe.h"

const char* Ovinta_Hi3516EV100_version_CFS = "BuildHi3516EV100-1_0_0-333-svn111";

#ifdef PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP
pthread_mutex_t CConfig::m_mtxConfig = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
#else
// C libraries without the static recursive initialiser: made recursive when
// the library is loaded (SetUpLocks), before any caller can reach it.
pthread_mutex_t CConfig::m_mtxConfig = PTHREAD_MUTEX_INITIALIZER;
#endif
pthread_mutex_t CConfig::m_mtxSaveFile = PTHREAD_MUTEX_INITIALIZER;
CConfig* CConfig::m_pOrvikCfg = NULL;

// Devices read these records as raw memory; keep the layout fixed.
static_assert(sizeof(CConfig::tagKey) == 2 * sizeof(char*), "tagKey layout");
static_assert(offsetof(CConfig::tagSection, m_pKeyHead) == sizeof(char*), "tagSection layout");
static_assert(offsetof(CConfig::tagSection, m_nKeyCount) == 2 * sizeof(char*), "tagSection layout");
static_assert(offsetof(CConfig::tagSection, m_nKeyCapacity) == 2 * sizeof(char*) + 4,
              "tagSection layout");
static_assert(offsetof(CConfig, m_pSectionHead) == sizeof(char*), "CConfig layout");
static_assert(offsetof(CConfig, m_nSectionCount) == 2 * sizeof(char*), "CConfig layout");
static_assert(offsetof(CConfig, m_nSectionCapacity) == 2 * sizeof(char*) + 4, "CConfig layout");
static_assert(offsetof(CConfig, m_nFileType) == 2 * sizeof(char*) + 8, "CConfig layout");
static_assert(offsetof(CConfig, m_nLineNo) == 2 * sizeof(char*) + 12, "CConfig layout");
static_assert(offsetof(CConfig, m_bBakLocked) == 2 * sizeof(char*) + 16, "CConfig layout");
#if defined(__arm__)
static_assert(sizeof(CConfig) == 28 && sizeof(CConfig::tagSection) == 16 &&
                  sizeof(CConfig::tagKey) == 8,
              "32-bit ARM layout");
#endif

namespace cfs {

// The tag of the store's own placement form of new (below).
struct InPlace {};

}  // namespace cfs

// Constructs an object in memory the caller took from the C allocator: the
// library needs no C++ run-time operator new or delete.
inline void* operator new(size_t, void* pBlock, cfs::InPlace) noexcept { return pBlock; }

namespace cfs {
namespace {

// Created on the first GetInstance; two threads may ask at once.
pthread_mutex_t g_mtxCreateInstance = PTHREAD_MUTEX_INITIALIZER;

// Makes m_mtxConfig fresh, unlocked and recursive.
void FreshConfigMutex(pthread_mutex_t* pMutex) {
#ifdef PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP
  const pthread_mutex_t kFresh = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
  *pMutex = kFresh;
#else
  // These C libraries (musl) keep the attribute calls in the C library.
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(pMutex, &attr);
  pthread_mutexattr_destroy(&attr);
#endif
}

// Every lock of the library, in its lock order, safe across fork
// (plexa/fork_safe.h): a child forked while another thread saves or reads
// a value does not wait for ever on its first call.
const plexa::ForkSafeMutex kForkSafeMutexes[] = {
    {&CConfig::m_mtxConfig, FreshConfigMutex},
    {&CConfig::m_mtxSaveFile, plexa::FreshDefaultMutex},
    {&g_mtxCreateInstance, plexa::FreshDefaultMutex},
};

__attribute__((constructor)) void SetUpLocks() {
#ifndef PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP
  FreshConfigMutex(&CConfig::m_mtxConfig);
#endif
  plexa::ForkSafety<kForkSafeMutexes,
                    sizeof kForkSafeMutexes / sizeof kForkSafeMutexes[0]>::Register();
}

// A new empty document in memory from the C allocator, or null when memory
// runs out. Ended with EndDocument.
CConfig* NewDocument() {
  void* pBlock = SysMalloc(sizeof(CConfig));
  return pBlock != NULL ? new (pBlock, InPlace()) CConfig() : NULL;
}

void EndDocument(CConfig* pConfig) {
  pConfig->~CConfig();
  free(pConfig);
}

// How an array of records grows: a first block when no record is in use,
// then nStep slots more each time it is full.
struct SlotGrowth {
  int nFirst;
  int nStep;
};

const SlotGrowth kSectionSlots = {15, 5};
const SlotGrowth kKeySlots = {5, 5};

// Makes room for one more record in *ppSlots, an array of *pnCapacity
// records of nSlotSize bytes with nCount in use. The first block replaces
// any earlier array. On failure the array stays as it was.
bool ReserveSlot(void** ppSlots, size_t nSlotSize, int nCount, int* pnCapacity, SlotGrowth growth) {
  if (nCount == 0) {
    void* pSlots = SysMalloc(static_cast<size_t>(growth.nFirst) * nSlotSize);
    if (pSlots == NULL) return false;
    free(*ppSlots);
    *ppSlots = pSlots;
    *pnCapacity = growth.nFirst;
  } else if (nCount >= *pnCapacity) {
    int nCapacity = *pnCapacity + growth.nStep;
    void* pSlots = SysRealloc(*ppSlots, static_cast<size_t>(nCapacity) * nSlotSize);
    if (pSlots == NULL) return false;
    *ppSlots = pSlots;
    *pnCapacity = nCapacity;
  }
  return true;
}

// The records are plain memory to the arrays: moved by realloc, never
// constructed in their slots.
template <typename Record>
bool ReserveSlot(Record*& pSlots, int nCount, int& nCapacity, SlotGrowth growth) {
  void* pBlock = static_cast<void*>(pSlots);
  if (!ReserveSlot(&pBlock, sizeof(Record), nCount, &nCapacity, growth)) return false;
  pSlots = static_cast<Record*>(pBlock);
  return true;
}

bool ReserveSectionSlot(CConfig& cfg) {
  return ReserveSlot(cfg.m_pSectionHead, cfg.m_nSectionCount, cfg.m_nSectionCapacity,
                     kSectionSlots);
}

// Deep copy of one section into an empty slot; false when out of memory
// (whatever was copied stays in the slot for the caller to release).
bool CopySection(const tagSection& src, tagSection& dst) {
  if (src.m_pKeyHead != NULL) {
    dst.m_pKeyHead =
        static_cast<tagKey*>(SysCalloc(static_cast<size_t>(src.m_nKeyCapacity), sizeof(tagKey)));
    if (dst.m_pKeyHead == NULL) return false;
    dst.m_nKeyCapacity = src.m_nKeyCapacity;
    for (int i = 0; i < src.m_nKeyCount; ++i) {
      const tagKey& from = src.m_pKeyHead[i];
      tagKey& to = dst.m_pKeyHead[i];
      dst.m_nKeyCount = i + 1;  // so a failure releases what was copied
      if (from.m_strName != NULL && (to.m_strName = DupText(from.m_strName)) == NULL) {
        return false;
      }
      if (from.m_strValue != NULL && (to.m_strValue = DupText(from.m_strValue)) == NULL) {
        return false;
      }
    }
  }
  return src.m_strName == NULL || (dst.m_strName = DupText(src.m_strName)) != NULL;
}

}  // namespace

void ReleaseSections(CConfig& cfg) {
  ForgetIndex(cfg);
  if (cfg.m_pSectionHead != NULL) {
    for (int i = 0; i < cfg.m_nSectionCount; ++i) ReleaseSection(cfg.m_pSectionHead[i]);
    free(cfg.m_pSectionHead);
    cfg.m_pSectionHead = NULL;
  }
  cfg.m_nSectionCount = 0;
}

bool ReserveKeySlot(tagSection& section) {
  return ReserveSlot(section.m_pKeyHead, section.m_nKeyCount, section.m_nKeyCapacity, kKeySlots);
}

tagSection* AddSectionSlot(CConfig& cfg) {
  if (!ReserveSectionSlot(cfg)) return NULL;
  tagSection* pSlot = &cfg.m_pSectionHead[cfg.m_nSectionCount];
  MarkSectionEmpty(*pSlot);
  return pSlot;
}

tagSection* InsertSectionSlot(CConfig& cfg) {
  if (cfg.m_nSectionCount == 0 || !ReserveSectionSlot(cfg)) return NULL;
  tagSection* pLast = &cfg.m_pSectionHead[cfg.m_nSectionCount - 1];
  cfg.m_pSectionHead[cfg.m_nSectionCount] = *pLast;
  MarkSectionEmpty(*pLast);
  return pLast;
}

int UnloadDocument(CConfig& cfg) {
  if (cfg.m_strFileName == NULL) return kResultNotLoaded;
  free(cfg.m_strFileName);
  cfg.m_strFileName = NULL;
  ReleaseSections(cfg);
  return 0;
}

}  // namespace cfs

// ---- Instances ---------------------------------------------------------

CConfig::tagSection::~tagSection() { cfs::ReleaseSection(*this); }

CConfig::CConfig()
    : m_strFileName(NULL),
      m_pSectionHead(NULL),
      m_nSectionCount(0),
      m_nSectionCapacity(0),
      m_nFileType(0),
      m_nLineNo(0),
      m_bBakLocked(0) {}

CConfig::CConfig(CConfig& other) : CConfig() { cfs::PutIni(other, stdout); }

// Within this unit the constructor and destructor bind to their own
// definitions.
cfs::ScratchDocument::ScratchDocument() { new (&m_doc, cfs::InPlace()) CConfig(); }

cfs::ScratchDocument::~ScratchDocument() { m_doc.~CConfig(); }

CConfig::~CConfig() {
  cfs::ReleaseSections(*this);
  m_nSectionCapacity = 0;
  free(m_strFileName);
  m_strFileName = NULL;
}

CConfig* CConfig::GetInstance() {
  CConfig* pConfig = __atomic_load_n(&m_pOrvikCfg, __ATOMIC_ACQUIRE);
  if (pConfig != NULL) return pConfig;
  // Two threads may ask for the first time at once: create it only once.
  cfs::MutexHold hold(cfs::g_mtxCreateInstance);
  pConfig = __atomic_load_n(&m_pOrvikCfg, __ATOMIC_ACQUIRE);
  if (pConfig == NULL) {
    pConfig = cfs::NewDocument();
    __atomic_store_n(&m_pOrvikCfg, pConfig, __ATOMIC_RELEASE);
  }
  return pConfig;
}

CConfig* CConfig::NewInstance() { return cfs::NewDocument(); }

void CConfig::ReleaseInstance(CConfig* pConfig) {
  if (pConfig == NULL) return;
  {
    cfs::MutexHold hold(m_mtxConfig);
    cfs::UnloadDocument(*pConfig);
  }
  cfs::EndDocument(pConfig);
}

// ---- The document in memory ---------------------------------------------

int CConfig::FreeMemory() {
  cfs::ReleaseSections(*this);
  return 0;
}

int CConfig::UnloadFile() {
  cfs::MutexHold hold(m_mtxConfig);
  return cfs::UnloadDocument(*this);
}

CConfig::tagSection* CConfig::SearchSection(const char* pszName) {
  return cfs::FindSection(*this, pszName);
}

// A caller that takes a slot fills it and counts it itself, after edits of
// its own perhaps: the name index is built again from what it finds.
CConfig::tagSection* CConfig::AddSection() {
  cfs::ForgetIndex(*this);
  return cfs::AddSectionSlot(*this);
}

CConfig::tagSection* CConfig::InsertSection() {
  cfs::ForgetIndex(*this);
  return cfs::InsertSectionSlot(*this);
}

int CConfig::Copy(CConfig& target) {
  cfs::MutexHold hold(m_mtxConfig);
  if (&target == this) return 0;  // copying onto itself would release the source
  cfs::ReleaseSections(target);
  target.m_nSectionCapacity = 0;
  if (m_nSectionCount <= 0 || m_pSectionHead == NULL) return 0;
  target.m_pSectionHead = static_cast<tagSection*>(
      cfs::SysCalloc(static_cast<size_t>(m_nSectionCapacity), sizeof(tagSection)));
  if (target.m_pSectionHead == NULL) return cfs::kResultNoMemory;
  target.m_nSectionCapacity = m_nSectionCapacity;
  for (int i = 0; i < m_nSectionCount; ++i) {
    target.m_nSectionCount = i + 1;  // so a failure releases what was copied
    if (!cfs::CopySection(m_pSectionHead[i], target.m_pSectionHead[i])) {
      cfs::ReleaseSections(target);
      target.m_nSectionCapacity = 0;
      return cfs::kResultNoMemory;
    }
  }
  return 0;
}

int CConfig::LockBakFile() {
  m_bBakLocked = 1;
  return 0;
}
