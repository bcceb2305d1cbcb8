// cfgtool: looks at and changes configuration files with the device's own
// store (libCFS), so that what it reports and writes is what the device
// would read and write. Usage() lists the commands, options and exit codes.
//
// Reads load a private document read-only and never write or create
// anything. Changes take the directory lock (plexa/dir_lock.h) for their
// whole load-change-save and go through the store's save paths, which keep
// the previous file under FILE-bak. No file is created but FILE's backup
// and recover's own (see Recover.cpp): every file named (or
// the default flag file) must exist, since the store would otherwise
// create it empty.
//
// The command line follows the habits of git config and uci: options before
// or after the operands ("--" ends them), "-w5" or "-w 5", "--wait=5" or
// "--wait 5", short flags together ("-vq"), "COMMAND --help".
//
// Errors are the tool's own lines, one per failure on standard error;
// libCFS's log lines are printed before them only with -v.
#include "Cfgtool.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plexa/stdout_check.h"
#include "plexa/version.h"

namespace cfgtool {
namespace {

const unsigned int kMaxWaitSeconds = 3600;

// ---- Commands --------------------------------------------------------------

enum CommandOption : unsigned int {
  kOptionFormat = 1,   // --format=F
  kOptionDryRun = 2,   // --dry-run
  kOptionScript = 4,   // -f SCRIPT
  kOptionDefault = 8,  // --default=VALUE
};

enum CommandKind { kReads, kChanges };

struct Command {
  const char* pszName;
  const char* pszArgs;     // for the usage lines
  const char* pszSummary;  // lines of the help, joined by "\n"
  CommandKind eKind;
  int nMinArgs;
  int nMaxArgs;  // -1: no limit
  unsigned int nOptions;
  CommandRun* pfnRun;
};

const Command kCommands[] = {
    {"sections", "FILE", "the section names, one a line", kReads, 1, 1, 0, RunSections},
    {"keys", "FILE SECTION", "the key names of SECTION, one a line", kReads, 2, 2, 0, RunKeys},
    {"get", "[--default=VALUE] FILE SECTION [KEY]",
     "the value of KEY, or SECTION as key=value lines;\n"
     "VALUE when KEY or its SECTION is not there",
     kReads, 2, 3, kOptionDefault, RunGet},
    {"show", "[--format=ini|sh|json|lines] FILE [SECTION]",
     "FILE (or one SECTION) as the store reads it, in\n"
     "format F: ini (default), sh, json or lines",
     kReads, 1, 2, kOptionFormat, RunShow},
    {"check", "FILE...",
     "whether the store loads each FILE: one line each,\n"
     "FILE: ok, FILE: warning: ... (what loads but\n"
     "surprises, comments the next save drops) or\n"
     "FILE: error at line N: REASON",
     kReads, 1, -1, 0, RunCheck},
    {"diff", "A B", "what changes from A to B", kReads, 2, 2, 0, RunDiff},
    {"set", "FILE SECTION KEY VALUE",
     "store VALUE (a new key ends its section, a new\n"
     "section goes before the last one)",
     kChanges, 4, 4, 0, RunSet},
    {"del", "FILE SECTION [KEY]",
     "delete KEY, or SECTION with its keys (every\n"
     "one of that name); not the first or last\n"
     "section, nor their first keys",
     kChanges, 2, 3, 0, RunDel},
    {"batch", "[-f SCRIPT] FILE",
     "run the lines of SCRIPT (default: standard\n"
     "input) on FILE: all of them or none",
     kChanges, 1, 1, kOptionScript, RunBatch},
    {"update", "[--dry-run] FILE UPDATE [FLAG]",
     "merge UPDATE into FILE: every key, or with FLAG\n"
     "only the keys FLAG marks exactly \"1\"",
     kChanges, 2, 3, kOptionDryRun, RunUpdate},
    {"restore", "[--dry-run] FILE DEFAULTS [FLAG]",
     "replace FILE by DEFAULTS, keeping the current\n"
     "values of the keys FLAG marks 1 (default FLAG:\n" CFGTOOL_DEFAULT_RESTORE_FLAGS ")",
     kChanges, 2, 3, kOptionDryRun, RunRestore},
    {"recover", "FILE",
     "put FILE-bak back in place of FILE when it\n"
     "loads, FILE becoming FILE-bak (run it again to\n"
     "swap them back)",
     kChanges, 1, 1, 0, RunRecover},
};

const Command* FindCommand(const char* pszName) {
  for (const Command& command : kCommands) {
    if (strcmp(command.pszName, pszName) == 0) return &command;
  }
  return NULL;
}

// ---- Help ------------------------------------------------------------------

const int kSummaryColumn = 33;

// The summary of a command, its lines indented by nColumn.
void PrintSummary(const Command& command, int nColumn) {
  for (const char* p = command.pszSummary; *p != '\0'; ++p) {
    putchar(*p);
    if (*p == '\n') printf("%*s", nColumn, "");
  }
  putchar('\n');
}

// "  NAME ARGS" and the summary beside it from kSummaryColumn on (below it
// when the usage is too long).
void PrintCommand(const Command& command) {
  int nWidth = printf("  %s %s", command.pszName, command.pszArgs);
  if (nWidth >= kSummaryColumn - 1) {
    putchar('\n');
    nWidth = 0;
  }
  printf("%*s", kSummaryColumn - nWidth, "");
  PrintSummary(command, kSummaryColumn);
}

void PrintCommands(CommandKind eKind) {
  for (const Command& command : kCommands) {
    if (command.eKind == eKind) PrintCommand(command);
  }
}

void Usage() {
  printf(
      "usage: cfgtool [-v] [-q] [-w SECONDS] COMMAND [OPTIONS] ARGS...\n"
      "\n"
      "Looks at and changes the camera's configuration files through libCFS.\n"
      "\n"
      "Commands that read (they never write anything; for all but the dry runs a\n"
      "FILE of \"-\" is standard input):\n");
  PrintCommands(kReads);
  printf(
      "  update --dry-run FILE UPDATE [FLAG]\n"
      "  restore --dry-run FILE DEFAULTS [FLAG]\n"
      "                                 what update or restore would change, as diff\n"
      "                                 prints it\n"
      "\n"
      "Commands that change FILE (saved once, the previous file kept as FILE-bak):\n");
  PrintCommands(kChanges);
  printf(
      "\n"
      "Options:\n"
      "  -v, --verbose                  print libCFS's own log lines too\n"
      "  -q, --quiet                    print no errors or warnings (and check prints\n"
      "                                 nothing): the exit status alone tells\n"
      "  -w SECONDS, --wait=SECONDS     how long a change waits while another cfgtool or\n"
      "                                 cfgupdate changes a file in the same directory\n"
      "                                 (default 10)\n"
      "  -h, --help                     this text; after a command, that command's\n"
      "  --version                      the release\n"
      "Options may come before or after the operands; a value follows \"=\", the\n"
      "option as the next word, or a short option's letter at once. -- ends them: a\n"
      "name or value that starts with \"-\" and a letter comes after it.\n"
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
      "Batch script: one command a line, \"set SECTION KEY VALUE\", \"del SECTION\n"
      "[KEY]\", or a line of show --format=lines, \"SECTION.KEY=VALUE\" (taken as it\n"
      "stands; SECTION is the longest name before a \".\" that FILE has as a section,\n"
      "else the text up to the first \".\"; lines of names marked #N are skipped).\n"
      "Words are separated by blanks; inside '...' every byte stands for itself;\n"
      "outside them and inside \"...\" a backslash takes the next byte as it is.\n"
      "Empty lines and lines starting with # are skipped.\n"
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
      "  3  refused or failed: a file cannot be read (a directory, FIFO or device,\n"
      "     no permission) or the store refuses it, a value is refused, a change\n"
      "     would make FILE unloadable, a save failed (a read-only or full file\n"
      "     system, no permission), or standard output could not be written (diff:\n"
      "     A or B missing, unreadable or refused)\n"
      "  4  another cfgtool or cfgupdate kept FILE's directory locked for the\n"
      "     whole wait; nothing changed\n"
      "\n"
      "By the kind of path: a FILE that is missing gives 1 (diff: 3); a directory,\n"
      "FIFO or device, a file without read permission and one the store refuses\n"
      "give 3; a file in a read-only or unwritable directory reads (0) but is not\n"
      "changed (3), unless it may be written itself: then the store writes it in\n"
      "place (0), the one save that is not power-safe.\n"
      "\n"
      "Errors are one line each on standard error, naming the file, the line and the\n"
      "reason; a failed save names the directory and the system's reason.\n");
}

// The options of one command, for its help.
struct OptionHelp {
  unsigned int nOption;
  const char* pszText;
};

const OptionHelp kOptionHelp[] = {
    {kOptionFormat, "  --format=F                     ini (default), sh, json or lines\n"},
    {kOptionDryRun,
     "  --dry-run                      print what would change, as diff does;\n"
     "                                 change nothing\n"},
    {kOptionScript, "  -f SCRIPT                      the script (\"-\": standard input)\n"},
    {kOptionDefault,
     "  --default=VALUE                print VALUE, and succeed, when KEY or its\n"
     "                                 SECTION is not there\n"},
};

void CommandUsage(const Command& command) {
  printf("usage: cfgtool [-v] [-q] [-w SECONDS] %s %s\n\n  ", command.pszName, command.pszArgs);
  PrintSummary(command, 2);
  if (command.nOptions != 0) printf("\nOptions:\n");
  for (const OptionHelp& option : kOptionHelp) {
    if (command.nOptions & option.nOption) fputs(option.pszText, stdout);
  }
  printf("\nSee cfgtool --help for the global options, the formats and the exit status.\n");
}

// ---- The command line ---------------------------------------------------------

enum OptionId { kHelp, kVersion, kVerbose, kQuiet, kWait, kFormat, kDryRun, kScript, kDefault };

struct OptionSpec {
  OptionId eId;
  const char* pszLong;      // "--name", or null
  char cShort;              // 'x' of "-x", or 0
  const char* pszValue;     // what its value is called; null: it takes none
  unsigned int nOfCommand;  // 0: a global option; else the CommandOption
};

const OptionSpec kOptions[] = {
    {kHelp, "--help", 'h', NULL, 0},
    {kVersion, "--version", 0, NULL, 0},
    {kVerbose, "--verbose", 'v', NULL, 0},
    {kQuiet, "--quiet", 'q', NULL, 0},
    {kWait, "--wait", 'w', "SECONDS", 0},
    {kFormat, "--format", 0, "F", kOptionFormat},
    {kDryRun, "--dry-run", 0, NULL, kOptionDryRun},
    {kScript, NULL, 'f', "SCRIPT", kOptionScript},
    {kDefault, "--default", 0, "VALUE", kOptionDefault},
};

struct CommandLine {
  char** ppszOperands;  // the command, then its operands
  int nOperands;
  bool bHelp;
  bool bVersion;
  unsigned int nGiven;  // the command options given
  Options options;
  char szError[256];  // the first usage error; empty: none
};

void SetError(CommandLine* pLine, const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
void SetError(CommandLine* pLine, const char* pszFormat, ...) {
  if (pLine->szError[0] != '\0') return;
  va_list args;
  va_start(args, pszFormat);
  vsnprintf(pLine->szError, sizeof pLine->szError, pszFormat, args);
  va_end(args);
}

bool ParseWait(const char* pszText) {
  if (pszText[0] < '0' || pszText[0] > '9') return false;
  errno = 0;
  char* pszEnd = NULL;
  unsigned long nSeconds = strtoul(pszText, &pszEnd, 10);
  if (errno != 0 || *pszEnd != '\0' || nSeconds > kMaxWaitSeconds) return false;
  g_nWaitMs = static_cast<unsigned int>(nSeconds) * 1000;
  return true;
}

// Applies one option; pszValue is null when a value is missing.
void Apply(const OptionSpec& spec, const char* pszValue, CommandLine* pLine) {
  pLine->nGiven |= spec.nOfCommand;
  switch (spec.eId) {
    case kHelp:
      pLine->bHelp = true;
      break;
    case kVersion:
      pLine->bVersion = true;
      break;
    case kVerbose:
      g_bVerbose = true;
      break;
    case kQuiet:
      g_bQuiet = true;
      break;
    case kWait:
      if (pszValue == NULL || !ParseWait(pszValue)) {
        SetError(pLine, "the wait is a whole number of seconds up to %u", kMaxWaitSeconds);
      }
      break;
    case kFormat:
      if (pszValue == NULL || !IsShowFormat(pszValue)) {
        SetError(pLine, "unknown format '%s': ini, sh, json or lines", TextOr(pszValue));
      }
      pLine->options.pszFormat = pszValue;
      break;
    case kDryRun:
      pLine->options.bDryRun = true;
      break;
    case kScript:
      if (pszValue == NULL) SetError(pLine, "-f needs a SCRIPT");
      pLine->options.pszScript = pszValue;
      break;
    case kDefault:
      if (pszValue == NULL) SetError(pLine, "--default needs a VALUE");
      pLine->options.pszDefault = pszValue;
      break;
  }
}

const OptionSpec* FindLong(const char* pszArg, size_t nName) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.pszLong != NULL && strlen(spec.pszLong) == nName &&
        strncmp(spec.pszLong, pszArg, nName) == 0) {
      return &spec;
    }
  }
  return NULL;
}

const OptionSpec* FindShort(char c) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.cShort == c) return &spec;
  }
  return NULL;
}

// "-" alone is an operand (standard input), and so is a negative number.
bool IsOption(const char* pszArg) {
  return pszArg[0] == '-' && pszArg[1] != '\0' && !(pszArg[1] >= '0' && pszArg[1] <= '9');
}

// Parses argv[*pi], an option: its value may be the next word (*pi moves
// on).
void ParseOption(int argc, char** argv, int* pi, CommandLine* pLine) {
  const char* pszArg = argv[*pi];
  const char* pszNext = *pi + 1 < argc ? argv[*pi + 1] : NULL;
  if (pszArg[1] == '-') {
    const char* pszEquals = strchr(pszArg, '=');
    size_t nName = pszEquals != NULL ? static_cast<size_t>(pszEquals - pszArg) : strlen(pszArg);
    const OptionSpec* pSpec = FindLong(pszArg, nName);
    if (pSpec == NULL) {
      SetError(pLine, "unknown option '%s'", pszArg);
    } else if (pSpec->pszValue == NULL && pszEquals != NULL) {
      SetError(pLine, "option '%s' takes no value", pSpec->pszLong);
    } else if (pSpec->pszValue == NULL || pszEquals != NULL) {
      Apply(*pSpec, pszEquals != NULL ? pszEquals + 1 : NULL, pLine);
    } else {
      Apply(*pSpec, pszNext, pLine);
      if (pszNext != NULL) ++*pi;
    }
    return;
  }
  // Short options, one or more together; one with a value takes the rest
  // of the word or the next one.
  for (const char* p = pszArg + 1; *p != '\0'; ++p) {
    const OptionSpec* pSpec = FindShort(*p);
    if (pSpec == NULL) {
      SetError(pLine, "unknown option '-%c'", *p);
      return;
    }
    if (pSpec->pszValue == NULL) {
      Apply(*pSpec, NULL, pLine);
    } else if (p[1] != '\0') {
      Apply(*pSpec, p + 1, pLine);
      return;
    } else {
      Apply(*pSpec, pszNext, pLine);
      if (pszNext != NULL) ++*pi;
      return;
    }
  }
}

// Sorts the words into options and operands. A usage error is kept in
// szError while the rest is read, so that --help still counts after it.
void ParseCommandLine(int argc, char** argv, CommandLine* pLine) {
  bool bOperandsOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (!bOperandsOnly && strcmp(argv[i], "--") == 0) {
      bOperandsOnly = true;
    } else if (!bOperandsOnly && IsOption(argv[i])) {
      ParseOption(argc, argv, &i, pLine);
    } else {
      pLine->ppszOperands[pLine->nOperands++] = argv[i];
    }
  }
}

// The command named and its operands, checked: the exit status.
int RunCommand(const CommandLine& line) {
  if (line.nOperands == 0) return UsageError("no command");
  const Command* pCommand = FindCommand(line.ppszOperands[0]);
  if (pCommand == NULL) return UsageError("unknown command '%s'", line.ppszOperands[0]);
  for (const OptionSpec& spec : kOptions) {
    if ((line.nGiven & spec.nOfCommand & ~pCommand->nOptions) == 0) continue;
    const char szShort[] = {'-', spec.cShort, '\0'};
    return UsageError("unknown option '%s' for %s", spec.pszLong != NULL ? spec.pszLong : szShort,
                      pCommand->pszName);
  }
  int nArgs = line.nOperands - 1;
  if (nArgs < pCommand->nMinArgs || (pCommand->nMaxArgs >= 0 && nArgs > pCommand->nMaxArgs)) {
    return UsageError("usage: cfgtool %s %s", pCommand->pszName, pCommand->pszArgs);
  }
  int nExit = pCommand->pfnRun(line.ppszOperands + 1, nArgs, line.options);
  DropStdinCopy();
  return nExit;
}

// Everything but the final check of standard output: the exit status.
int Run(int argc, char** argv) {
  CommandLine line = {NULL, 0, false, false, 0, {NULL, false, NULL, NULL}, ""};
  line.ppszOperands = static_cast<char**>(malloc(sizeof(char*) * static_cast<size_t>(argc)));
  if (line.ppszOperands == NULL) {
    Say("out of memory");
    return kExitRefused;
  }
  ParseCommandLine(argc, argv, &line);
  int nExit = kExitOk;
  if (line.bHelp) {
    const Command* pCommand = line.nOperands > 0 ? FindCommand(line.ppszOperands[0]) : NULL;
    if (pCommand != NULL) {
      CommandUsage(*pCommand);
    } else {
      Usage();
    }
  } else if (line.bVersion) {
    printf("cfgtool %s\n", PLEXA_VERSION);
  } else if (line.szError[0] != '\0') {
    nExit = UsageError("%s", line.szError);
  } else {
    nExit = RunCommand(line);
  }
  free(line.ppszOperands);
  return nExit;
}

}  // namespace
}  // namespace cfgtool

int main(int argc, char** argv) { return plexa::CheckStdout("cfgtool", cfgtool::Run(argc, argv)); }
