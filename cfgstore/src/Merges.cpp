// The merges: defaults restore (ResumeDefCfg) and update merge (UpdateCfg).
#include <stdlib.h>
#include <string.h>

#include "CConfig.h"
#include "Document.h"
#include "Holds.h"
#include "Log.h"
#include "Text.h"

namespace cfs {
namespace {

const char kDefaultFlagFile[] = "/usr/local/etc/Orvik.flag";
const int kTransferBufferSize = 256;  // values travel cut to 255 characters

bool IsMarkedForRestore(const char* pszFlag) { return strtol(pszFlag, NULL, 0) == 1; }

// Whether a key is the signature of the document: the first key of its first
// or last section. A merge that changed one would write a file that no
// longer loads.
bool IsSignatureKey(CConfig& cfg, const char* pszSection, const char* pszKey) {
  const tagSection* pSection = cfg.SearchSection(pszSection);
  if (pSection == NULL || !HasFirstKey(*pSection)) return false;
  bool bEnd = pSection == &cfg.m_pSectionHead[0] ||
              pSection == &cfg.m_pSectionHead[cfg.m_nSectionCount - 1];
  return bEnd && strcmp(pSection->m_pKeyHead[0].m_strName, pszKey) == 0;
}

}  // namespace
}  // namespace cfs

int CConfig::ResumeDefCfg(const char* pszDefFile, const char* pszFlagFile) {
  if (pszDefFile == NULL) return 1;
  cfs::MutexHold hold(m_mtxConfig);
  if (m_strFileName == NULL) return -1;
  if (!IsFileExsit(pszDefFile)) return 17;
  char* pszTarget = cfs::DupText(m_strFileName);
  if (pszTarget == NULL) return 12;
  cfs::HeapHold holdTarget(pszTarget);
  CConfig defaults;
  CConfig flags;
  int nResult = defaults.LoadFile(pszDefFile);
  if (nResult == 9006) return 9006;
  if (nResult != 0) {
    cfs::Log(388, "[%s]ERR:Load Default Config File %s failed", "ResumeDefCfg", pszDefFile);
    return nResult;
  }
  const char* pszFlagPath = pszFlagFile != NULL ? pszFlagFile : cfs::kDefaultFlagFile;
  nResult = flags.LoadFile(pszFlagPath);
  if (nResult != 0 && nResult != 9006) {
    cfs::Log(413, "[%s]ERR:Load Flag Config File %s failed", "ResumeDefCfg", pszFlagPath);
    return nResult;
  }
  if (nResult == 0) {
    for (int i = 0; i < flags.m_nSectionCount; ++i) {
      const tagSection& section = flags.m_pSectionHead[i];
      for (int k = 0; k < section.m_nKeyCount; ++k) {
        const tagKey& flag = section.m_pKeyHead[k];
        if (!cfs::IsMarkedForRestore(flag.m_strValue)) continue;
        if (cfs::IsSignatureKey(defaults, section.m_strName, flag.m_strName)) continue;
        char szValue[cfs::kTransferBufferSize];
        if (InternalGetValue(section.m_strName, flag.m_strName, NULL, szValue, sizeof szValue)) {
          defaults.InternalSetValue(section.m_strName, flag.m_strName, szValue);
        }
      }
    }
  }
  BackupFile(m_strFileName);
  UnloadFile();
  int nSaved = defaults.SaveAsFile(pszTarget);
  // After a failed save the previous file is still in place: reload it, so
  // the document is never left unloaded.
  int nLoaded = LoadFile(pszTarget);
  if (nSaved != 0) return nSaved;
  return nLoaded == 0 || nLoaded == 9006 ? 0 : nLoaded;
}

int CConfig::UpdateCfg(const char* pszUpdateFile, const char* pszFlagFile) {
  if (pszUpdateFile == NULL) return 1;
  cfs::MutexHold hold(m_mtxConfig);
  if (m_strFileName == NULL) return -1;
  if (!IsFileExsit(pszUpdateFile)) return 17;
  char* pszTarget = cfs::DupText(m_strFileName);
  if (pszTarget == NULL) return 12;
  cfs::HeapHold holdTarget(pszTarget);
  CConfig update;
  CConfig flags;
  int nResult = update.LoadFile(pszUpdateFile);
  if (nResult == 9006) return 9006;
  if (nResult != 0) {
    cfs::Log(511, "[%s]ERR:Load Update Config File %s failed", "UpdateCfg", pszUpdateFile);
    return nResult;
  }
  bool bFiltering = false;
  if (pszFlagFile != NULL) {
    nResult = flags.LoadFile(pszFlagFile);
    if (nResult != 0 && nResult != 9006) {
      cfs::Log(535, "[%s]ERR:Load Flag Config File %s failed", "UpdateCfg", pszFlagFile);
      return nResult;
    }
    bFiltering = nResult == 0;
  }
  BackupFile(m_strFileName);
  for (int i = 0; i < update.m_nSectionCount; ++i) {
    const tagSection& section = update.m_pSectionHead[i];
    for (int k = 0; k < section.m_nKeyCount; ++k) {
      const char* pszKey = section.m_pKeyHead[k].m_strName;
      char szValue[cfs::kTransferBufferSize];
      if (bFiltering && (flags.InternalGetValue(section.m_strName, pszKey, "0", szValue,
                                                sizeof szValue) == NULL ||
                         strcmp(szValue, "1") != 0)) {
        continue;
      }
      if (cfs::IsSignatureKey(*this, section.m_strName, pszKey)) continue;
      if (update.InternalGetValue(section.m_strName, pszKey, NULL, szValue, sizeof szValue)) {
        InternalSetValue(section.m_strName, pszKey, szValue);
      }
    }
  }
  return SaveAsFile(pszTarget);
}
