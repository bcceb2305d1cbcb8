// What the commands of cfgtool share: exit codes, the one-line reports, the
// checks and loads of the files named, and the command entry points.
//
// The tool uses the C library only (no C++ run-time): texts it makes are
// malloc'd and freed by the function that made them (or a cfs::HeapHold).
#ifndef CFGTOOL_CFGTOOL_H
#define CFGTOOL_CFGTOOL_H

#include <stdlib.h>

#include "CConfig.h"
#include "Text.h"
#include "TextRules.h"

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

#define CFGTOOL_DEFAULT_RESTORE_FLAGS "/usr/local/etc/Orvik.flag"
const char kDefaultRestoreFlags[] = CFGTOOL_DEFAULT_RESTORE_FLAGS;

// ---- Settings of the run (global options) -------------------------------

extern bool g_bVerbose;         // the store's own log lines go to stderr
extern bool g_bQuiet;           // no reports at all: the exit status tells
extern unsigned int g_nWaitMs;  // how long a change waits for the lock

// ---- Reports ---------------------------------------------------------------

// Writes "cfgtool: TEXT" as one line on standard error (nothing with -q).
// Bytes below 0x20 and DEL are shown as \xHH, so a name or path from
// outside cannot break the line.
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

// The store's last log line ("[CConfig line N] TEXT"), which names the
// reason of a failed load: N (0: none since ForgetStoreLine) and TEXT.
struct StoreLine {
  int nNumber;
  char szText[256];
};
void ForgetStoreLine();
const StoreLine& LastStoreLine();

// ---- Texts -------------------------------------------------------------------

inline const char* TextOr(const char* psz) { return psz != NULL ? psz : ""; }

// A space or a tab, as the store's reader counts blanks.
using cfs::IsBlank;

// The head text followed by the tail in a new heap text; null when memory
// runs out.
using cfs::JoinText;

// ---- Files -------------------------------------------------------------------

// Whether pszPath names a regular file (after links) that can be read,
// without reporting: kExitOk; kExitNotFound when it is not there; else
// kExitRefused ("cannot be read: ..."). The reason in *ppszWhy. The store
// would create a missing file, and a FIFO or device could block or never
// end.
int ProbeFile(const char* pszPath, const char** ppszWhy);

// ProbeFile, reporting a failure.
int CheckFile(const char* pszPath);

// What keeps a file from being used: the exit status, the line of the
// file it concerns (0: none) and the reason in words.
struct Trouble {
  int nExit;
  int nLine;
  char szWhy[400];
};

// "cfgtool: PATH: error at line N: WHY", or "cfgtool: PATH: WHY" without a
// line; answers the exit status.
int SayTrouble(const char* pszPath, const Trouble& trouble);

// How a file is loaded: read-only or not, whether a file without sections
// will do (the store then holds its skeleton), and whether "-" stands for
// standard input (only where a file is only read: elsewhere it is a name).
struct LoadMode {
  bool bReadOnly;
  bool bEmptyOk;
  bool bStdinOk;
};

// Loads pszPath into doc as mode says, standard input read once into a
// scratch copy that the store loads: kExitOk, or the exit status with what
// went wrong in *pTrouble (not reported). A load the store refuses is
// explained by its log line and the reader's line number.
int Load(CConfig& doc, const char* pszPath, LoadMode mode, Trouble* pTrouble);

// The file the store loads for pszPath: the scratch copy of standard input
// for "-" (null until it is made), else pszPath.
const char* LoadedPath(const char* pszPath);

// Removes the scratch copy of standard input, if one was made.
void DropStdinCopy();

// Loads pszPath read-only into a private document, reporting a failure. A
// file without sections is refused: the skeleton the store puts in its
// place is not in the file.
int LoadForReading(CConfig& doc, const char* pszPath);

// Loads pszPath as a change starts from it, as the device does (a file
// without sections gives the store's skeleton). bReadOnly: for a dry run.
int LoadForChange(CConfig& doc, const char* pszPath, bool bReadOnly);

// A second input of update or restore, loaded on its own first so that a
// failure names it. bEmptyOk: a file without sections will do (an empty
// flag file marks nothing).
int CheckInput(const char* pszPath, bool bEmptyOk);

// Reports a failed save (SaveFile, a merge) of pszPath: for a file that
// cannot be written, the directory or file to blame and the system's
// reason, found by looking at them after the fact; answers kExitRefused.
int SaveError(const char* pszPath, const char* pszWhat, int nCode);

// Takes the lock for a change of pszPath (see plexa/dir_lock.h), waiting
// up to g_nWaitMs; kExitLocked (reported) when it stays taken. A directory
// without locks is changed without.
int LockFor(plexa::DirLock& lock, const char* pszPath);

// The "-bak" name of pszPath, in a new heap text (null: no memory).
char* BackupPathOf(const char* pszPath);

// Whether pszPath-bak would load; the words that say so for a report.
const char* BackupState(const char* pszPath);

// A private directory for scratch files (mkdtemp under $TMPDIR, or /tmp):
// its path in a new heap text, or null (errno set).
char* MakeScratchDir();

// "DIR/NAME" in a new heap text (null: no memory).
char* PathIn(const char* pszDir, const char* pszName);

// Removes a scratch directory with the files in it and frees pszDir (null:
// nothing to do).
void RemoveScratchDir(char* pszDir);

// ---- Commands: each answers its exit status ----------------------------------

struct Options {
  const char* pszFormat;   // show --format
  bool bDryRun;            // update, restore --dry-run
  const char* pszScript;   // batch -f
  const char* pszDefault;  // get --default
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
