// recover FILE: puts FILE-bak back in place of FILE, FILE's content taking
// the name FILE-bak, so that running recover again swaps them back.
//
// Three steps, each on the medium (file and directory synced) before the
// next:
//   1. FILE-recover gets FILE's content: a hard link, or a synced copy where
//      the file system has none (FAT) or FILE is a link to another one;
//   2. FILE gets FILE-bak's content: a link (or copy) of FILE-bak renamed
//      over FILE (over the file a symbolic link FILE points to: the link
//      stays a link); FILE-bak stays;
//   3. FILE-recover is renamed to FILE-bak.
// A rename replaces its target at once, so FILE holds its old or its new
// content at every moment, and the old one is always under FILE or
// FILE-recover or FILE-bak. The copies are first written as
// FILE-recover.tmp (beside the file a link points to, for step 2), removed
// by every run before it starts.
//
// A run cut short leaves FILE-recover. The next run finishes it when FILE
// already holds FILE-bak's content (step 2 done), and starts afresh when
// FILE still holds FILE-recover's (step 1 only); a FILE-recover that holds
// neither is refused, never overwritten.
//
// With FILE missing, FILE-bak's content becomes FILE (FILE-bak stays).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Cfgtool.h"
#include "plexa/dir_lock.h"

namespace cfgtool {
namespace {

const char kAside[] = "-recover";
const char kCopySuffix[] = "-recover.tmp";

// Copies the bytes of pszFrom into a new file pszTo (same mode), synced:
// 0, or the errno of the failure (pszTo is then gone).
int CopyBytes(const char* pszFrom, const char* pszTo) {
  FILE* pFrom = fopen(pszFrom, "rb");
  if (pFrom == NULL) return errno;
  struct stat st;
  int fdTo = fstat(fileno(pFrom), &st) == 0
                 ? open(pszTo, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777)
                 : -1;
  int nErr = fdTo < 0 ? errno : 0;
  FILE* pTo = fdTo >= 0 ? fdopen(fdTo, "wb") : NULL;
  if (fdTo >= 0 && pTo == NULL) {
    nErr = errno;
    close(fdTo);
  }
  char aBuffer[8192];
  size_t nRead = 0;
  while (pTo != NULL && (nRead = fread(aBuffer, 1, sizeof aBuffer, pFrom)) > 0) {
    if (fwrite(aBuffer, 1, nRead, pTo) != nRead) break;
  }
  if (pTo != NULL) {
    if (ferror(pFrom) || ferror(pTo) || fflush(pTo) != 0) nErr = errno != 0 ? errno : EIO;
    if (nErr == 0 && fsync(fdTo) != 0 && errno != EINVAL) nErr = errno;
    if (fclose(pTo) != 0 && nErr == 0) nErr = errno;
  }
  fclose(pFrom);
  if (nErr != 0 && fdTo >= 0) unlink(pszTo);
  return nErr;
}

// Makes pszTo hold what pszFrom (a regular file, no link) holds, at once:
// a hard link at pszTemp, or a copy where links cannot be made, renamed
// over pszTo. 0, or the errno of the failure (pszTo is then as it was).
int CopyInto(const char* pszFrom, const char* pszTo, const char* pszTemp) {
  unlink(pszTemp);
  if (link(pszFrom, pszTemp) != 0) {
    int nErr = errno;
    bool bNoLinks =
        nErr == EPERM || nErr == EXDEV || nErr == EMLINK || nErr == EOPNOTSUPP || nErr == ENOSYS;
    if (!bNoLinks) return nErr;
    nErr = CopyBytes(pszFrom, pszTemp);
    if (nErr != 0) return nErr;
  }
  int nErr = rename(pszTemp, pszTo) == 0 ? 0 : errno;
  // Renaming a link over another link of the same file does nothing.
  unlink(pszTemp);
  if (nErr == 0) plexa::SyncDirectoryOf(pszTo);
  return nErr;
}

// 1 when two files hold the same bytes, 0 when not, -1 when either cannot
// be read.
int SameContent(const char* pszA, const char* pszB) {
  struct stat stA;
  struct stat stB;
  if (stat(pszA, &stA) != 0 || stat(pszB, &stB) != 0) return -1;
  if (stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino) return 1;
  if (stA.st_size != stB.st_size) return 0;
  int fdA = open(pszA, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int fdB = open(pszB, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int nSame = fdA >= 0 && fdB >= 0 ? 1 : -1;
  char aBlockA[4096];
  char aBlockB[4096];
  while (nSame == 1) {
    ssize_t nA = read(fdA, aBlockA, sizeof aBlockA);
    ssize_t nB = nA > 0 ? read(fdB, aBlockB, static_cast<size_t>(nA)) : 0;
    if (nA < 0 || nB < 0) {
      nSame = -1;
    } else if (nA == 0) {
      break;
    } else if (nB != nA || memcmp(aBlockA, aBlockB, static_cast<size_t>(nA)) != 0) {
      nSame = 0;
    }
  }
  if (fdA >= 0) close(fdA);
  if (fdB >= 0) close(fdB);
  return nSame;
}

// The names a recover of one file works with.
struct RecoverNames {
  const char* pszFile;
  char* pszReal;        // the file FILE names after links; null when missing
  char* pszBackup;      // FILE-bak
  char* pszRealBackup;  // the file FILE-bak names after links
  char* pszAside;       // FILE-recover
  char* pszAsideCopy;   // FILE-recover.tmp
  char* pszFileCopy;    // REAL-recover.tmp

  explicit RecoverNames(const char* pszPath)
      : pszFile(pszPath),
        pszReal(realpath(pszPath, NULL)),
        pszBackup(BackupPathOf(pszPath)),
        pszRealBackup(pszBackup != NULL ? realpath(pszBackup, NULL) : NULL),
        pszAside(JoinText(pszPath, kAside)),
        pszAsideCopy(JoinText(pszPath, kCopySuffix)),
        pszFileCopy(JoinText(pszReal != NULL ? pszReal : pszPath, kCopySuffix)) {}
  ~RecoverNames() {
    free(pszReal);
    free(pszBackup);
    free(pszRealBackup);
    free(pszAside);
    free(pszAsideCopy);
    free(pszFileCopy);
  }
  RecoverNames(const RecoverNames&) = delete;
  RecoverNames& operator=(const RecoverNames&) = delete;

  bool Made() const {
    return pszBackup != NULL && pszAside != NULL && pszAsideCopy != NULL && pszFileCopy != NULL;
  }
};

// Step 3, also of a run cut short.
int PutAsideBack(const RecoverNames& names) {
  if (rename(names.pszAside, names.pszBackup) == 0) {
    unlink(names.pszAside);  // left when both named the same file
    plexa::SyncDirectoryOf(names.pszBackup);
    return kExitOk;
  }
  Say("%s: its -bak copy is back, but %s cannot be renamed to %s: %s; run recover again",
      names.pszFile, names.pszAside, names.pszBackup, strerror(errno));
  return kExitRefused;
}

// A FILE-recover is there: finishes or drops the run that left it.
// kExitOk when done, -1 when a fresh run is to follow, else the failure.
int ResolveEarlierRun(const RecoverNames& names) {
  if (access(names.pszBackup, F_OK) != 0 || SameContent(names.pszFile, names.pszBackup) == 1) {
    int nExit = PutAsideBack(names);
    if (nExit == kExitOk) printf("%s: finished a recover that was cut short\n", names.pszFile);
    return nExit;
  }
  if (SameContent(names.pszFile, names.pszAside) == 1) {
    unlink(names.pszAside);
    return -1;
  }
  Say("%s: %s, left by a recover that was cut short, holds neither this file nor its -bak "
      "copy; move it away first",
      names.pszFile, names.pszAside);
  return kExitRefused;
}

// FILE-bak must be a file the store loads.
int CheckBackup(const RecoverNames& names) {
  const char* pszWhy = NULL;
  int nExit = ProbeFile(names.pszBackup, &pszWhy);
  if (nExit != kExitOk) {
    Say("%s: no -bak copy to put back: %s: %s", names.pszFile, names.pszBackup, pszWhy);
    return nExit;
  }
  CConfig doc;
  int nCode = doc.LoadFileRO(names.pszBackup);
  if (nCode == 0 && names.pszRealBackup != NULL) return kExitOk;
  Say("%s: its -bak copy does not load: %s (%d); nothing changed", names.pszFile, CodeText(nCode),
      nCode);
  return kExitRefused;
}

int Recover(const RecoverNames& names) {
  unlink(names.pszAsideCopy);
  unlink(names.pszFileCopy);
  if (access(names.pszAside, F_OK) == 0) {
    int nExit = ResolveEarlierRun(names);
    if (nExit >= 0) return nExit;
  }
  int nExit = CheckBackup(names);
  if (nExit != kExitOk) return nExit;
  const char* pszWhy = NULL;
  nExit = ProbeFile(names.pszFile, &pszWhy);
  if (nExit == kExitNotFound && names.pszReal == NULL) {
    int nErr = CopyInto(names.pszRealBackup, names.pszFile, names.pszAsideCopy);
    if (nErr == 0) return kExitOk;
    Say("%s: cannot put its -bak copy in place: %s", names.pszFile, strerror(nErr));
    return kExitRefused;
  }
  if (nExit != kExitOk) {
    Say("%s: %s", names.pszFile, pszWhy);
    return nExit;
  }
  int nErr = CopyInto(names.pszReal, names.pszAside, names.pszAsideCopy);
  if (nErr != 0) {
    Say("%s: cannot keep its content as %s: %s; nothing changed", names.pszFile, names.pszAside,
        strerror(nErr));
    return kExitRefused;
  }
  nErr = CopyInto(names.pszRealBackup, names.pszReal, names.pszFileCopy);
  if (nErr != 0) {
    unlink(names.pszAside);
    Say("%s: cannot put its -bak copy in place: %s; nothing changed", names.pszFile,
        strerror(nErr));
    return kExitRefused;
  }
  return PutAsideBack(names);
}

}  // namespace

int RunRecover(char** args, int, const Options&) {
  plexa::DirLock lock;
  int nExit = LockFor(lock, args[0]);
  if (nExit != kExitOk) return nExit;
  RecoverNames names(args[0]);
  if (names.Made()) return Recover(names);
  Say("%s: out of memory", args[0]);
  return kExitRefused;
}

}  // namespace cfgtool
