// cfgtool: looks at and changes configuration files with the device's own
// store (libCFS), so that what it reports and writes is what the device
// would read and write. Usage() lists the commands, options and exit codes.
//
// Reads load a private document read-only and never write or create
// anything. Changes take the directory lock (plexa/dir_lock.h) for their
// whole load-change-save and go through the store's save paths, which keep
// the previous file under FILE-bak. No file is created but FILE's backup
// and recover's own (see tools/cfgtool/Recover.cpp): every file named (or
// the default flag file) must exist, since the store would otherwise
// create it empty.
//
// Errors are the tool's own lines, one per failure on standard error;
// libCFS's log lines are printed before them only with -v.
#include "cfgtool/Cfgtool.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plexa/stdout_check.h"
#include "plexa/version.h"

namespace cfgtool {
namespace {

// In milliseconds this is 3,600,000, which fits an unsigned int, so the product in ParseWait
// cannot overflow.
const unsigned int kMaxWaitSeconds = 3600;

// The whole text is one printf format whose single argument is the default flag file, so a percent
// sign added to it has to be written twice.
void Usage() {
  printf(
      "usage: cfgtool [-v] [-w SECONDS] COMMAND [OPTIONS] ARGS...\n"
      "\n"
      "Looks at and changes the camera's configuration files through libCFS.\n"
      "\n"
      "Commands that read (they never write anything):\n"
      "  sections FILE                  the section names, one a line\n"
      "  keys FILE SECTION              the key names of SECTION, one a line\n"
      "  get FILE SECTION [KEY]         the value of KEY, or SECTION as key=value lines\n"
      "  show [--format=F] FILE [SECTION]\n"
      "                                 FILE (or one SECTION) as the store reads it, in\n"
      "                                 format F: ini (default), sh, json or lines\n"
      "  check FILE...                  whether the store loads each FILE, one line each,\n"
      "                                 with warnings for what loads but surprises\n"
      "  diff A B                       what changes from A to B\n"
      "  update --dry-run FILE UPDATE [FLAG]\n"
      "  restore --dry-run FILE DEFAULTS [FLAG]\n"
      "                                 what update or restore would change, as diff\n"
      "                                 prints it\n"
      "\n"
      "Commands that change FILE (saved once, the previous file kept as FILE-bak):\n"
      "  set FILE SECTION KEY VALUE     store VALUE (a new key ends its section, a new\n"
      "                                 section goes before the last one)\n"
      "  del FILE SECTION [KEY]         delete KEY, or SECTION with its keys (every\n"
      "                                 one of that name); not the first or last\n"
      "                                 section, nor their first keys\n"
      "  batch [-f SCRIPT] FILE         run the set and del lines of SCRIPT (default:\n"
      "                                 standard input) on FILE: all of them or none\n"
      "  update FILE UPDATE [FLAG]      merge UPDATE into FILE: every key, or with FLAG\n"
      "                                 only the keys FLAG marks exactly \"1\"\n"
      "  restore FILE DEFAULTS [FLAG]   replace FILE by DEFAULTS, keeping the current\n"
      "                                 values of the keys FLAG marks 1 (default FLAG:\n"
      "                                 %s)\n"
      "  recover FILE                   put FILE-bak back in place of FILE when it\n"
      "                                 loads, FILE becoming FILE-bak (run it again to\n"
      "                                 swap them back)\n"
      "\n"
      "Options:\n"
      "  -v, --verbose                  print libCFS's own log lines too\n"
      "  -w SECONDS, --wait=SECONDS     how long a change waits while another cfgtool or\n"
      "                                 cfgupdate changes a file in the same directory\n"
      "                                 (default 10)\n"
      "  -h, --help                     this text\n"
      "  --version                      the release\n"
      "Options of a command (--format, --dry-run, -f) come after its name and\n"
      "before its operands; -- ends them.\n"
      "\n"
      "Formats of show: ini is the store's own text form, every section and key. sh\n"
      "is for eval in a POSIX shell: CFG_<section>_<key>='value', every byte of the\n"
      "names but letters and digits made \"_\", values single-quoted; it holds what\n"
      "the store reads (the first section and key of each name). json is an object of\n"
      "sections in file order, each an object of its keys; lines is one\n"
      "section.key=value a line. In json and lines every section and key is shown:\n"
      "a name that comes again is marked #2, #3, ... (network#2, http_port#2), so the\n"
      "plain name is the one the store reads. json escapes control bytes, and a byte\n"
      "that is not UTF-8 as \\udcXX (XX the byte; Python: 'surrogateescape').\n"
      "\n"
      "diff prints -[section] and +[section] for a section only A or only B has,\n"
      "then its keys; -section.key=value for a key only A has, +section.key=value for\n"
      "one only B has, and both lines for a changed value; sections in A's order, then\n"
      "those only B has.\n"
      "\n"
      "Batch script: one command a line, \"set SECTION KEY VALUE\" or\n"
      "\"del SECTION [KEY]\". Words are separated by blanks; inside '...' every byte\n"
      "stands for itself; outside them and inside \"...\" a backslash takes the next\n"
      "byte as it is. Empty lines and lines starting with # are skipped.\n"
      "\n"
      "Changes wait for the lock on FILE's directory, which other cfgtool and\n"
      "cfgupdate runs hold while they change a file there (libCFS itself does not).\n"
      "recover may leave FILE-recover and FILE-recover.tmp when it is cut short; the\n"
      "next recover finishes or removes them. A file named must exist (the store\n"
      "would create it); an existing FILE without sections is taken as the store's\n"
      "skeleton ([oxlen] ... [tail]) for changes, as an error for reads.\n"
      "\n"
      "Exit status:\n"
      "  0  done (diff: no difference; check: every FILE loads, warnings or not)\n"
      "  1  a file, section or key is not there (diff: A and B differ)\n"
      "  2  usage error, in the command line or a batch line\n"
      "  3  refused or failed: the store refused a file or value, a change would\n"
      "     make FILE unloadable, a write failed, or standard output could not be\n"
      "     written (diff: A or B missing or refused)\n"
      "  4  another cfgtool or cfgupdate kept FILE's directory locked for the\n"
      "     whole wait; nothing changed\n"
      "Errors are one line each on standard error, naming the file and the reason.\n",
      kDefaultRestoreFlags);
}

// ---- Commands --------------------------------------------------------------

enum CommandOption : unsigned int {
  // The values are separate bits, so that one number can hold the set of options a command takes.
  kOptionFormat = 1,  // --format=F
  kOptionDryRun = 2,  // --dry-run
  kOptionScript = 4,  // -f SCRIPT
};

// One row of the command table. Run checks the operand count against it before calling pfnRun, so
// a command can rely on having between nMinArgs and nMaxArgs operands.
struct Command {
  const char* pszName;
  const char* pszArgs;  // for the usage line
  int nMinArgs;
  int nMaxArgs;  // -1: no limit
  // CommandOption bits; an option whose bit is not set here is reported as unknown for the
  // command.
  unsigned int nOptions;
  // args starts at the first operand, after the command's name and options, and the answer becomes
  // the exit status.
  int (*pfnRun)(char** args, int nArgs, const Options& options);
};

// The limits count operands without options: get takes 2 or 3, since KEY may be left out. The help
// text is written separately in Usage, so a change here has to be made there too.
const Command kCommands[] = {
    {"sections", "FILE", 1, 1, 0, RunSections},
    {"keys", "FILE SECTION", 2, 2, 0, RunKeys},
    {"get", "FILE SECTION [KEY]", 2, 3, 0, RunGet},
    {"show", "[--format=ini|sh|json|lines] FILE [SECTION]", 1, 2, kOptionFormat, RunShow},
    {"check", "FILE...", 1, -1, 0, RunCheck},
    {"diff", "A B", 2, 2, 0, RunDiff},
    {"set", "FILE SECTION KEY VALUE", 4, 4, 0, RunSet},
    {"del", "FILE SECTION [KEY]", 2, 3, 0, RunDel},
    {"batch", "[-f SCRIPT] FILE", 1, 1, kOptionScript, RunBatch},
    {"update", "[--dry-run] FILE UPDATE [FLAG]", 2, 3, kOptionDryRun, RunUpdate},
    {"restore", "[--dry-run] FILE DEFAULTS [FLAG]", 2, 3, kOptionDryRun, RunRestore},
    {"recover", "FILE", 1, 1, 0, RunRecover},
};

// Names have to match in full, with no abbreviations; null when there is no such command.
const Command* FindCommand(const char* pszName) {
  for (const Command& command : kCommands) {
    if (strcmp(command.pszName, pszName) == 0) return &command;
  }
  return NULL;
}

// The value of an option written "--name=VALUE", "--name VALUE" or, for
// its short form, "-x VALUE" (either name may be null): null when argv[*pi]
// is not that option, kMissing when its value is missing. *pi moves past a
// separate value.
const char kMissing[] = "";
// With "--wait=5" the answer is "5" and *pi stays; with "-w 5" it is "5" and *pi moves on by one,
// so the caller's own ++ then steps past the value. Callers tell a missing value by comparing the
// pointer with kMissing, not the text, because a value given on the command line may be empty as
// well.
const char* OptionValue(char** argv, int argc, int* pi, const char* pszLong, const char* pszShort) {
  const char* pszArg = argv[*pi];
  size_t nLong = pszLong != NULL ? strlen(pszLong) : 0;
  // The '=' right after the name is needed for a match: "--waiting=5" starts with "--wait" but is
  // not that option.
  if (nLong > 0 && strncmp(pszArg, pszLong, nLong) == 0 && pszArg[nLong] == '=') {
    return pszArg + nLong + 1;
  }
  bool bLong = pszLong != NULL && strcmp(pszArg, pszLong) == 0;
  if (!bLong && (pszShort == NULL || strcmp(pszArg, pszShort) != 0)) return NULL;
  if (*pi + 1 >= argc) return kMissing;
  // The next argument is taken whatever it looks like, even when it starts with '-'.
  return argv[++*pi];
}

// The options of a command, which come before its operands: the index of
// the first operand, or -1 after a usage error.
int ParseCommandOptions(const Command& command, char** argv, int argc, int i, Options* pOptions) {
  // A lone "-" counts as an operand and ends the options, as does an argument without a leading
  // dash.
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i) {
    // Lets operands follow that start with a dash themselves, such as a file named "-x".
    if (strcmp(argv[i], "--") == 0) return i + 1;
    const char* pszValue = NULL;
    // The command's bit is tested before OptionValue is called, so i moves only for an option this
    // command takes. An option of another command falls through to the error at the end.
    if ((command.nOptions & kOptionFormat) &&
        (pszValue = OptionValue(argv, argc, &i, "--format", NULL)) != NULL) {
      if (!IsShowFormat(pszValue)) {
        UsageError("unknown format '%s': ini, sh, json or lines", pszValue);
        return -1;
      }
      pOptions->pszFormat = pszValue;
    } else if ((command.nOptions & kOptionScript) &&
               (pszValue = OptionValue(argv, argc, &i, NULL, "-f")) != NULL) {
      // Compares addresses: an empty SCRIPT argument is a different pointer and passes this test.
      if (pszValue == kMissing) {
        UsageError("-f needs a SCRIPT");
        return -1;
      }
      // Points into argv, which lasts for the whole run, so nothing is copied or freed.
      pOptions->pszScript = pszValue;
    } else if ((command.nOptions & kOptionDryRun) && strcmp(argv[i], "--dry-run") == 0) {
      pOptions->bDryRun = true;
    } else {
      UsageError("unknown option '%s' for %s", argv[i], command.pszName);
      return -1;
    }
  }
  return i;
}

// Sets g_nWaitMs only when the whole text is a number in range: "10" gives 10000, while "10s",
// "-1" and "3601" are refused and leave it as it was.
bool ParseWait(const char* pszText) {
  // strtoul itself would skip leading blanks and accept a sign, turning "-1" into a huge number.
  // An empty text fails here too.
  if (pszText[0] < '0' || pszText[0] > '9') return false;
  // strtoul sets errno when a number is too large but does not clear it, so an older error would
  // look like one.
  errno = 0;
  char* pszEnd = NULL;
  unsigned long nSeconds = strtoul(pszText, &pszEnd, 10);
  if (errno != 0 || *pszEnd != '\0' || nSeconds > kMaxWaitSeconds) return false;
  g_nWaitMs = static_cast<unsigned int>(nSeconds) * 1000;
  return true;
}

// Everything but the final check of standard output: the exit status.
int Run(int argc, char** argv) {
  int i = 1;
  // Stops at the first argument without a dash, which is the command. Options after it go to
  // ParseCommandOptions, so -v is not known there.
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const char* pszArg = argv[i];
    const char* pszWait = NULL;
    // Help and version end the run as soon as they are reached; what follows them is not checked.
    if (strcmp(pszArg, "--help") == 0 || strcmp(pszArg, "-h") == 0) {
      Usage();
      return kExitOk;
    }
    if (strcmp(pszArg, "--version") == 0) {
      printf("cfgtool %s\n", PLEXA_VERSION);
      return kExitOk;
    }
    if (strcmp(pszArg, "-v") == 0 || strcmp(pszArg, "--verbose") == 0) {
      g_bVerbose = true;
    } else if ((pszWait = OptionValue(argv, argc, &i, "--wait", "-w")) != NULL) {
      if (!ParseWait(pszWait)) {
        return UsageError("the wait is a whole number of seconds up to %u", kMaxWaitSeconds);
      }
    } else {
      return UsageError("unknown option '%s'", pszArg);
    }
  }
  if (i == argc) return UsageError("no command");
  const Command* pCommand = FindCommand(argv[i]);
  if (pCommand == NULL) return UsageError("unknown command '%s'", argv[i]);
  // Null and false mean "not given"; the commands apply their own defaults.
  Options options = {NULL, false, NULL};
  int nFirst = ParseCommandOptions(*pCommand, argv, argc, i + 1, &options);
  // ParseCommandOptions has already reported the error, so a second line is not printed.
  if (nFirst < 0) return kExitUsage;
  int nArgs = argc - nFirst;
  // A negative nMaxArgs turns off the upper limit, as check needs for its list of files.
  if (nArgs < pCommand->nMinArgs || (pCommand->nMaxArgs >= 0 && nArgs > pCommand->nMaxArgs)) {
    return UsageError("usage: cfgtool %s %s", pCommand->pszName, pCommand->pszArgs);
  }
  return pCommand->pfnRun(argv + nFirst, nArgs, options);
}

}  // namespace
}  // namespace cfgtool

// Run is an argument of the call, so the command has finished and done its printing before
// CheckStdout looks at standard output. CheckStdout receives the command's status and its answer
// is what the process exits with.
int main(int argc, char** argv) { return plexa::CheckStdout("cfgtool", cfgtool::Run(argc, argv)); }
