// What the commands of cfgtool share: exit codes, the one-line reports, the
// checks and loads of the files named, and the command entry points.
//
// The tool uses the C library only (no C++ run-time): texts it makes are
// malloc'd and freed by the function that made them (or a cfs::HeapHold).
#ifndef CFGTOOL_CFGTOOL_H
#define CFGTOOL_CFGTOOL_H

#include <stdlib.h>

#include "CConfig.h"

namespace plexa {
class DirLock;
}

namespace cfgtool {

typedef CConfig::tagSection tagSection;
typedef CConfig::tagKey tagKey;

enum ExitCode {
  kExitOk = 0,
  kExitNotFound = 1,  // a file, section or key that is not there; diff: the files differ
  kExitUsage = 2,
  kExitRefused = 3,  // the store refused or failed, a change was refused, output not written
  kExitLocked = 4,   // another program kept FILE's directory locked for the whole wait
};

const char kDefaultRestoreFlags[] = "/usr/local/etc/Orvik.flag";

// ---- Settings of the run (global options) -------------------------------

extern bool g_bVerbose;         // the store's own log lines go to stderr
extern unsigned int g_nWaitMs;  // how long a change waits for the lock

// ---- Reports ---------------------------------------------------------------

// Writes "cfgtool: TEXT" as one line on standard error. Bytes below 0x20 and
// DEL are shown as \xHH, so a name or path from outside cannot break the line.
void Say(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// Where a change is refused: the file, and the line of a batch script (0:
// a single command). Reports about a batch line end in "; nothing changed".
struct Where {
  const char* pszPath;
  int nLine;
};

// "cfgtool: PATH: [batch line N: ]TEXT[; nothing changed]".
void SayAbout(const Where& where, const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

// The store's result code in words.
const char* CodeText(int nCode);

// "cfgtool: PATH: [WHAT: ]WORDS (CODE)"; answers kExitRefused.
int StoreError(const char* pszPath, const char* pszWhat, int nCode);

// "cfgtool: WHAT (see cfgtool --help)"; answers kExitUsage.
int UsageError(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// ---- Texts -------------------------------------------------------------------

inline const char* TextOr(const char* psz) { return psz != NULL ? psz : ""; }

// A space or a tab, as the store's reader counts blanks.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// pszA followed by pszB in a new heap text; null when memory runs out.
char* JoinText(const char* pszA, const char* pszB);

// ---- Files -------------------------------------------------------------------

// Whether pszPath names a regular file (after links), without reporting:
// kExitOk, or the exit code with the reason in *ppszWhy. The store would
// create a missing file, and a FIFO or device could block or never end.
int ProbeFile(const char* pszPath, const char** ppszWhy);

// ProbeFile, reporting a failure.
int CheckFile(const char* pszPath);

// Loads pszPath read-only into a private document. A file without sections
// is refused: the skeleton the store puts in its place is not in the file.
int LoadForReading(CConfig& doc, const char* pszPath);

// Loads pszPath as a change starts from it, as the device does (a file
// without sections gives the store's skeleton). bReadOnly: for a dry run.
int LoadForChange(CConfig& doc, const char* pszPath, bool bReadOnly);

// A second input of update or restore, loaded on its own first so that a
// failure names it. bEmptyOk: a file without sections will do (an empty
// flag file marks nothing).
int CheckInput(const char* pszPath, bool bEmptyOk);

// Takes the lock for a change of pszPath (see plexa/dir_lock.h), waiting
// up to g_nWaitMs; kExitLocked (reported) when it stays taken. A directory
// without locks is changed without.
int LockFor(plexa::DirLock& lock, const char* pszPath);

// The "-bak" name of pszPath, in a new heap text (null: no memory).
char* BackupPathOf(const char* pszPath);

// Whether pszPath-bak would load; the words that say so for a report.
const char* BackupState(const char* pszPath);

// ---- Commands: each answers its exit status ----------------------------------

struct Options {
  const char* pszFormat;  // show --format
  bool bDryRun;           // update, restore --dry-run
  const char* pszScript;  // batch -f
};

typedef int CommandRun(char** args, int nArgs, const Options& options);
CommandRun RunSections, RunKeys, RunGet, RunShow, RunCheck, RunDiff;     // read
CommandRun RunSet, RunDel, RunBatch, RunUpdate, RunRestore, RunRecover;  // change

// Whether pszFormat names a format of show.
bool IsShowFormat(const char* pszFormat);

// Prints, in diff's form, what changes from document a to document b;
// answers kExitOk when nothing does, kExitNotFound when something does,
// kExitRefused (reported about pszPath) when memory runs out.
int PrintChanges(CConfig& a, CConfig& b, const char* pszPath);

}  // namespace cfgtool

#endif  // CFGTOOL_CFGTOOL_H
