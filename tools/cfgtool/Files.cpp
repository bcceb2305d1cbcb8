// The files cfgtool is pointed at: checked before the store sees them,
// loaded, and locked for a change.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "Cfgtool.h"
#include "Holds.h"
#include "ResultCodes.h"
#include "plexa/dir_lock.h"

namespace cfgtool {

// Follows symbolic links, since stat judges the target. *ppszWhy is written on each failure and
// left alone on success, so read it only after an answer other than kExitOk.
int ProbeFile(const char* pszPath, const char** ppszWhy) {
  struct stat st;
  if (stat(pszPath, &st) != 0) {
    // Saved at once, because later calls may change errno. ENOTDIR, a path that runs through a
    // plain file, counts as not found too, though its text comes from strerror.
    int nErr = errno;
    *ppszWhy = nErr == ENOENT ? "no such file" : strerror(nErr);
    return nErr == ENOENT || nErr == ENOTDIR ? kExitNotFound : kExitRefused;
  }
  if (S_ISDIR(st.st_mode)) {
    *ppszWhy = "is a directory";
    return kExitNotFound;
  }
  if (!S_ISREG(st.st_mode)) {
    *ppszWhy = "not a regular file";
    return kExitRefused;
  }
  return kExitOk;
}

int CheckFile(const char* pszPath) {
  const char* pszWhy = NULL;
  int nExit = ProbeFile(pszPath, &pszWhy);
  if (nExit != kExitOk) Say("%s: %s", pszPath, pszWhy);
  return nExit;
}

int LoadForReading(CConfig& doc, const char* pszPath) {
  int nExit = CheckFile(pszPath);
  if (nExit != kExitOk) return nExit;
  int nCode = doc.LoadFileRO(pszPath);
  return nCode == 0 ? kExitOk : StoreError(pszPath, "", nCode);
}

// Unlike LoadForReading, takes kResultNoSection as success, so a document without sections can
// still be changed.
int LoadForChange(CConfig& doc, const char* pszPath, bool bReadOnly) {
  int nExit = CheckFile(pszPath);
  if (nExit != kExitOk) return nExit;
  int nCode = bReadOnly ? doc.LoadFileRO(pszPath) : doc.LoadFile(pszPath);
  return nCode == 0 || nCode == cfs::kResultNoSection ? kExitOk : StoreError(pszPath, "", nCode);
}

// Loads the file only to learn whether the store accepts it; the document is dropped on return.
// RunMerge lets a flag file be without sections, but not a merge source.
int CheckInput(const char* pszPath, bool bEmptyOk) {
  int nExit = CheckFile(pszPath);
  if (nExit != kExitOk) return nExit;
  CConfig doc;
  int nCode = doc.LoadFileRO(pszPath);
  if (nCode == 0 || (nCode == cfs::kResultNoSection && bEmptyOk)) return kExitOk;
  return StoreError(pszPath, "", nCode);
}

// Only kBusy stops the caller. The lock object is the caller's and has to live as long as the
// change it covers.
int LockFor(plexa::DirLock& lock, const char* pszPath) {
  if (lock.Acquire(pszPath, g_nWaitMs) != plexa::DirLock::kBusy) return kExitOk;
  Say("%s: another cfgtool or cfgupdate kept its directory locked for %u s; nothing changed",
      pszPath, g_nWaitMs / 1000);
  return kExitLocked;
}

char* BackupPathOf(const char* pszPath) { return JoinText(pszPath, "-bak"); }

// Answers are string literals, so a caller prints them without freeing anything.
const char* BackupState(const char* pszPath) {
  char* pszBackup = BackupPathOf(pszPath);
  if (pszBackup == NULL) return "out of memory";
  cfs::HeapHold holdBackup(pszBackup);
  const char* pszWhy = NULL;
  if (ProbeFile(pszBackup, &pszWhy) != kExitOk) return "no usable -bak copy";
  CConfig doc;
  if (doc.LoadFileRO(pszBackup) != 0) return "its -bak copy does not load either";
  return "its -bak copy loads ('cfgtool recover' puts it back)";
}

}  // namespace cfgtool
