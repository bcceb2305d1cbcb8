// The files cfgtool is pointed at: checked before the store sees them,
// loaded (standard input through a scratch copy), explained when the store
// refuses them, and locked for a change.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "Cfgtool.h"
#include "FileText.h"
#include "Holds.h"
#include "LogLines.h"
#include "ResultCodes.h"
#include "Signatures.h"
#include "TextRules.h"
#include "plexa/dir_lock.h"

namespace cfgtool {
namespace {

// ---- Standard input ------------------------------------------------------------

const char kStdinName[] = "-";
const char kTooLarge[] = "more than 8 MiB, the most the store reads of a file";

// The scratch copy of standard input and its directory, made on the first
// "-" and removed by DropStdinCopy.
char* g_pszStdinDir = NULL;
char* g_pszStdinCopy = NULL;

bool IsStdin(const char* pszPath) { return strcmp(pszPath, kStdinName) == 0; }

// Writes a new file (mode 0600) holding nSize bytes; false (errno set) on
// a failure.
bool WriteNewFile(const char* pszPath, const char* pData, size_t nSize) {
  int fd = open(pszPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t nDone = 0;
  while (nDone < nSize) {
    ssize_t n = write(fd, pData + nDone, nSize - nDone);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    nDone += static_cast<size_t>(n);
  }
  int nErr = errno;
  close(fd);
  errno = nErr;
  return nDone == nSize;
}

// Copies standard input (at most what the store reads of a file) into the
// scratch copy; kExitOk, or the exit status with the reason.
int CopyStdin(Trouble* pTrouble) {
  if (g_pszStdinCopy != NULL) return kExitOk;
  char* pData = NULL;
  size_t nSize = 0;
  StreamResult result = ReadStream(stdin, cfs::kMaxFileSize, &pData, &nSize);
  cfs::HeapHold holdData(pData);
  const char* pszWhy = result == kStreamTooLong    ? kTooLarge
                       : result == kStreamNoMemory ? "out of memory"
                       : result == kStreamFailed   ? "read error"
                                                   : NULL;
  if (pszWhy == NULL) {
    g_pszStdinDir = MakeScratchDir();
    g_pszStdinCopy = g_pszStdinDir != NULL ? PathIn(g_pszStdinDir, "stdin") : NULL;
    if (g_pszStdinCopy == NULL || !WriteNewFile(g_pszStdinCopy, pData, nSize)) {
      pszWhy = strerror(errno);
      DropStdinCopy();
    }
  }
  if (pszWhy == NULL) return kExitOk;
  pTrouble->nExit = kExitRefused;
  snprintf(pTrouble->szWhy, sizeof pTrouble->szWhy, "cannot be read: %s", pszWhy);
  return kExitRefused;
}

// ---- Why the store refused a file --------------------------------------------------

// The reason of each of the store's log lines that ends a failed load.
struct Reason {
  int nLogLine;
  const char* pszWords;  // a format taking nLimit, when not 0
  size_t nLimit;
  bool bAtLine;  // names the reader's line
};

const char kHeaderWords[] = "the first section must be ";
const char kTailWords[] = "the last section must be ";

const Reason kReasons[] = {
    {cfs::kLogNoEquals, "no \"=\" after the key name", 0, true},
    {cfs::kLogKeyNameEmpty, "a key line without a name (it starts with \"=\")", 0, true},
    {cfs::kLogKeyNameLength, "a key name longer than %zu characters", cfs::kMaxNameLength, true},
    {cfs::kLogValueLength, "a value longer than %zu characters", cfs::kMaxValueLength, true},
    {cfs::kLogNoOpenBracket, "text before the first section", 0, true},
    {cfs::kLogNoCloseBracket, "no \"]\" after the section name", 0, true},
    {cfs::kLogCharAfterBracket, "text after the \"]\" of the section name", 0, true},
    {cfs::kLogSectionNameLength, "a section name empty or longer than %zu characters",
     cfs::kMaxNameLength, true},
    {cfs::kLogLoadRoHeader, kHeaderWords, 0, true},
    {cfs::kLogLoadHeader, kHeaderWords, 0, true},
    {cfs::kLogLoadRoTailShape, kTailWords, 0, true},
    {cfs::kLogLoadRoTailSignature, kTailWords, 0, true},
    {cfs::kLogLoadTailShape, kTailWords, 0, true},
    {cfs::kLogLoadTailSignature, kTailWords, 0, true},
    {cfs::kLogReadFault, "read error", 0, false},
};

// Appends "[system] with dvr=plexa9000 first, or [oxlen] ..." for rows.
void AppendSignatures(char* pszText, size_t nSize, const cfs::SignatureRows& rows) {
  size_t nUsed = strlen(pszText);
  for (size_t i = 0; i < sizeof rows / sizeof rows[0] && nUsed < nSize; ++i) {
    int n = snprintf(pszText + nUsed, nSize - nUsed, "%s[%s] with %s=%s first",
                     i > 0 ? ", or " : "", rows[i].pszSection, rows[i].pszKey, rows[i].pszValue);
    if (n < 0) return;
    nUsed += static_cast<size_t>(n);
  }
}

// A file whose type the store did not recognise: the first line that is
// neither blank nor a comment does not start a section.
void ExplainFileType(const char* pszFile, const char* pszPath, Trouble* pTrouble) {
  TextFacts facts;
  if (!ScanText(pszFile, &facts) || facts.nFirstLine == 0) {
    snprintf(pTrouble->szWhy, sizeof pTrouble->szWhy, "%s (%d)", CodeText(cfs::kResultUnrecognised),
             cfs::kResultUnrecognised);
    return;
  }
  pTrouble->nLine = facts.nFirstLine;
  if (facts.bFirstIsCr) {
    snprintf(pTrouble->szWhy, sizeof pTrouble->szWhy,
             "a line holding only a carriage return before the first section: the file has DOS "
             "(CRLF) line ends; convert it with: sed -i 's/\\r$//' %s",
             pszPath);
  } else {
    snprintf(pTrouble->szWhy, sizeof pTrouble->szWhy,
             "the first line that is not blank or a comment does not start a section (\"[\")");
  }
}

// Why the store refused pszFile (named pszPath on the command line) with
// nCode: the reason of its last log line and the reader's line.
void Explain(const CConfig& doc, const char* pszFile, const char* pszPath, int nCode,
             Trouble* pTrouble) {
  pTrouble->nExit = kExitRefused;
  if (nCode == cfs::kResultUnrecognised) {
    ExplainFileType(pszFile, pszPath, pTrouble);
    return;
  }
  int nLogLine = LastStoreLine().nNumber;
  for (const Reason& reason : kReasons) {
    if (reason.nLogLine != nLogLine) continue;
    snprintf(pTrouble->szWhy, sizeof pTrouble->szWhy, reason.pszWords, reason.nLimit);
    if (reason.pszWords == kHeaderWords) {
      AppendSignatures(pTrouble->szWhy, sizeof pTrouble->szWhy, cfs::kHeaderSignatures);
    } else if (reason.pszWords == kTailWords) {
      AppendSignatures(pTrouble->szWhy, sizeof pTrouble->szWhy, cfs::kTailSignatures);
    }
    if (reason.bAtLine) pTrouble->nLine = doc.m_nLineNo;
    return;
  }
  // A line without words of its own here: the store's.
  const char* pszStore = LastStoreLine().szText;
  snprintf(pTrouble->szWhy, sizeof pTrouble->szWhy, "%s (%d)%s%s", CodeText(nCode), nCode,
           *pszStore != '\0' ? ": " : "", pszStore);
}

// ---- Why a save failed ---------------------------------------------------------------

// The system's reason why nothing can be written into pszDir, found after
// the fact: 0 when none is seen.
int WhyNotWritable(const char* pszDir) {
  if (access(pszDir, W_OK | X_OK) != 0) return errno;  // EACCES, EROFS, ...
  struct statvfs st;
  if (statvfs(pszDir, &st) != 0) return 0;
  // Root may use the blocks kept back for it.
  bool bRoot = geteuid() == 0;
  fsblkcnt_t nBlocks = bRoot ? st.f_bfree : st.f_bavail;
  fsfilcnt_t nFiles = bRoot ? st.f_ffree : st.f_favail;
  if (nBlocks == 0 || (st.f_files > 0 && nFiles == 0)) return ENOSPC;
  return 0;
}

bool IsWriteFailure(int nCode) {
  return nCode == cfs::kResultCannotCreate || nCode == cfs::kResultWriteFailed ||
         nCode == cfs::kResultCardCannotCreate || nCode == cfs::kResultCardWriteFailed;
}

}  // namespace

// ---- Scratch directories --------------------------------------------------------------

char* MakeScratchDir() {
  const char* pszBase = getenv("TMPDIR");
  if (pszBase == NULL || *pszBase == '\0') pszBase = "/tmp";
  char* pszDir = JoinText(pszBase, "/cfgtool-XXXXXX");
  if (pszDir == NULL) {
    errno = ENOMEM;
    return NULL;
  }
  if (mkdtemp(pszDir) != NULL) return pszDir;
  int nErr = errno;
  free(pszDir);
  errno = nErr;
  return NULL;
}

char* PathIn(const char* pszDir, const char* pszName) {
  char* pszPrefix = JoinText(pszDir, "/");
  if (pszPrefix == NULL) return NULL;
  char* pszFile = JoinText(pszPrefix, pszName);
  free(pszPrefix);
  return pszFile;
}

void RemoveScratchDir(char* pszDir) {
  if (pszDir == NULL) return;
  DIR* pDir = opendir(pszDir);
  if (pDir != NULL) {
    while (struct dirent* pEntry = readdir(pDir)) {
      if (strcmp(pEntry->d_name, ".") == 0 || strcmp(pEntry->d_name, "..") == 0) continue;
      char* pszFile = PathIn(pszDir, pEntry->d_name);
      if (pszFile != NULL) unlink(pszFile);
      free(pszFile);
    }
    closedir(pDir);
  }
  rmdir(pszDir);
  free(pszDir);
}

// ---- Checking and loading -------------------------------------------------------------

int ProbeFile(const char* pszPath, const char** ppszWhy) {
  // One reason at a time: the tool is single-threaded.
  static char s_szWhy[160];
  struct stat st;
  const char* pszKind = NULL;
  int nErr = 0;
  if (stat(pszPath, &st) != 0) {
    nErr = errno;
    if (nErr == ENOENT || nErr == ENOTDIR) {
      *ppszWhy = nErr == ENOENT ? "no such file" : strerror(nErr);
      return kExitNotFound;
    }
  } else if (S_ISDIR(st.st_mode)) {
    pszKind = "a directory";
  } else if (S_ISFIFO(st.st_mode)) {
    pszKind = "a FIFO";
  } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    pszKind = "a device";
  } else if (!S_ISREG(st.st_mode)) {
    pszKind = "not a regular file";
  } else if (static_cast<unsigned long long>(st.st_size) > cfs::kMaxFileSize) {
    pszKind = kTooLarge;
  } else {
    int fd = open(pszPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      return kExitOk;
    }
    nErr = errno;
  }
  snprintf(s_szWhy, sizeof s_szWhy, "cannot be read: %s",
           pszKind != NULL ? pszKind : strerror(nErr));
  *ppszWhy = s_szWhy;
  return kExitRefused;
}

int CheckFile(const char* pszPath) {
  const char* pszWhy = NULL;
  int nExit = ProbeFile(pszPath, &pszWhy);
  if (nExit != kExitOk) Say("%s: %s", pszPath, pszWhy);
  return nExit;
}

int SayTrouble(const char* pszPath, const Trouble& trouble) {
  if (trouble.nLine > 0) {
    Say("%s: error at line %d: %s", pszPath, trouble.nLine, trouble.szWhy);
  } else {
    Say("%s: %s", pszPath, trouble.szWhy);
  }
  return trouble.nExit;
}

const char* LoadedPath(const char* pszPath) { return IsStdin(pszPath) ? g_pszStdinCopy : pszPath; }

void DropStdinCopy() {
  free(g_pszStdinCopy);
  g_pszStdinCopy = NULL;
  RemoveScratchDir(g_pszStdinDir);
  g_pszStdinDir = NULL;
}

int Load(CConfig& doc, const char* pszPath, LoadMode mode, Trouble* pTrouble) {
  pTrouble->nExit = kExitOk;
  pTrouble->nLine = 0;
  pTrouble->szWhy[0] = '\0';
  bool bStdin = mode.bStdinOk && IsStdin(pszPath);
  if (bStdin && CopyStdin(pTrouble) != kExitOk) return pTrouble->nExit;
  const char* pszFile = bStdin ? g_pszStdinCopy : pszPath;
  const char* pszWhy = NULL;
  int nExit = ProbeFile(pszFile, &pszWhy);
  if (nExit != kExitOk) {
    pTrouble->nExit = nExit;
    snprintf(pTrouble->szWhy, sizeof pTrouble->szWhy, "%s", pszWhy);
    return nExit;
  }
  ForgetStoreLine();
  int nCode = mode.bReadOnly ? doc.LoadFileRO(pszFile) : doc.LoadFile(pszFile);
  if (nCode == 0 || (nCode == cfs::kResultNoSection && mode.bEmptyOk)) return kExitOk;
  Explain(doc, pszFile, pszPath, nCode, pTrouble);
  return pTrouble->nExit;
}

namespace {

int LoadReporting(CConfig& doc, const char* pszPath, LoadMode mode) {
  Trouble trouble;
  int nExit = Load(doc, pszPath, mode, &trouble);
  return nExit == kExitOk ? kExitOk : SayTrouble(pszPath, trouble);
}

}  // namespace

int LoadForReading(CConfig& doc, const char* pszPath) {
  return LoadReporting(doc, pszPath, LoadMode{true, false, true});
}

int LoadForChange(CConfig& doc, const char* pszPath, bool bReadOnly) {
  return LoadReporting(doc, pszPath, LoadMode{bReadOnly, true, false});
}

int CheckInput(const char* pszPath, bool bEmptyOk) {
  CConfig doc;
  return LoadReporting(doc, pszPath, LoadMode{true, bEmptyOk, false});
}

int SaveError(const char* pszPath, const char* pszWhat, int nCode) {
  const char* pszSep = *pszWhat != '\0' ? ": " : "";
  if (!IsWriteFailure(nCode)) return StoreError(pszPath, pszWhat, nCode);
  // The store writes beside the file a link points to.
  char* pszReal = realpath(pszPath, NULL);
  char* pszDir = plexa::DirectoryOf(pszReal != NULL ? pszReal : pszPath);
  free(pszReal);
  int nErr = pszDir != NULL ? WhyNotWritable(pszDir) : 0;
  if (nErr != 0) {
    Say("%s: %s%scannot save: %s: %s", pszPath, pszWhat, pszSep, pszDir, strerror(nErr));
  } else {
    Say("%s: %s%scannot save: %s (%d)", pszPath, pszWhat, pszSep, CodeText(nCode), nCode);
  }
  free(pszDir);
  return kExitRefused;
}

int LockFor(plexa::DirLock& lock, const char* pszPath) {
  if (lock.Acquire(pszPath, g_nWaitMs) != plexa::DirLock::kBusy) return kExitOk;
  Say("%s: another cfgtool or cfgupdate kept its directory locked for %u s; nothing changed",
      pszPath, g_nWaitMs / 1000);
  return kExitLocked;
}

char* BackupPathOf(const char* pszPath) { return JoinText(pszPath, "-bak"); }

const char* BackupState(const char* pszPath) {
  if (IsStdin(pszPath)) return NULL;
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
