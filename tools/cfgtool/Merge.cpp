// update and restore: the store's merges, for real or as a dry run.
//
// A dry run lets the store's own merge do the work, so that what it prints
// is what the merge would write: FILE is loaded read-only into a document
// whose file name is changed to a scratch file in a private directory
// (mkdtemp under $TMPDIR, or /tmp), the merge writes there, and the scratch
// directory is removed before the tool ends. FILE and everything beside it
// stay as they are.
#include <dirent.h>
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
  const char* pszFailed;        // the report of a failed merge
  const char* pszDefaultFlags;  // the store's flag file when none is named, or null
  int (CConfig::*pfnMerge)(const char* pszSource, const char* pszFlags);
};

const Merge kUpdate = {"update failed", NULL, &CConfig::UpdateCfg};
const Merge kRestore = {"restore failed", kDefaultRestoreFlags, &CConfig::ResumeDefCfg};

// A private directory for a dry run's files, removed with what is in it.
class ScratchDir {
 public:
  ScratchDir() : m_pszDir(NULL) {}
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Makes the directory; false (errno set) when it cannot be made.
  bool Make();
  // A file name in it, in a new heap text.
  char* FileName(const char* pszName) const;

 private:
  char* m_pszDir;
};

bool ScratchDir::Make() {
  const char* pszBase = getenv("TMPDIR");
  if (pszBase == NULL || *pszBase == '\0') pszBase = "/tmp";
  m_pszDir = JoinText(pszBase, "/cfgtool-XXXXXX");
  if (m_pszDir == NULL) {
    errno = ENOMEM;
    return false;
  }
  if (mkdtemp(m_pszDir) != NULL) return true;
  free(m_pszDir);
  m_pszDir = NULL;
  return false;
}

char* ScratchDir::FileName(const char* pszName) const {
  char* pszPrefix = JoinText(m_pszDir, "/");
  if (pszPrefix == NULL) return NULL;
  char* pszFile = JoinText(pszPrefix, pszName);
  free(pszPrefix);
  return pszFile;
}

ScratchDir::~ScratchDir() {
  if (m_pszDir == NULL) return;
  DIR* pDir = opendir(m_pszDir);
  if (pDir != NULL) {
    while (struct dirent* pEntry = readdir(pDir)) {
      if (strcmp(pEntry->d_name, ".") == 0 || strcmp(pEntry->d_name, "..") == 0) continue;
      char* pszFile = FileName(pEntry->d_name);
      if (pszFile != NULL) unlink(pszFile);
      free(pszFile);
    }
    closedir(pDir);
  }
  rmdir(m_pszDir);
  free(m_pszDir);
}

// The document loaded from pszPath, its file name turned to pszScratch.
int LoadAsScratch(CConfig& doc, const char* pszPath, const char* pszScratch) {
  int nExit = LoadForChange(doc, pszPath, true);
  if (nExit != kExitOk) return nExit;
  char* pszName = JoinText(pszScratch, "");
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
  ScratchDir scratch;
  if (!scratch.Make()) {
    Say("%s: dry run: cannot make a scratch directory: %s", pszPath, strerror(errno));
    return kExitRefused;
  }
  char* pszScratchFile = scratch.FileName("cfg");
  if (pszScratchFile == NULL) {
    Say("%s: out of memory", pszPath);
    return kExitRefused;
  }
  cfs::HeapHold holdScratchFile(pszScratchFile);
  CConfig after;
  nExit = LoadAsScratch(after, pszPath, pszScratchFile);
  if (nExit != kExitOk) return nExit;
  int nCode = (after.*merge.pfnMerge)(pszSource, pszFlags);
  if (nCode != 0) return StoreError(pszPath, merge.pszFailed, nCode);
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
  if (nExit == kExitOk && pszFlagFile != NULL) nExit = CheckInput(pszFlagFile, true);
  if (nExit != kExitOk) return nExit;
  if (options.bDryRun) return DryRun(merge, pszPath, pszSource, pszFlags);
  CConfig doc;
  nExit = LoadForChange(doc, pszPath, false);
  if (nExit != kExitOk) return nExit;
  int nCode = (doc.*merge.pfnMerge)(pszSource, pszFlags);
  return nCode == 0 ? kExitOk : StoreError(pszPath, merge.pszFailed, nCode);
}

}  // namespace

int RunUpdate(char** args, int nArgs, const Options& options) {
  return RunMerge(kUpdate, args, nArgs, options);
}

int RunRestore(char** args, int nArgs, const Options& options) {
  return RunMerge(kRestore, args, nArgs, options);
}

}  // namespace cfgtool
