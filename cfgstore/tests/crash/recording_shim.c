/* The recording shim: preloaded (LD_PRELOAD) into a program of this tree by
 * the crash tests, it writes every C library call of the program that may
 * change a file or a name, with its result and the bytes of each write, to
 * the file PLEXA_CRASH_TRACE names, in the format of trace.h. It sees the
 * program's own calls and those of the libraries it loads (libCFS calls
 * the C library through its seam's table, which the loader binds to these
 * definitions).
 *
 * Streams opened for writing (fopen, fdopen) are made over the recorded
 * descriptor calls (fopencookie), since the C library's own stdio writes
 * bypass any preloaded write; fileno() of such a stream answers -1. What the
 * shim does not see, the crash tests find: they compare the replay of the
 * trace with what the program left on disk.
 *
 * C, not C++: the definitions must match the C library's declarations,
 * and both open and open64 (and the like) are defined, so this file is
 * built without _FILE_OFFSET_BITS=64. Test builds only. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

/* -2: not opened yet; -1: no trace wanted. */
static int g_fdTrace = -2;

/* pfnNext: the definition of name after this shim's (the C library's). */
#define NEXT(name)                  \
  static __typeof__(&name) pfnNext; \
  if (pfnNext == NULL) pfnNext = (__typeof__(&name))(uintptr_t)dlsym(RTLD_NEXT, #name)

static ssize_t RealWrite(int fd, const void* pData, size_t nSize) {
  NEXT(write);
  return pfnNext(fd, pData, nSize);
}

static int TraceFd(void) {
  if (g_fdTrace == -2) {
    const char* pszTrace = getenv("PLEXA_CRASH_TRACE");
    NEXT(open);
    g_fdTrace =
        pszTrace == NULL ? -1 : pfnNext(pszTrace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }
  return g_fdTrace;
}

struct Field {
  const char* p;
  size_t n;
};

static char* PutEscaped(char* pOut, const char* p, size_t n) {
  static const char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = (unsigned char)p[i];
    if (c > ' ' && c < 0x7f && c != '%') {
      *pOut++ = (char)c;
    } else {
      *pOut++ = '%';
      *pOut++ = kHex[c >> 4];
      *pOut++ = kHex[c & 15];
    }
  }
  return pOut;
}

/* Writes "NAME RESULT ERRNO FIELD..." and the line end; errno kept. */
static void Record(const char* pszName, long long nResult, int nErr, const struct Field* aFields,
                   int nFields) {
  int fd = TraceFd();
  if (fd < 0) {
    errno = nErr;
    return;
  }
  size_t nSize = strlen(pszName) + 64;
  for (int i = 0; i < nFields; ++i) nSize += 3 * aFields[i].n + 1;
  char* pLine = malloc(nSize);
  if (pLine == NULL) {
    errno = nErr;
    return;
  }
  char* p = pLine + snprintf(pLine, nSize, "%s %lld %d", pszName, nResult, nErr);
  for (int i = 0; i < nFields; ++i) {
    *p++ = ' ';
    p = PutEscaped(p, aFields[i].p, aFields[i].n);
  }
  *p++ = '\n';
  for (const char* q = pLine; q < p;) {
    ssize_t n = RealWrite(fd, q, (size_t)(p - q));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    q += n;
  }
  free(pLine);
  errno = nErr;
}

static struct Field Text(const char* psz) {
  struct Field f = {psz, strlen(psz)};
  return f;
}

/* A path as an absolute one, relative paths taken from dirfd. */
static const char* Absolute(char* pszOut, size_t nSize, int dirfd, const char* pszPath) {
  if (pszPath == NULL) return "";
  if (pszPath[0] == '/') return pszPath;
  char szDir[PATH_MAX] = ".";
  if (dirfd == AT_FDCWD) {
    if (getcwd(szDir, sizeof szDir) == NULL) strcpy(szDir, ".");
  } else {
    char szLink[64];
    snprintf(szLink, sizeof szLink, "/proc/self/fd/%d", dirfd);
    ssize_t n = readlink(szLink, szDir, sizeof szDir - 1);
    szDir[n > 0 ? n : 0] = '\0';
  }
  snprintf(pszOut, nSize, "%s/%s", szDir, pszPath);
  return pszOut;
}

/* Calls of one or two paths and up to three numbers. */
static void RecordPaths(const char* pszName, long long nResult, int nErr, int dirfd1,
                        const char* pszPath1, int dirfd2, const char* pszPath2, int nNumbers,
                        long long n1, long long n2) {
  char szPath1[2 * PATH_MAX];
  char szPath2[2 * PATH_MAX];
  char aszNumbers[2][24];
  struct Field aFields[4];
  int nFields = 0;
  aFields[nFields++] = Text(Absolute(szPath1, sizeof szPath1, dirfd1, pszPath1));
  if (pszPath2 != NULL)
    aFields[nFields++] = Text(Absolute(szPath2, sizeof szPath2, dirfd2, pszPath2));
  long long an[2] = {n1, n2};
  for (int i = 0; i < nNumbers; ++i) {
    snprintf(aszNumbers[i], sizeof aszNumbers[i], "%lld", an[i]);
    aFields[nFields++] = Text(aszNumbers[i]);
  }
  Record(pszName, nResult, nErr, aFields, nFields);
}

/* Calls of a descriptor and up to two numbers. */
static void RecordFd(const char* pszName, long long nResult, int nErr, int fd, int nNumbers,
                     long long n1, long long n2) {
  char aszNumbers[3][24];
  struct Field aFields[3];
  long long an[3] = {fd, n1, n2};
  for (int i = 0; i <= nNumbers; ++i) {
    snprintf(aszNumbers[i], sizeof aszNumbers[i], "%lld", an[i]);
    aFields[i] = Text(aszNumbers[i]);
  }
  Record(pszName, nResult, nErr, aFields, nNumbers + 1);
}

/* ---- Descriptors ------------------------------------------------------ */

static int NeedsMode(int nFlags) {
  return (nFlags & O_CREAT) != 0 || (nFlags & O_TMPFILE) == O_TMPFILE;
}

static int NoteOpen(int fd, int dirfd, const char* pszPath, int nFlags, mode_t nMode) {
  int nErr = errno;
  char szPath[2 * PATH_MAX];
  char szFlags[24];
  char szMode[24];
  snprintf(szFlags, sizeof szFlags, "%d", nFlags);
  snprintf(szMode, sizeof szMode, "%u", (unsigned)nMode);
  struct Field aFields[3] = {Text(Absolute(szPath, sizeof szPath, dirfd, pszPath)), Text(szFlags),
                             Text(szMode)};
  Record("open", fd, nErr, aFields, 3);
  return fd;
}

/* The open calls: the mode comes through "..." where the flags want one. */
#define CRASH_OPEN(name, Params, dirfd, Args)                     \
  int name Params {                                               \
    mode_t nMode = 0;                                             \
    if (NeedsMode(nFlags)) {                                      \
      va_list ap;                                                 \
      va_start(ap, nFlags);                                       \
      nMode = va_arg(ap, mode_t);                                 \
      va_end(ap);                                                 \
    }                                                             \
    NEXT(name);                                                   \
    return NoteOpen(pfnNext Args, dirfd, pszPath, nFlags, nMode); \
  }
CRASH_OPEN(open, (const char* pszPath, int nFlags, ...), AT_FDCWD, (pszPath, nFlags, nMode))
CRASH_OPEN(open64, (const char* pszPath, int nFlags, ...), AT_FDCWD, (pszPath, nFlags, nMode))
CRASH_OPEN(openat, (int dirfd, const char* pszPath, int nFlags, ...), dirfd,
           (dirfd, pszPath, nFlags, nMode))
CRASH_OPEN(openat64, (int dirfd, const char* pszPath, int nFlags, ...), dirfd,
           (dirfd, pszPath, nFlags, nMode))

int creat(const char* pszPath, mode_t nMode) {
  return open(pszPath, O_WRONLY | O_CREAT | O_TRUNC, nMode);
}
int creat64(const char* pszPath, mode_t nMode) {
  return open(pszPath, O_WRONLY | O_CREAT | O_TRUNC, nMode);
}

ssize_t write(int fd, const void* pData, size_t nSize) {
  ssize_t n = RealWrite(fd, pData, nSize);
  int nErr = errno;
  char szFd[24];
  snprintf(szFd, sizeof szFd, "%d", fd);
  struct Field aFields[2] = {Text(szFd), {(const char*)pData, n > 0 ? (size_t)n : 0}};
  Record("write", n, nErr, aFields, 2);
  return n;
}

#define CRASH_PWRITE(name, Offset)                                                \
  ssize_t name(int fd, const void* pData, size_t nSize, Offset nOffset) {         \
    NEXT(name);                                                                   \
    ssize_t n = pfnNext(fd, pData, nSize, nOffset);                               \
    int nErr = errno;                                                             \
    char szFd[24];                                                                \
    char szOffset[24];                                                            \
    snprintf(szFd, sizeof szFd, "%d", fd);                                        \
    snprintf(szOffset, sizeof szOffset, "%lld", (long long)nOffset);              \
    struct Field aFields[3] = {                                                   \
        Text(szFd), {(const char*)pData, n > 0 ? (size_t)n : 0}, Text(szOffset)}; \
    Record("pwrite", n, nErr, aFields, 3);                                        \
    return n;                                                                     \
  }
CRASH_PWRITE(pwrite, off_t)
CRASH_PWRITE(pwrite64, off64_t)

/* name(Params): the C library's call, then its record under the name
 * recorded, with the descriptor fd and up to two numbers. */
#define CRASH_FD_CALL(name, recorded, Params, Args, nNumbers, n1, n2) \
  int name Params {                                                   \
    NEXT(name);                                                       \
    int n = pfnNext Args;                                             \
    RecordFd(recorded, n, errno, fd, nNumbers, n1, n2);               \
    return n;                                                         \
  }
CRASH_FD_CALL(fsync, "fsync", (int fd), (fd), 0, 0, 0)
CRASH_FD_CALL(fdatasync, "fdatasync", (int fd), (fd), 0, 0, 0)
CRASH_FD_CALL(close, "close", (int fd), (fd), 0, 0, 0)
CRASH_FD_CALL(dup, "dup", (int fd), (fd), 0, 0, 0)
CRASH_FD_CALL(dup2, "dup2", (int fd, int fd2), (fd, fd2), 1, fd2, 0)
CRASH_FD_CALL(dup3, "dup2", (int fd, int fd2, int nFlags), (fd, fd2, nFlags), 1, fd2, 0)
CRASH_FD_CALL(fchmod, "fchmod", (int fd, mode_t nMode), (fd, nMode), 1, nMode, 0)
CRASH_FD_CALL(fchown, "fchown", (int fd, uid_t nUid, gid_t nGid), (fd, nUid, nGid), 2, (int)nUid,
              (int)nGid)
CRASH_FD_CALL(ftruncate, "ftruncate", (int fd, off_t nLength), (fd, nLength), 1, nLength, 0)
CRASH_FD_CALL(ftruncate64, "ftruncate", (int fd, off64_t nLength), (fd, nLength), 1, nLength, 0)

/* ---- Names -------------------------------------------------------------- */

/* The same for the calls of one or two paths (relative ones taken from
 * dirfd1 and dirfd2) and up to two numbers. */
#define CRASH_PATH_CALL(name, recorded, Params, Args, dirfd1, path1, dirfd2, path2, nNumbers, n1, \
                        n2)                                                                       \
  int name Params {                                                                               \
    NEXT(name);                                                                                   \
    int n = pfnNext Args;                                                                         \
    RecordPaths(recorded, n, errno, dirfd1, path1, dirfd2, path2, nNumbers, n1, n2);              \
    return n;                                                                                     \
  }
CRASH_PATH_CALL(rename, "rename", (const char* pszFrom, const char* pszTo), (pszFrom, pszTo),
                AT_FDCWD, pszFrom, AT_FDCWD, pszTo, 0, 0, 0)
CRASH_PATH_CALL(link, "link", (const char* pszFrom, const char* pszTo), (pszFrom, pszTo), AT_FDCWD,
                pszFrom, AT_FDCWD, pszTo, 0, 0, 0)
CRASH_PATH_CALL(renameat, "rename",
                (int dirfdFrom, const char* pszFrom, int dirfdTo, const char* pszTo),
                (dirfdFrom, pszFrom, dirfdTo, pszTo), dirfdFrom, pszFrom, dirfdTo, pszTo, 0, 0, 0)
CRASH_PATH_CALL(linkat, "link",
                (int dirfdFrom, const char* pszFrom, int dirfdTo, const char* pszTo, int nFlags),
                (dirfdFrom, pszFrom, dirfdTo, pszTo, nFlags), dirfdFrom, pszFrom, dirfdTo, pszTo, 0,
                0, 0)
CRASH_PATH_CALL(unlink, "unlink", (const char* pszPath), (pszPath), AT_FDCWD, pszPath, 0, NULL, 0,
                0, 0)
CRASH_PATH_CALL(rmdir, "rmdir", (const char* pszPath), (pszPath), AT_FDCWD, pszPath, 0, NULL, 0, 0,
                0)
/* The C library's remove calls unlink and rmdir inside, past this shim. */
CRASH_PATH_CALL(remove, "unlink", (const char* pszPath), (pszPath), AT_FDCWD, pszPath, 0, NULL, 0,
                0, 0)
CRASH_PATH_CALL(unlinkat, (nFlags & AT_REMOVEDIR) != 0 ? "rmdir" : "unlink",
                (int dirfd, const char* pszPath, int nFlags), (dirfd, pszPath, nFlags), dirfd,
                pszPath, 0, NULL, 0, 0, 0)
CRASH_PATH_CALL(mkdir, "mkdir", (const char* pszPath, mode_t nMode), (pszPath, nMode), AT_FDCWD,
                pszPath, 0, NULL, 1, nMode, 0)
CRASH_PATH_CALL(chmod, "chmod", (const char* pszPath, mode_t nMode), (pszPath, nMode), AT_FDCWD,
                pszPath, 0, NULL, 1, nMode, 0)
CRASH_PATH_CALL(chown, "chown", (const char* pszPath, uid_t nUid, gid_t nGid),
                (pszPath, nUid, nGid), AT_FDCWD, pszPath, 0, NULL, 2, (int)nUid, (int)nGid)
CRASH_PATH_CALL(lchown, "lchown", (const char* pszPath, uid_t nUid, gid_t nGid),
                (pszPath, nUid, nGid), AT_FDCWD, pszPath, 0, NULL, 2, (int)nUid, (int)nGid)
CRASH_PATH_CALL(truncate, "truncate", (const char* pszPath, off_t nLength), (pszPath, nLength),
                AT_FDCWD, pszPath, 0, NULL, 1, nLength, 0)
CRASH_PATH_CALL(truncate64, "truncate", (const char* pszPath, off64_t nLength), (pszPath, nLength),
                AT_FDCWD, pszPath, 0, NULL, 1, nLength, 0)

int symlink(const char* pszTarget, const char* pszPath) {
  NEXT(symlink);
  int n = pfnNext(pszTarget, pszPath);
  int nErr = errno;
  char szPath[2 * PATH_MAX];
  struct Field aFields[2] = {Text(pszTarget),
                             Text(Absolute(szPath, sizeof szPath, AT_FDCWD, pszPath))};
  Record("symlink", n, nErr, aFields, 2);
  return n;
}

/* ---- File systems --------------------------------------------------------- */

/* Where the crash tests ask for it (PLEXA_CRASH_UNORDERED), every file
 * system answers as vfat does: one that may put name changes on the medium
 * in any order, where the store saves as it does on FAT or ext2. */
#define CRASH_FSTATFS(name, Struct)                                                \
  int name(int fd, struct Struct* pStat) {                                         \
    NEXT(name);                                                                    \
    int n = pfnNext(fd, pStat);                                                    \
    if (n == 0 && getenv("PLEXA_CRASH_UNORDERED") != NULL) pStat->f_type = 0x4d44; \
    return n;                                                                      \
  }
CRASH_FSTATFS(fstatfs, statfs)
CRASH_FSTATFS(fstatfs64, statfs64)

/* ---- Streams ----------------------------------------------------------- */

static ssize_t CookieRead(void* pCookie, char* pBuffer, size_t nSize) {
  return read((int)(intptr_t)pCookie, pBuffer, nSize);
}

static ssize_t CookieWrite(void* pCookie, const char* pData, size_t nSize) {
  ssize_t n = write((int)(intptr_t)pCookie, pData, nSize);
  return n > 0 ? n : 0;
}

static int CookieSeek(void* pCookie, off64_t* pnOffset, int nWhence) {
  off64_t n = lseek64((int)(intptr_t)pCookie, *pnOffset, nWhence);
  if (n < 0) return -1;
  *pnOffset = n;
  return 0;
}

static int CookieClose(void* pCookie) { return close((int)(intptr_t)pCookie); }

/* Whether a stream of that mode may write; its open flags in *pnFlags. */
static int ModeWrites(const char* pszMode, int* pnFlags) {
  int nFlags = pszMode[0] == 'w'   ? O_WRONLY | O_CREAT | O_TRUNC
               : pszMode[0] == 'a' ? O_WRONLY | O_CREAT | O_APPEND
                                   : O_RDONLY;
  for (const char* p = pszMode + 1; *p != '\0'; ++p) {
    if (*p == '+') nFlags = (nFlags & ~O_ACCMODE) | O_RDWR;
    if (*p == 'x') nFlags |= O_EXCL;
    if (*p == 'e') nFlags |= O_CLOEXEC;
  }
  *pnFlags = nFlags;
  return (nFlags & O_ACCMODE) != O_RDONLY;
}

static FILE* CookieStream(int fd, const char* pszMode) {
  cookie_io_functions_t tCalls = {CookieRead, CookieWrite, CookieSeek, CookieClose};
  return fopencookie((void*)(intptr_t)fd, pszMode, tCalls);
}

#define CRASH_FOPEN(name)                                \
  FILE* name(const char* pszPath, const char* pszMode) { \
    int nFlags = 0;                                      \
    if (!ModeWrites(pszMode, &nFlags)) {                 \
      NEXT(name);                                        \
      return pfnNext(pszPath, pszMode);                  \
    }                                                    \
    int fd = open(pszPath, nFlags, 0666);                \
    if (fd < 0) return NULL;                             \
    FILE* pFile = CookieStream(fd, pszMode);             \
    if (pFile == NULL) {                                 \
      int nErr = errno;                                  \
      close(fd);                                         \
      errno = nErr;                                      \
    }                                                    \
    return pFile;                                        \
  }
CRASH_FOPEN(fopen)
CRASH_FOPEN(fopen64)

FILE* fdopen(int fd, const char* pszMode) {
  int nFlags = 0;
  if (ModeWrites(pszMode, &nFlags)) return CookieStream(fd, pszMode);
  NEXT(fdopen);
  return pfnNext(fd, pszMode);
}
