// The merges: defaults restore (ResumeDefCfg) and update merge (UpdateCfg),
// with the loading of their inputs shared.
#include <stdlib.h>

#include "CConfig.h"
#include "Document.h"
#include "Holds.h"
#include "Loader.h"
#include "Log.h"
#include "ResultCodes.h"
#include "Text.h"
#include "Values.h"
#include "Writer.h"

namespace cfs {
namespace {

const char kDefaultFlagFile[] = "/usr/local/etc/Orvik.flag";
const int kTransferBufferSize = 256;  // values travel cut to 255 characters

// What tells the two merges apart in their inputs' messages.
struct MergeKind {
  const char* pszName;        // the operation
  const char* pszSourceKind;  // "Default", "Update"
  LogLine nSourceLine;
  LogLine nFlagsLine;
};

const MergeKind kRestore = {"ResumeDefCfg", "Default", kLogRestoreDefaultsNotLoaded,
                            kLogRestoreFlagsNotLoaded};
const MergeKind kUpdate = {"UpdateCfg", "Update", kLogUpdateFileNotLoaded,
                           kLogUpdateFlagsNotLoaded};

// The inputs of a merge, loaded into private documents, and a copy of the
// path the document was loaded from (the merge reloads or saves to it).
struct MergeInputs {
  ScratchDocument source;
  ScratchDocument flags;
  bool bFlagged;  // the flag file loaded with sections: only flagged keys count
  char* pszTarget;

  MergeInputs() : bFlagged(false), pszTarget(NULL) {}
  ~MergeInputs() { free(pszTarget); }
  MergeInputs(const MergeInputs&) = delete;
  MergeInputs& operator=(const MergeInputs&) = delete;
};

// Loads the source file and the flag file of a merge into *pInputs (a null
// pszFlagFile: no flag file); the caller holds m_mtxConfig. 0, or the
// merge's answer: -1 nothing loaded, 17 no source file, 12 no memory, 9006
// source without sections, or the load code of either file (logged).
int LoadMergeInputs(CConfig& cfg, const MergeKind& kind, const char* pszSourceFile,
                    const char* pszFlagFile, MergeInputs* pInputs) {
  if (cfg.m_strFileName == NULL) return kResultNotLoaded;
  if (!FileExists(pszSourceFile)) return kResultNoFile;
  pInputs->pszTarget = DupText(cfg.m_strFileName);
  if (pInputs->pszTarget == NULL) return kResultNoMemory;
  int nResult = LoadDocument(pInputs->source.Get(), pszSourceFile, false);
  if (nResult == kResultNoSection) return kResultNoSection;
  if (nResult != 0) {
    Log(kind.nSourceLine, "[%s]ERR:Load %s Config File %s failed", kind.pszName, kind.pszSourceKind,
        pszSourceFile);
    return nResult;
  }
  if (pszFlagFile == NULL) return 0;
  nResult = LoadDocument(pInputs->flags.Get(), pszFlagFile, false);
  if (nResult != 0 && nResult != kResultNoSection) {
    Log(kind.nFlagsLine, "[%s]ERR:Load Flag Config File %s failed", kind.pszName, pszFlagFile);
    return nResult;
  }
  pInputs->bFlagged = nResult == 0;
  return 0;
}

bool IsMarkedForRestore(const char* pszFlag) { return strtol(pszFlag, NULL, 0) == 1; }

// Whether the flag file gives the key exactly "1" (a missing flag reads
// "0").
bool IsMarkedForUpdate(CConfig& flags, const char* pszSection, const char* pszKey) {
  const tagKey* pFlag = FindKeyInRepeats(flags, pszSection, pszKey);
  return pFlag != NULL && pFlag->m_strValue != NULL && SameName(pFlag->m_strValue, "1");
}

}  // namespace
}  // namespace cfs

int CConfig::ResumeDefCfg(const char* pszDefFile, const char* pszFlagFile) {
  if (pszDefFile == NULL) return cfs::kResultMissingArgument;
  cfs::MutexHold hold(m_mtxConfig);
  cfs::MergeInputs inputs;
  int nResult =
      cfs::LoadMergeInputs(*this, cfs::kRestore, pszDefFile,
                           pszFlagFile != NULL ? pszFlagFile : cfs::kDefaultFlagFile, &inputs);
  if (nResult != 0) return nResult;
  CConfig& defaults = inputs.source.Get();
  const CConfig& flags = inputs.flags.Get();
  if (inputs.bFlagged) {
    for (int i = 0; i < flags.m_nSectionCount; ++i) {
      const tagSection& section = flags.m_pSectionHead[i];
      for (int k = 0; k < section.m_nKeyCount; ++k) {
        const tagKey& flag = section.m_pKeyHead[k];
        if (!cfs::IsMarkedForRestore(flag.m_strValue)) continue;
        char szValue[cfs::kTransferBufferSize];
        if (cfs::GetValueIn(*this, section.m_strName, flag.m_strName, NULL, szValue,
                            sizeof szValue)) {
          // The defaults' signature keys keep their values: the setter
          // refuses to change them.
          cfs::SetValueIn(defaults, section.m_strName, flag.m_strName, szValue);
        }
      }
    }
  }
  // The file kept as its "-bak" and the defaults written in its place, in
  // one step (neither where the file holds the result already).
  int nSaved = cfs::SaveWithBackup(defaults, inputs.pszTarget, cfs::LoadedFromNothing(*this));
  cfs::UnloadDocument(*this);
  // After a failed save the previous file is still in place: reload it, so
  // the document is never left unloaded.
  int nLoaded = cfs::LoadDocument(*this, inputs.pszTarget, false);
  if (nSaved != 0) return nSaved;
  return nLoaded == 0 || nLoaded == cfs::kResultNoSection ? 0 : nLoaded;
}

int CConfig::UpdateCfg(const char* pszUpdateFile, const char* pszFlagFile) {
  if (pszUpdateFile == NULL) return cfs::kResultMissingArgument;
  cfs::MutexHold hold(m_mtxConfig);
  cfs::MergeInputs inputs;
  int nResult = cfs::LoadMergeInputs(*this, cfs::kUpdate, pszUpdateFile, pszFlagFile, &inputs);
  if (nResult != 0) return nResult;
  CConfig& update = inputs.source.Get();
  bool bSpareBackup = cfs::LoadedFromNothing(*this);
  for (int i = 0; i < update.m_nSectionCount; ++i) {
    const tagSection& section = update.m_pSectionHead[i];
    for (int k = 0; k < section.m_nKeyCount; ++k) {
      const char* pszKey = section.m_pKeyHead[k].m_strName;
      if (inputs.bFlagged &&
          !cfs::IsMarkedForUpdate(inputs.flags.Get(), section.m_strName, pszKey)) {
        continue;
      }
      // Where the update repeats a section, the value its file gives for
      // that section and key (as the store reads it: the first repeat that
      // holds the key). Loaded values hold at most 255 characters.
      const tagKey* pValue = cfs::FindKeyInRepeats(update, section.m_strName, pszKey);
      // Refused for the document's signature keys, which keep their values.
      if (pValue != NULL) cfs::SetValueIn(*this, section.m_strName, pszKey, pValue->m_strValue);
    }
  }
  // The file kept as its "-bak" and the merged document written, in one
  // step (neither where the file holds the result already).
  return cfs::SaveWithBackup(*this, inputs.pszTarget, bSpareBackup);
}
