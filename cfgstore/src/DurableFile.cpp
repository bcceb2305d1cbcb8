// Durable file writing: replace a file through a synced temporary beside it
// (or, where that cannot be, write a stream or the file in place), keep a
// copy of one (a hard link, or the bytes where there are none), and sweep
// the temporaries that killed writers left.
#include "DurableFile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Holds.h"
#include "Sys.h"
#include "Text.h"
#include "TextRules.h"
#include "plexa/whole_file.h"

namespace cfs {
namespace {

// ---- Temporary names ----------------------------------------------------

const char kTempMark[] = ".tmp-";
const size_t kTempMarkLength = sizeof kTempMark - 1;
// ".tmp-" BOOT "-" PID "-" N at the longest: 8 hex digits, two numbers of
// at most 10 digits.
const size_t kTempSuffixMax = kTempMarkLength + 8 + 1 + 10 + 1 + 10;
// Temporaries of names up to this long (with the suffix) take the whole
// name; every file system takes names of this length.
const size_t kPlainTempNameMax = 100;
// What stands for the rest of a longer name: "~" and 8 hex digits.
const size_t kHashMarkLength = 9;

// The serial number of the last temporary name of this process.
unsigned int g_nTempSerial = 0;

// The first 8 hex digits of this boot's id; 0 until read, and when it
// cannot be read (then the age of a temporary is told by its process only).
unsigned int g_nBootTag = 0;

// Reads the 8 hex digits (lower case) at p.
bool ParseHex8(const char* p, unsigned int* pnValue) {
  unsigned int nValue = 0;
  for (int i = 0; i < 8; ++i) {
    char c = p[i];
    if (c >= '0' && c <= '9') {
      nValue = nValue << 4 | static_cast<unsigned int>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      nValue = nValue << 4 | static_cast<unsigned int>(c - 'a' + 10);
    } else {
      return false;
    }
  }
  *pnValue = nValue;
  return true;
}

unsigned int ReadBootTag() {
  int fd = SysOpen("/proc/sys/kernel/random/boot_id", O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return 0;
  char szId[9] = "";
  ssize_t nRead = SysRead(fd, szId, 8);
  SysClose(fd);
  unsigned int nTag = 0;
  return nRead == 8 && ParseHex8(szId, &nTag) ? nTag : 0;
}

unsigned int BootTag() {
  unsigned int nTag = __atomic_load_n(&g_nBootTag, __ATOMIC_RELAXED);
  if (nTag == 0) {
    nTag = ReadBootTag();
    __atomic_store_n(&g_nBootTag, nTag, __ATOMIC_RELAXED);
  }
  return nTag;
}

// Write n at p, as 8 hex digits or in decimal; return the end.
char* PutHex8(char* p, unsigned int n) {
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 7; i >= 0; --i, n >>= 4) p[i] = kDigits[n & 15];
  return p + 8;
}

char* PutDecimal(char* p, unsigned long n) {
  char aDigits[20];
  int nDigits = 0;
  do {
    aDigits[nDigits++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (nDigits > 0) *p++ = aDigits[--nDigits];
  return p;
}

unsigned int HashOf(const char* p, size_t n) {
  unsigned int nHash = 2166136261u;  // FNV-1a
  for (size_t i = 0; i < n; ++i) nHash = (nHash ^ static_cast<unsigned char>(p[i])) * 16777619u;
  return nHash;
}

// The directory of pszPath (up to and with its last "/", empty for none)
// and the temporaries' stem of its name, in a heap block with room for
// nExtra more bytes; the length of both in *pnPrefix, of the directory in
// *pnDir. Null when memory runs out.
char* TempPrefix(const char* pszPath, size_t nExtra, size_t* pnDir, size_t* pnPrefix) {
  const char* pszSlash = strrchr(pszPath, '/');
  const char* pszBase = pszSlash != NULL ? pszSlash + 1 : pszPath;
  size_t nDir = static_cast<size_t>(pszBase - pszPath);
  size_t nBase = strlen(pszBase);
  size_t nKeep = nBase;
  if (nBase + kTempSuffixMax > kPlainTempNameMax) {
    size_t nRoom = nBase > kPlainTempNameMax ? nBase : kPlainTempNameMax;
    nKeep = nRoom - kTempSuffixMax - kHashMarkLength;
  }
  bool bHashed = nKeep < nBase;
  size_t nPrefix = nDir + nKeep + (bHashed ? kHashMarkLength : 0);
  char* pszPrefix = static_cast<char*>(SysMalloc(nPrefix + nExtra + 1));
  if (pszPrefix == NULL) return NULL;
  memcpy(pszPrefix, pszPath, nDir + nKeep);
  if (bHashed) {
    pszPrefix[nDir + nKeep] = '~';
    PutHex8(pszPrefix + nDir + nKeep + 1, HashOf(pszBase, nBase));
  }
  pszPrefix[nPrefix] = '\0';
  *pnDir = nDir;
  *pnPrefix = nPrefix;
  return pszPrefix;
}

// A name beside pszPath that no other writer uses: two processes, or two
// threads, may save the same file at once.
char* TempNameFor(const char* pszPath) {
  size_t nDir = 0;
  size_t nPrefix = 0;
  char* pszTemp = TempPrefix(pszPath, kTempSuffixMax, &nDir, &nPrefix);
  if (pszTemp == NULL) return NULL;
  unsigned int nSerial = __atomic_add_fetch(&g_nTempSerial, 1, __ATOMIC_RELAXED);
  char* p = pszTemp + nPrefix;
  memcpy(p, kTempMark, kTempMarkLength);
  p = PutHex8(p + kTempMarkLength, BootTag());
  *p++ = '-';
  p = PutDecimal(p, static_cast<unsigned long>(getpid()));
  *p++ = '-';
  p = PutDecimal(p, nSerial);
  *p = '\0';
  return pszTemp;
}

// Reads 1 to nMax decimal digits at *pp, up to the character cEnd, which
// is passed over; false for anything else.
bool ParseNumber(const char** pp, char cEnd, size_t nMax, unsigned long* pnValue) {
  const char* p = *pp;
  unsigned long nValue = 0;
  size_t nDigits = 0;
  while (*p >= '0' && *p <= '9' && nDigits < nMax) {
    nValue = nValue * 10 + static_cast<unsigned long>(*p++ - '0');
    ++nDigits;
  }
  if (nDigits == 0 || *p != cEnd) return false;
  *pp = cEnd == '\0' ? p : p + 1;
  *pnValue = nValue;
  return true;
}

// Whether pszSuffix (what follows ".tmp-") is BOOT-PID-N of a process that
// has ended or of an earlier boot.
bool IsOrphanedSuffix(const char* pszSuffix) {
  unsigned int nTag = 0;
  unsigned long nPid = 0;
  unsigned long nSerial = 0;
  const char* p = pszSuffix + 9;
  if (!ParseHex8(pszSuffix, &nTag) || pszSuffix[8] != '-' || !ParseNumber(&p, '-', 10, &nPid) ||
      !ParseNumber(&p, '\0', 10, &nSerial) || nPid == 0 || nPid > INT_MAX) {
    return false;
  }
  unsigned int nBoot = BootTag();
  if (nTag != 0 && nBoot != 0 && nTag != nBoot) return true;  // an earlier boot's
  pid_t nOwner = static_cast<pid_t>(nPid);
  if (nOwner == getpid()) return false;  // another thread's save, or our own
  return SysKill(nOwner, 0) != 0 && errno == ESRCH;
}

// ---- Writing --------------------------------------------------------------

// Forces a directory entry change (a rename) to the medium. File systems
// that cannot sync a directory make it durable by themselves or not at all.
void SyncDirectoryOf(const char* pszPath) {
  const char* pszSlash = strrchr(pszPath, '/');
  char* pszDir = pszSlash == NULL      ? DupText(".")
                 : pszSlash == pszPath ? DupText("/")
                                       : DupTextN(pszPath, static_cast<size_t>(pszSlash - pszPath));
  if (pszDir == NULL) return;
  int fd = SysOpen(pszDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  free(pszDir);
  if (fd < 0) return;
  SysFsync(fd);
  SysClose(fd);
}

bool WriteAll(int fd, const char* pData, size_t nSize) {
  while (nSize > 0) {
    ssize_t nWritten = SysWrite(fd, pData, nSize);
    if (nWritten < 0 && errno == EINTR) continue;
    if (nWritten <= 0) return false;
    pData += nWritten;
    nSize -= static_cast<size_t>(nWritten);
  }
  return true;
}

// fsync is refused (EINVAL) only where there is nothing to flush.
bool Synced(int fd) { return SysFsync(fd) == 0 || errno == EINVAL; }

// Creates a fresh file for writing with nMode (less the umask); its name is
// stored in *ppszTemp. -1, with errno, when none can be made.
int CreateTemp(const char* pszPath, mode_t nMode, char** ppszTemp) {
  for (int nAttempt = 0; nAttempt < 100; ++nAttempt) {
    char* pszTemp = TempNameFor(pszPath);
    if (pszTemp == NULL) return -1;
    int fd = SysOpen(pszTemp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, nMode);
    if (fd >= 0) {
      *ppszTemp = pszTemp;
      return fd;
    }
    int nErrno = errno;
    free(pszTemp);
    errno = nErrno;
    if (nErrno != EEXIST) return -1;
  }
  return -1;
}

// Gives a new file the owner, group and mode of another: the owner and
// group where the process may set them (else they stay its own), the mode
// after them (a change of owner clears the set-id bits).
void TakeOwnerAndMode(int fd, const struct stat& like) {
  SysFchown(fd, like.st_uid, like.st_gid);
  SysFchmod(fd, like.st_mode & 07777);
}

// Whether the path names a file that holds something (following links).
bool HoldsSomething(const char* pszPath) {
  struct stat st;
  return SysStat(pszPath, &st) == 0 && st.st_size > 0;
}

// The bytes of a file, for a copy where there are no hard links: read
// without blocking, at most kMaxFileSize of them.
char* ReadWhole(const char* pszPath, size_t* pnSize) {
  int fd = SysOpen(pszPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return NULL;
  char* pData = NULL;
  if (plexa::ReadWholeFd(fd, kMaxFileSize, &g_tWholeFileCalls, &pData, pnSize) !=
      plexa::kWholeFileRead) {
    pData = NULL;
  }
  SysClose(fd);
  return pData;
}

// The steps of ReplaceFile, one for each kind of target.

// The power-safe replacement of a regular file, or the making of a new one:
// the text goes to a fresh temporary beside it, is forced to the medium and
// renamed over the name, and the directory is forced after the rename. The
// temporary is created 0600 and given the owner, group and mode of *pLike
// (the file it replaces, or the file it copies) before any byte is written,
// so no one reads the text through it meanwhile; for a new file (null
// pLike) it is created as the file it becomes, 0666 less the umask.
// *pnErrno tells why no temporary could be made.
ReplaceResult WriteThroughTemporary(const char* pszTarget, const char* pData, size_t nSize,
                                    const struct stat* pLike, int* pnErrno) {
  SweepTemporaries(pszTarget);
  char* pszTemp = NULL;
  int fd = CreateTemp(pszTarget, pLike != NULL ? 0600 : 0666, &pszTemp);
  if (fd < 0) {
    *pnErrno = errno;
    return kCannotCreate;
  }
  HeapHold holdTemp(pszTemp);
  if (pLike != NULL) TakeOwnerAndMode(fd, *pLike);
  bool bOk = WriteAll(fd, pData, nSize) && Synced(fd);
  if (SysClose(fd) != 0) bOk = false;
  if (bOk && SysRename(pszTemp, pszTarget) != 0) bOk = false;
  if (!bOk) {
    SysUnlink(pszTemp);
    return kWriteFailed;
  }
  SyncDirectoryOf(pszTarget);
  return kReplaced;
}

// The one replacement that is not power-safe, for a directory that refuses
// new files around a file that may be written: the text is written over
// the file from its start, the file cut to its length and forced to the
// medium. A power cut meanwhile leaves a mix of both texts. Only a regular
// file of its own name is written so, never one a link there points to;
// a copy's file takes the owner, group and mode of the file it copies
// (*pCopyOf) first.
ReplaceResult WriteInPlace(const char* pszTarget, const char* pData, size_t nSize,
                           const struct stat* pCopyOf) {
  int fd = SysOpen(pszTarget, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return kCannotCreate;
  struct stat st;
  if (SysFstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    SysClose(fd);
    return kCannotCreate;
  }
  if (pCopyOf != NULL) TakeOwnerAndMode(fd, *pCopyOf);
  bool bOk =
      WriteAll(fd, pData, nSize) && SysFtruncate(fd, static_cast<off_t>(nSize)) == 0 && Synced(fd);
  if (SysClose(fd) != 0) bOk = false;
  return bOk ? kReplaced : kWriteFailed;
}

// A FIFO or a device stays what it is: the text is written into it as a
// stream, which its reader takes as it comes; there is nothing to make
// durable. Opened without waiting (a FIFO that no one reads cannot be
// opened for writing), then written as any stream, waiting for the reader.
// A directory, or a socket, cannot be opened for writing.
ReplaceResult WriteStream(const char* pszTarget, const char* pData, size_t nSize) {
  int fd = SysOpen(pszTarget, O_WRONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return kCannotCreate;
  plexa::ClearNonBlocking(fd);
  bool bOk = WriteAll(fd, pData, nSize);
  if (SysClose(fd) != 0) bOk = false;
  return bOk ? kReplaced : kWriteFailed;
}

}  // namespace

ReplaceResult ReplaceFile(const char* pszPath, const char* pData, size_t nSize,
                          const struct stat* pCopyOf) {
  // The file itself, where a link to it (on the real storage) stays a link;
  // a copy's name as it is, where a link is replaced, never followed.
  char* pszTarget = pCopyOf != NULL ? DupText(pszPath) : plexa::FollowLinks(pszPath, &g_tLinkCalls);
  if (pszTarget == NULL) return kCannotCreate;
  HeapHold holdTarget(pszTarget);
  const struct stat* pLike = pCopyOf;
  struct stat st;
  if (pLike == NULL && SysStat(pszTarget, &st) == 0) {
    if (!S_ISREG(st.st_mode)) return WriteStream(pszTarget, pData, nSize);
    pLike = &st;
  }
  int nErrno = 0;
  ReplaceResult result = WriteThroughTemporary(pszTarget, pData, nSize, pLike, &nErrno);
  if (result == kCannotCreate && (nErrno == EACCES || nErrno == EPERM)) {
    return WriteInPlace(pszTarget, pData, nSize, pCopyOf);
  }
  return result;
}

KeepResult KeepCopy(const char* pszPath, const char* pszCopyPath, bool bSpareCopy) {
  char* pszSource = plexa::FollowLinks(pszPath, &g_tLinkCalls);
  if (pszSource == NULL) return kNotKept;
  HeapHold holdSource(pszSource);
  struct stat st;
  bool bKnown = SysStat(pszSource, &st) == 0;
  if (bKnown && !S_ISREG(st.st_mode)) return kCannotKeep;  // nothing a copy could hold
  if ((bSpareCopy || (bKnown && st.st_size == 0)) && HoldsSomething(pszCopyPath)) return kKept;
  char* pszTemp = TempNameFor(pszCopyPath);
  if (pszTemp == NULL) return kNotKept;
  HeapHold holdTemp(pszTemp);
  if (SysLink(pszSource, pszTemp) == 0) {
    int nRenamed = SysRename(pszTemp, pszCopyPath);
    int nErrno = errno;
    // Renamed onto another link of the same file (the copy is already this
    // file), rename does nothing and the temporary stays: remove it always.
    SysUnlink(pszTemp);
    if (nRenamed == 0) {
      SyncDirectoryOf(pszCopyPath);
      return kKept;
    }
    return nErrno == ENAMETOOLONG ? kCannotKeep : kNotKept;
  }
  if (errno == ENOENT) return kNotKept;  // nothing to keep
  if (errno == ENAMETOOLONG) return kCannotKeep;
  // No hard links here (FAT, or the file is on another file system than
  // the copy's name): copy the bytes, as the source's owner, group and mode.
  if (!bKnown) return kNotKept;
  size_t nSize = 0;
  char* pData = ReadWhole(pszSource, &nSize);
  if (pData == NULL) return kNotKept;
  ReplaceResult result = ReplaceFile(pszCopyPath, pData, nSize, &st);
  free(pData);
  return result == kReplaced ? kKept : kNotKept;
}

void SweepTemporaries(const char* pszPath) {
  size_t nDir = 0;
  size_t nPrefix = 0;
  char* pszPrefix = TempPrefix(pszPath, 0, &nDir, &nPrefix);
  if (pszPrefix == NULL) return;
  HeapHold holdPrefix(pszPrefix);
  const char* pszStem = pszPrefix + nDir;
  size_t nStem = nPrefix - nDir;
  // The directory, and then each temporary's path in the same block.
  char* pszEntryPath = static_cast<char*>(SysMalloc(nDir + NAME_MAX + 2));
  if (pszEntryPath == NULL) return;
  HeapHold holdEntryPath(pszEntryPath);
  if (nDir == 0) {
    strcpy(pszEntryPath, ".");
  } else {
    memcpy(pszEntryPath, pszPrefix, nDir);
    pszEntryPath[nDir] = '\0';
  }
  DIR* pDir = SysOpendir(pszEntryPath);
  if (pDir == NULL) return;
  while (struct dirent* pEntry = readdir(pDir)) {
    const char* pszEntry = pEntry->d_name;
    if (strncmp(pszEntry, pszStem, nStem) != 0 ||
        strncmp(pszEntry + nStem, kTempMark, kTempMarkLength) != 0 ||
        !IsOrphanedSuffix(pszEntry + nStem + kTempMarkLength)) {
      continue;
    }
    size_t nEntry = strnlen(pszEntry, NAME_MAX + 1);
    if (nEntry > NAME_MAX) continue;
    memcpy(pszEntryPath + nDir, pszEntry, nEntry + 1);
    SysUnlink(pszEntryPath);
  }
  closedir(pDir);
}

}  // namespace cfs
