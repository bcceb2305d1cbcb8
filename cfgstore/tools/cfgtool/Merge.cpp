// update and restore: the store's merges, for real or as a dry run.
//
// A dry run lets the store's own merge do the work, so that what it prints
// is what the merge would write: FILE is loaded read-only into a document
// whose file name is changed to a scratch file in a private directory
// (MakeScratchDir), the merge writes there, and the scratch directory is
// removed before the tool ends. FILE and everything beside it
// stay as they are.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "Cfgtool.h"
#include "Holds.h"
#include "plexa/dir_lock.h"

namespace cfgtool {
namespace {

struct Merge {
  const char* pszName;          // the command
  const char* pszFailed;        // the report of a failed merge
  const char* pszDefaultFlags;  // the store's flag file when none is named, or null
  int (CConfig::*pfnMerge)(const char* pszSource, const char* pszFlags);
};

const Merge kUpdate = {"update", "update failed", NULL, &CConfig::UpdateCfg};
const Merge kRestore = {"restore", "restore failed", kDefaultRestoreFlags, &CConfig::ResumeDefCfg};

// A dry run's scratch directory, removed with what is in it.
class ScratchHold {
 public:
  explicit ScratchHold(char* pszDir) : m_pszDir(pszDir) {}
  ~ScratchHold() { RemoveScratchDir(m_pszDir); }
  ScratchHold(const ScratchHold&) = delete;
  ScratchHold& operator=(const ScratchHold&) = delete;

 private:
  char* m_pszDir;
};

// The document loaded from pszPath, its file name turned to pszScratch.
int LoadAsScratch(CConfig& doc, const char* pszPath, const char* pszScratch) {
  int nExit = LoadForChange(doc, pszPath, true);
  if (nExit != kExitOk) return nExit;
  char* pszName = cfs::DupText(pszScratch);
  if (pszName == NULL) {
    Say("%s: out of memory", pszPath);
    return kExitRefused;
  }
  free(doc.m_strFileName);  // the document's own heap text
  doc.m_strFileName = pszName;
  int nCode = doc.SaveAsFile(pszScratch);
  return nCode == 0 ? kExitOk : StoreError(pszPath, "dry run: cannot write a scratch copy", nCode);
}

int DryRun(const Merge& merge, const char* pszPath, const char* pszSource, const char* pszFlags) {
  CConfig before;
  int nExit = LoadForChange(before, pszPath, true);
  if (nExit != kExitOk) return nExit;
  char* pszScratchDir = MakeScratchDir();
  if (pszScratchDir == NULL) {
    Say("%s: dry run: cannot make a scratch directory: %s", pszPath, strerror(errno));
    return kExitRefused;
  }
  ScratchHold holdScratchDir(pszScratchDir);
  char* pszScratchFile = PathIn(pszScratchDir, "cfg");
  if (pszScratchFile == NULL) {
    Say("%s: out of memory", pszPath);
    return kExitRefused;
  }
  cfs::HeapHold holdScratchFile(pszScratchFile);
  CConfig after;
  nExit = LoadAsScratch(after, pszPath, pszScratchFile);
  if (nExit != kExitOk) return nExit;
  int nCode = (after.*merge.pfnMerge)(pszSource, pszFlags);
  if (nCode != 0) return SaveError(pszPath, merge.pszFailed, nCode);
  nExit = PrintChanges(before, after, pszPath);
  return nExit == kExitNotFound ? kExitOk : nExit;
}

int RunMerge(const Merge& merge, char** args, int nArgs, const Options& options) {
  const char* pszPath = args[0];
  const char* pszSource = args[1];
  const char* pszFlags = nArgs == 3 ? args[2] : NULL;
  // A flag file the store would look for must exist: it would create it.
  const char* pszFlagFile = pszFlags != NULL ? pszFlags : merge.pszDefaultFlags;
  plexa::DirLock lock;
  int nExit = options.bDryRun ? kExitOk : LockFor(lock, pszPath);
  if (nExit == kExitOk) nExit = CheckFile(pszPath);
  if (nExit == kExitOk) nExit = CheckInput(pszSource, false);
  if (nExit == kExitOk && pszFlagFile != NULL) {
    // The user named no flag file: say which one the tool looked for.
    const char* pszWhy = NULL;
    nExit = pszFlags == NULL ? ProbeFile(pszFlagFile, &pszWhy) : kExitOk;
    if (nExit != kExitOk) {
      Say("%s: %s (the flag file of %s when no FLAG is named)", pszFlagFile, pszWhy, merge.pszName);
    } else {
      nExit = CheckInput(pszFlagFile, true);
    }
  }
  if (nExit != kExitOk) return nExit;
  if (options.bDryRun) return DryRun(merge, pszPath, pszSource, pszFlags);
  CConfig doc;
  nExit = LoadForChange(doc, pszPath, false);
  if (nExit != kExitOk) return nExit;
  int nCode = (doc.*merge.pfnMerge)(pszSource, pszFlags);
  return nCode == 0 ? kExitOk : SaveError(pszPath, merge.pszFailed, nCode);
}

}  // namespace

int RunUpdate(char** args, int nArgs, const Options& options) {
  return RunMerge(kUpdate, args, nArgs, options);
}

int RunRestore(char** args, int nArgs, const Options& options) {
  return RunMerge(kRestore, args, nArgs, options);
}

}  // namespace cfgtool
