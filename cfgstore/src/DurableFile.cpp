// Durable file writing: replace a file through a synced temporary beside it
// (or, where that cannot be, write a stream or the file in place), keep a
// copy of one (a hard link, or the bytes where there are none), and sweep
// the temporaries that killed writers left.
//
// The fsyncs, and why each is there (a save with a backup, SaveFile's):
//   - the new text's temporary, before its rename: otherwise the rename may
//     reach the medium before the bytes, and the file holds nothing, a part
//     of the text, or zeros;
//   - the directory, after the rename over the file: otherwise a power cut
//     after the save returned may bring the old file back;
//   - the directory, after the "-bak" is renamed into place and before the
//     file is touched, unless both names are in one directory of a file
//     system that keeps name changes in their order (KeepsNamesInOrder):
//     there the one fsync after the file's rename makes both durable, the
//     "-bak" first. Elsewhere (FAT, ext2) the two renames may reach the
//     medium in any order, or in part, and a power cut could leave the
//     file renamed and no "-bak", or neither name at all;
//   - a copied "-bak" (no hard links), before its rename, as any new text.
// A save that writes nothing forces the file that already holds its text
// (an fsync with nothing to write costs nothing), so its answer promises
// what a write's does.
#include "DurableFile.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <time.h>
#include <unistd.h>

#include "Holds.h"
#include "Sys.h"
#include "Text.h"
#include "TextRules.h"
#include "plexa/whole_file.h"

namespace cfs {
namespace {

// A heap text released with the scope; a callee may replace or free it
// through &psz.
struct OwnedText {
  char* psz;

  OwnedText() : psz(NULL) {}
  ~OwnedText() { free(psz); }
  OwnedText(const OwnedText&) = delete;
  OwnedText& operator=(const OwnedText&) = delete;
};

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

// This process's id, asked once (0: not yet). A child made by fork() asks
// again: its fork handler forgets it.
pid_t g_nOwnPid = 0;

void ForgetOwnPid() { __atomic_store_n(&g_nOwnPid, 0, __ATOMIC_RELAXED); }

__attribute__((constructor)) void ForgetOwnPidInChildren() {
  pthread_atfork(NULL, NULL, ForgetOwnPid);
}

pid_t OwnPid() {
  pid_t nPid = __atomic_load_n(&g_nOwnPid, __ATOMIC_RELAXED);
  if (nPid == 0) {
    nPid = getpid();
    __atomic_store_n(&g_nOwnPid, nPid, __ATOMIC_RELAXED);
  }
  return nPid;
}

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

// The length of the directory part of pszPath: up to and with its last
// "/", 0 for none.
size_t DirectoryLength(const char* pszPath) {
  const char* pszSlash = strrchr(pszPath, '/');
  return pszSlash != NULL ? static_cast<size_t>(pszSlash + 1 - pszPath) : 0;
}

// The directory of pszPath and the temporaries' stem of its name, in a
// heap block with room for nExtra more bytes; the length of both in
// *pnPrefix. Null when memory runs out.
char* TempPrefix(const char* pszPath, size_t nExtra, size_t* pnPrefix) {
  size_t nDir = DirectoryLength(pszPath);
  const char* pszBase = pszPath + nDir;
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
  *pnPrefix = nPrefix;
  return pszPrefix;
}

// A name beside pszPath that no other writer uses: two processes, or two
// threads, may save the same file at once.
char* TempNameFor(const char* pszPath) {
  size_t nPrefix = 0;
  char* pszTemp = TempPrefix(pszPath, kTempSuffixMax, &nPrefix);
  if (pszTemp == NULL) return NULL;
  unsigned int nSerial = __atomic_add_fetch(&g_nTempSerial, 1, __ATOMIC_RELAXED);
  char* p = pszTemp + nPrefix;
  memcpy(p, kTempMark, kTempMarkLength);
  p = PutHex8(p + kTempMarkLength, BootTag());
  *p++ = '-';
  p = PutDecimal(p, static_cast<unsigned long>(OwnPid()));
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
  if (nOwner == OwnPid()) return false;  // another thread's save, or our own
  return SysKill(nOwner, 0) != 0 && errno == ESRCH;
}

// ---- Directories ------------------------------------------------------------

// One entry as getdents64 gives it.
struct DirectoryEntry {
  uint64_t nIno;
  int64_t nOffset;
  unsigned short nLength;  // of the whole record
  unsigned char nType;
  char szName[1];
};

// The record of a name of NAME_MAX bytes, its terminator and the padding
// to 8 bytes.
const size_t kLongestEntry = (offsetof(DirectoryEntry, szName) + NAME_MAX + 1 + 7) & ~size_t(7);

// File systems that put name changes on the medium in the order they were
// made (a journal or a log): UBIFS and JFFS2 (the boards' flash), XFS;
// tmpfs and ramfs keep nothing across a power cut. Not the ext family:
// ext2, which keeps no order, has the same number as ext3 and ext4.
const uint32_t kNamesInOrder[] = {0x24051905u, 0x72b6u, 0x58465342u, 0x01021994u, 0x858458f6u};

// The directory a save changes names in, open for its listing and its
// fsync (when it can be opened: without it neither is done).
class Directory {
 public:
  // The directory of pszPathIn; null: none (every call does nothing).
  explicit Directory(const char* pszPathIn) : m_fd(-1), m_pszPrefix(NULL), m_nPrefix(0) {
    if (pszPathIn == NULL) return;
    m_nPrefix = DirectoryLength(pszPathIn);
    m_pszPrefix = DupTextN(pszPathIn, m_nPrefix);
    if (m_pszPrefix == NULL) return;
    // "a/b" is in "a/", "/b" in "/", "b" in ".".
    char* pszDir = m_nPrefix == 0   ? DupText(".")
                   : m_nPrefix == 1 ? DupText("/")
                                    : DupTextN(pszPathIn, m_nPrefix - 1);
    if (pszDir == NULL) return;
    m_fd = SysOpen(pszDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    free(pszDir);
  }
  ~Directory() {
    if (m_fd >= 0) SysClose(m_fd);
    free(m_pszPrefix);
  }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  // Forces the directory's name changes to the medium. File systems that
  // cannot sync a directory make them durable by themselves or not at all;
  // either way nothing is left to do about a failure.
  void Sync() {
    if (m_fd >= 0) SysFsync(m_fd);
  }

  bool KeepsNamesInOrder() {
    struct statfs st;
    if (m_fd < 0 || SysFstatfs(m_fd, &st) != 0) return false;
    for (uint32_t nType : kNamesInOrder) {
      if (static_cast<uint32_t>(st.f_type) == nType) return true;
    }
    return false;
  }

  // Removes the temporaries of the names pszFirst and pszSecond (paths in
  // this directory; pszSecond may be null) that no living process owns,
  // in one reading of the directory.
  void Sweep(const char* pszFirst, const char* pszSecond);

 private:
  void RemoveIfOrphaned(const char* pszEntry, const char* const* apszStems, int nStems);

  int m_fd;
  char* m_pszPrefix;  // the directory's part of a path in it
  size_t m_nPrefix;
};

void Directory::Sweep(const char* pszFirst, const char* pszSecond) {
  if (m_fd < 0) return;
  // What the temporaries' names of each begin with.
  OwnedText aPrefixes[2];
  const char* apszStems[2];
  int nStems = 0;
  const char* const apszNames[2] = {pszFirst, pszSecond};
  for (const char* pszName : apszNames) {
    size_t nPrefix = 0;
    if (pszName == NULL || (aPrefixes[nStems].psz = TempPrefix(pszName, 0, &nPrefix)) == NULL) {
      continue;
    }
    apszStems[nStems] = aPrefixes[nStems].psz + DirectoryLength(pszName);
    ++nStems;
  }
  // On the descriptor that is open for the fsync anyway (opendir would
  // open the directory once more, or stat it).
  union {
    DirectoryEntry entry;
    char aBytes[4096];
  } buffer;
  for (;;) {
    ssize_t nRead = SysGetdents(m_fd, buffer.aBytes, sizeof buffer.aBytes);
    if (nRead <= 0) return;
    for (ssize_t nAt = 0; nAt < nRead;) {
      const DirectoryEntry* pEntry = reinterpret_cast<const DirectoryEntry*>(buffer.aBytes + nAt);
      if (pEntry->nLength == 0) return;
      RemoveIfOrphaned(pEntry->szName, apszStems, nStems);
      nAt += pEntry->nLength;
    }
    // The local file systems fill the buffer while an entry fits: one that
    // left room for the longest entry gave the last of the directory, and
    // asking again only to hear "nothing more" would cost a call per save.
    if (sizeof buffer.aBytes - static_cast<size_t>(nRead) >= kLongestEntry) return;
  }
}

void Directory::RemoveIfOrphaned(const char* pszEntry, const char* const* apszStems, int nStems) {
  for (int i = 0; i < nStems; ++i) {
    size_t nStem = strlen(apszStems[i]);
    if (strncmp(pszEntry, apszStems[i], nStem) != 0 ||
        strncmp(pszEntry + nStem, kTempMark, kTempMarkLength) != 0 ||
        !IsOrphanedSuffix(pszEntry + nStem + kTempMarkLength)) {
      continue;
    }
    size_t nEntry = strnlen(pszEntry, NAME_MAX + 1);
    if (nEntry > NAME_MAX) return;
    char* pszPath = static_cast<char*>(SysMalloc(m_nPrefix + nEntry + 1));
    if (pszPath == NULL) return;
    memcpy(pszPath, m_pszPrefix, m_nPrefix);
    memcpy(pszPath + m_nPrefix, pszEntry, nEntry + 1);
    SysUnlink(pszPath);
    free(pszPath);
    return;
  }
}

// Whether two paths name entries of one directory (as written: "a/b" and
// "a/./c" are taken for two).
bool InOneDirectory(const char* pszA, const char* pszB) {
  size_t nDir = DirectoryLength(pszA);
  return nDir == DirectoryLength(pszB) && strncmp(pszA, pszB, nDir) == 0;
}

// ---- The file a path names --------------------------------------------------

// The file pszPath names, symbolic links followed (also one to a file not
// there yet), and what a stat of it says.
struct FileAt {
  char* pszPath;
  bool bThere;
  struct stat st;

  FileAt() : pszPath(NULL), bThere(false) {}
  ~FileAt() { free(pszPath); }
  FileAt(const FileAt&) = delete;
  FileAt& operator=(const FileAt&) = delete;

  // False when memory runs out. A name that is no link, or where there is
  // nothing, is known from one call.
  bool Resolve(const char* pszName) {
    bool bLink = false;
    if (SysLstat(pszName, &st) == 0) {
      bLink = S_ISLNK(st.st_mode);
      bThere = !bLink;
    }
    if (!bLink) {
      pszPath = DupText(pszName);
    } else {
      pszPath = plexa::FollowLinks(pszName, &g_tLinkCalls);
      bThere = pszPath != NULL && SysStat(pszPath, &st) == 0;
    }
    return pszPath != NULL;
  }
};

// ---- Writing --------------------------------------------------------------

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

// Whether the file at pszPath (st: what a stat of it said) is a regular
// file that holds the nSize bytes at pData and nothing else; if so, it is
// forced to the medium (a writer outside the store may have left its bytes
// in the cache only). Read only where the sizes agree, in one read of one
// byte more than the text: a file of the text's size that gives no more
// holds nothing else.
bool HoldsAlready(const char* pszPath, const struct stat& st, const char* pData, size_t nSize) {
  if (!S_ISREG(st.st_mode) || static_cast<unsigned long long>(st.st_size) != nSize) return false;
  int fd = SysOpen(pszPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) return false;
  FdHold holdFd(fd);
  char* pOld = static_cast<char*>(SysMalloc(nSize + 1));
  if (pOld == NULL) return false;
  HeapHold holdOld(pOld);
  size_t nRead = 0;
  while (nRead < nSize) {
    ssize_t n = SysRead(fd, pOld + nRead, nSize + 1 - nRead);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    nRead += static_cast<size_t>(n);
  }
  return nRead == nSize && memcmp(pOld, pData, nSize) == 0 && Synced(fd);
}

// What a temporary that is to become a file of mode nMode is created with:
// no more than that file gives everyone (its bits for others, also for
// the temporary's group, which may not be the file's), until it has the
// file's owner, group and mode.
mode_t TemporaryMode(mode_t nMode) { return 0600 | (nMode & 07) | (nMode & 07) << 3; }

// Creates a fresh file for writing with nMode (less the umask). *ppszTemp:
// the name to use (that a backup was renamed from beside pszNamedAfter;
// a rename onto a "-bak" that already was the same file leaves it, ours,
// and it goes), or null for a new name beside pszNamedAfter, then stored
// there. -1, with errno, when none can be made.
int CreateTemp(const char* pszNamedAfter, mode_t nMode, char** ppszTemp) {
  const int nFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
  if (*ppszTemp != NULL) {
    int fd = SysOpen(*ppszTemp, nFlags, nMode);
    if (fd >= 0 || errno != EEXIST) return fd;
    SysUnlink(*ppszTemp);
    fd = SysOpen(*ppszTemp, nFlags, nMode);
    if (fd >= 0 || errno != EEXIST) return fd;
    free(*ppszTemp);
    *ppszTemp = NULL;
  }
  for (int nAttempt = 0; nAttempt < 100; ++nAttempt) {
    char* pszTemp = TempNameFor(pszNamedAfter);
    if (pszTemp == NULL) return -1;
    int fd = SysOpen(pszTemp, nFlags, nMode);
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

// Gives a new file the owner, group and mode of another where it has
// others (*pNow: what it has, null: asked here): the owner and group where
// the process may set them (else they stay its own), the mode after them
// (a change of owner clears the set-id bits).
void TakeOwnerAndMode(int fd, const struct stat& like, const struct stat* pNow) {
  struct stat now;
  if (pNow == NULL) {
    if (SysFstat(fd, &now) != 0) {
      now.st_uid = ~like.st_uid;
      now.st_mode = ~like.st_mode;
    }
    pNow = &now;
  }
  bool bOwner = pNow->st_uid != like.st_uid || pNow->st_gid != like.st_gid;
  if (bOwner) SysFchown(fd, like.st_uid, like.st_gid);
  if (bOwner || (pNow->st_mode & 07777) != (like.st_mode & 07777)) {
    SysFchmod(fd, like.st_mode & 07777);
  }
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

// The steps of a replacement, one for each kind of target. None of them
// forces a directory: the caller knows which names changed where.

// The power-safe replacement of a regular file, or the making of a new one:
// the text goes to a fresh temporary beside it (named *ppszTemp, see
// CreateTemp), is forced to the medium and renamed over the name. The
// temporary is created with TemporaryMode and given the owner, group and
// mode of *pLike (the file it replaces, or the file it copies) before any
// byte is written, so no one reads the text through it meanwhile; for a
// new file (null pLike) it is created as the file it becomes, 0666 less
// the umask. *pnErrno tells why no temporary could be made.
ReplaceResult WriteThroughTemporary(const char* pszTarget, const char* pData, size_t nSize,
                                    const struct stat* pLike, char** ppszTemp, int* pnErrno) {
  int fd = CreateTemp(pszTarget, pLike != NULL ? TemporaryMode(pLike->st_mode) : 0666, ppszTemp);
  if (fd < 0) {
    *pnErrno = errno;
    return kCannotCreate;
  }
  if (pLike != NULL) TakeOwnerAndMode(fd, *pLike, NULL);
  bool bOk = WriteAll(fd, pData, nSize) && Synced(fd);
  if (SysClose(fd) != 0) bOk = false;
  if (bOk && SysRename(*ppszTemp, pszTarget) != 0) bOk = false;
  if (!bOk) {
    SysUnlink(*ppszTemp);
    return kWriteFailed;
  }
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
  if (pCopyOf != NULL) TakeOwnerAndMode(fd, *pCopyOf, &st);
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

// A regular file's replacement (or a new file's making): through a
// temporary, or in place where the directory refuses new files. pLike:
// what the file it replaces, or copies (bCopy), is; null for a new file.
ReplaceResult WriteRegular(const char* pszTarget, const char* pData, size_t nSize,
                           const struct stat* pLike, bool bCopy, char** ppszTemp) {
  int nErrno = 0;
  ReplaceResult result = WriteThroughTemporary(pszTarget, pData, nSize, pLike, ppszTemp, &nErrno);
  if (result == kCannotCreate && (nErrno == EACCES || nErrno == EPERM)) {
    return WriteInPlace(pszTarget, pData, nSize, bCopy ? pLike : NULL);
  }
  return result;
}

// ---- Backups ----------------------------------------------------------------

enum KeepResult {
  kKept = 0,    // the copy holds what the file holds: a name was made or replaced
  kSpared,      // the copy was left as it is
  kNotKept,     // not now (the file is missing, or a call failed): try again
  kCannotKeep,  // never: the file is no regular file (a FIFO, a device, a
                // directory), or a name is too long for the file system
};

// How often a backup is tried, and how far apart.
const int kBackupAttempts = 21;
const long kBackupRetryNanoseconds = 1000000;

// Makes pszCopyPath hold what the file holds (see KeepBackup), through a
// temporary named after pszNamedAfter (in pszCopyPath's directory). With
// ppszTemp, the temporary's name is handed back for the caller's next
// file (and its removal: a rename onto another name of the same file does
// nothing and leaves it); without, it is removed here.
KeepResult KeepCopy(const FileAt& file, const char* pszCopyPath, const char* pszNamedAfter,
                    bool bSpareCopy, char** ppszTemp) {
  if (file.bThere && !S_ISREG(file.st.st_mode)) return kCannotKeep;  // nothing a copy could hold
  if ((bSpareCopy || (file.bThere && file.st.st_size == 0)) && HoldsSomething(pszCopyPath)) {
    return kSpared;
  }
  OwnedText temp;
  temp.psz = TempNameFor(pszNamedAfter);
  if (temp.psz == NULL) return kNotKept;
  if (SysLink(file.pszPath, temp.psz) == 0) {
    int nRenamed = SysRename(temp.psz, pszCopyPath);
    int nErrno = errno;
    if (nRenamed != 0 || ppszTemp == NULL) SysUnlink(temp.psz);
    if (nRenamed != 0) return nErrno == ENAMETOOLONG ? kCannotKeep : kNotKept;
  } else {
    if (errno == ENOENT) return kNotKept;  // nothing to keep
    if (errno == ENAMETOOLONG) return kCannotKeep;
    // No hard links here (FAT, or the file is on another file system than
    // the copy's name): copy the bytes, as the file's owner, group and
    // mode, never following a link at the copy's name.
    if (!file.bThere) return kNotKept;
    size_t nSize = 0;
    char* pData = ReadWhole(file.pszPath, &nSize);
    if (pData == NULL) return kNotKept;
    ReplaceResult result = WriteRegular(pszCopyPath, pData, nSize, &file.st, true, &temp.psz);
    free(pData);
    if (result != kReplaced) return kNotKept;
  }
  if (ppszTemp != NULL) {
    *ppszTemp = temp.psz;
    temp.psz = NULL;
  }
  return kKept;
}

// KeepCopy, tried again after a while as long as it cannot be done now.
KeepResult KeepCopyTrying(const FileAt& file, const char* pszCopyPath, const char* pszNamedAfter,
                          bool bSpareCopy, char** ppszTemp) {
  KeepResult result = kNotKept;
  for (int nAttempt = 0; nAttempt < kBackupAttempts && result == kNotKept; ++nAttempt) {
    if (nAttempt > 0) {
      struct timespec wait = {0, kBackupRetryNanoseconds};
      nanosleep(&wait, NULL);
    }
    result = KeepCopy(file, pszCopyPath, pszNamedAfter, bSpareCopy, ppszTemp);
  }
  return result;
}

}  // namespace

ReplaceResult ReplaceFile(const char* pszPath, const char* pData, size_t nSize) {
  FileAt file;
  if (!file.Resolve(pszPath)) return kCannotCreate;
  if (file.bThere && !S_ISREG(file.st.st_mode)) return WriteStream(file.pszPath, pData, nSize);
  if (file.bThere && HoldsAlready(file.pszPath, file.st, pData, nSize)) return kReplaced;
  OwnedText temp;
  ReplaceResult result =
      WriteRegular(file.pszPath, pData, nSize, file.bThere ? &file.st : NULL, false, &temp.psz);
  if (result == kReplaced) Directory(file.pszPath).Sync();
  return result;
}

ReplaceResult ReplaceKeepingBackup(const char* pszPath, const char* pData, size_t nSize,
                                   bool bSpareBackup) {
  FileAt file;
  if (!file.Resolve(pszPath)) return kCannotCreate;
  if (file.bThere && !S_ISREG(file.st.st_mode)) return WriteStream(file.pszPath, pData, nSize);
  bool bUnchanged = file.bThere && HoldsAlready(file.pszPath, file.st, pData, nSize);
  char* pszBackup = JoinText(pszPath, "-bak");
  if (pszBackup == NULL) return kWriteFailed;
  HeapHold holdBackup(pszBackup);
  // The "-bak" lies beside the path; the temporaries of the file beside the
  // file, elsewhere where the path is a link into another directory.
  bool bOneDirectory = InOneDirectory(pszPath, file.pszPath);
  const char* pszBackupTemps = bOneDirectory ? file.pszPath : pszPath;
  Directory backupDirectory(pszPath);
  backupDirectory.Sweep(pszBackupTemps, pszBackup);
  Directory otherDirectory(bOneDirectory ? NULL : file.pszPath);
  otherDirectory.Sweep(file.pszPath, NULL);
  Directory& fileDirectory = bOneDirectory ? backupDirectory : otherDirectory;

  // In one directory the new text takes the name the backup came from.
  OwnedText temp;
  KeepResult kept = KeepCopyTrying(file, pszBackup, pszBackupTemps, bSpareBackup || bUnchanged,
                                   bOneDirectory && !bUnchanged ? &temp.psz : NULL);
  bool bBackupToSync = kept == kKept;
  if (bUnchanged) {
    if (bBackupToSync) backupDirectory.Sync();
    return kReplaced;
  }
  if (bBackupToSync && !(bOneDirectory && backupDirectory.KeepsNamesInOrder())) {
    backupDirectory.Sync();
    bBackupToSync = false;
  }
  ReplaceResult result =
      WriteRegular(file.pszPath, pData, nSize, file.bThere ? &file.st : NULL, false, &temp.psz);
  if (result == kReplaced) {
    fileDirectory.Sync();
  } else if (bBackupToSync) {
    backupDirectory.Sync();
  }
  return result;
}

void KeepBackup(const char* pszPath, bool bSpareBackup) {
  FileAt file;
  if (!file.Resolve(pszPath)) return;
  char* pszBackup = JoinText(pszPath, "-bak");
  if (pszBackup == NULL) return;
  HeapHold holdBackup(pszBackup);
  const char* pszBackupTemps = InOneDirectory(pszPath, file.pszPath) ? file.pszPath : pszPath;
  Directory backupDirectory(pszPath);
  backupDirectory.Sweep(pszBackupTemps, pszBackup);
  if (KeepCopyTrying(file, pszBackup, pszBackupTemps, bSpareBackup, NULL) == kKept) {
    backupDirectory.Sync();
  }
}

}  // namespace cfs
