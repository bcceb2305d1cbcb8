// cfgtool: looks at and changes configuration files with the device's own
// store (libCFS), so that what it reports and writes is what the device
// would read and write. See Usage() for the commands and exit codes.
//
// Reads load a private document read-only and never write or create
// anything. Writes go through the store's save paths, which keep the
// previous file under FILE-bak. The tool creates no file other than FILE's
// backup: every file named (or the default flag file) must exist, since the
// store would otherwise create it empty.
//
// libCFS reports its own failures (with line numbers for format errors)
// through libKEL on standard error; the tool's one line follows them.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "CConfig.h"
#include "ResultCodes.h"

namespace {

enum ExitCode {
  kExitOk = 0,
  kExitNotFound = 1,  // a file, section or key that is not there
  kExitUsage = 2,
  kExitStore = 3,  // the store refused or failed; its code is in the message
};

const char kDefaultRestoreFlags[] = "/usr/local/etc/Orvik.flag";

void Usage(FILE* pOut) {
  fprintf(pOut,
          "usage: cfgtool COMMAND ARGS...\n"
          "\n"
          "Looks at and changes the camera's configuration files through libCFS.\n"
          "\n"
          "  show FILE                     print FILE as the store reads it, in the\n"
          "                                form the store writes\n"
          "  get FILE SECTION KEY          print the value of KEY in [SECTION]\n"
          "  check FILE                    tell whether the store accepts FILE\n"
          "  set FILE SECTION KEY VALUE    store VALUE (a missing key is added at the end\n"
          "                                of its section, a missing section before the\n"
          "                                last one) and save FILE\n"
          "  update FILE UPDATE [FLAG]     merge UPDATE into FILE: every key, or with FLAG\n"
          "                                only the keys FLAG marks exactly \"1\"\n"
          "  restore FILE DEFAULTS [FLAG]  replace FILE by DEFAULTS, keeping the current\n"
          "                                values of the keys FLAG marks 1 (default FLAG:\n"
          "                                %s)\n"
          "  --help                        this text\n"
          "\n"
          "Reads never write. set, update and restore keep the previous file as\n"
          "FILE-bak. An existing FILE without sections is taken as the store takes it:\n"
          "as its skeleton ([oxlen] ... [tail]) for writes, as an error for reads.\n"
          "No file is created: every file named must exist.\n"
          "\n"
          "Exit status: 0 done; 1 a file, section or key is not there; 2 usage error;\n"
          "3 the store refused or failed (its result code is in the message).\n"
          "Errors are one line on standard error, after any lines of libCFS itself.\n",
          kDefaultRestoreFlags);
}

int UsageError(const char* pszWhat) {
  fprintf(stderr, "cfgtool: %s (see cfgtool --help)\n", pszWhat);
  return kExitUsage;
}

// The store's result code in words.
const char* CodeText(int nCode) {
  const char* pszText = cfs::ResultText(nCode);
  return pszText != NULL ? pszText : "unexpected result";
}

// "cfgtool: PATH: [WHAT: ]WORDS (CODE)"; answers the store's exit code.
int StoreError(const char* pszPath, const char* pszWhat, int nCode) {
  fprintf(stderr, "cfgtool: %s: %s%s%s (%d)\n", pszPath, pszWhat, *pszWhat ? ": " : "",
          CodeText(nCode), nCode);
  return kExitStore;
}

// The store creates a missing file when asked to load it, so every file is
// checked before the store sees it.
int CheckFile(const char* pszPath) {
  struct stat st;
  if (stat(pszPath, &st) != 0) {
    int nErr = errno;
    fprintf(stderr, "cfgtool: %s: %s\n", pszPath, nErr == ENOENT ? "no such file" : strerror(nErr));
    return nErr == ENOENT || nErr == ENOTDIR ? kExitNotFound : kExitStore;
  }
  if (S_ISDIR(st.st_mode)) {
    fprintf(stderr, "cfgtool: %s: is a directory\n", pszPath);
    return kExitNotFound;
  }
  return kExitOk;
}

// Loads pszPath read-only into a private document. A file without sections
// is refused: the skeleton the store puts in its place is not in the file.
int LoadForReading(CConfig& doc, const char* pszPath) {
  int nExit = CheckFile(pszPath);
  if (nExit != kExitOk) return nExit;
  int nCode = doc.LoadFileRO(pszPath);
  return nCode == 0 ? kExitOk : StoreError(pszPath, "", nCode);
}

// Loads pszPath for a change, as the device does (skeleton included).
int LoadForWriting(CConfig& doc, const char* pszPath) {
  int nExit = CheckFile(pszPath);
  if (nExit != kExitOk) return nExit;
  int nCode = doc.LoadFile(pszPath);
  return nCode == 0 || nCode == cfs::kResultNoSection ? kExitOk : StoreError(pszPath, "", nCode);
}

// A second input of update or restore: loaded on its own first, so that a
// failure names the file it is about. bEmptyOk: a file without sections is
// acceptable (an empty flag file marks nothing).
int CheckInput(const char* pszPath, bool bEmptyOk) {
  int nExit = CheckFile(pszPath);
  if (nExit != kExitOk) return nExit;
  CConfig doc;
  int nCode = doc.LoadFileRO(pszPath);
  if (nCode == 0 || (nCode == cfs::kResultNoSection && bEmptyOk)) return kExitOk;
  return StoreError(pszPath, "", nCode);
}

int Show(const char* pszPath) {
  CConfig doc;
  int nExit = LoadForReading(doc, pszPath);
  if (nExit != kExitOk) return nExit;
  doc.Print();
  return fflush(stdout) == 0 ? kExitOk : kExitStore;
}

int Check(const char* pszPath) {
  CConfig doc;
  int nExit = LoadForReading(doc, pszPath);
  if (nExit != kExitOk) return nExit;
  int nKeys = 0;
  for (int i = 0; i < doc.m_nSectionCount; ++i) nKeys += doc.m_pSectionHead[i].m_nKeyCount;
  printf("%s: valid (%d sections, %d keys)\n", pszPath, doc.m_nSectionCount, nKeys);
  return kExitOk;
}

// Looks the key up in the records: the store's getters would add a missing
// key with a made-up default. The document is private to this thread, so
// no lock is needed.
int Get(const char* pszPath, const char* pszSection, const char* pszKey) {
  CConfig doc;
  int nExit = LoadForReading(doc, pszPath);
  if (nExit != kExitOk) return nExit;
  const CConfig::tagSection* pSection = doc.SearchSection(pszSection);
  if (pSection == NULL) {
    fprintf(stderr, "cfgtool: %s: no section [%s]\n", pszPath, pszSection);
    return kExitNotFound;
  }
  for (int k = 0; k < pSection->m_nKeyCount; ++k) {
    const CConfig::tagKey& key = pSection->m_pKeyHead[k];
    if (strcmp(key.m_strName, pszKey) == 0) {
      printf("%s\n", key.m_strValue);
      return kExitOk;
    }
  }
  fprintf(stderr, "cfgtool: %s: no key %s in section [%s]\n", pszPath, pszKey, pszSection);
  return kExitNotFound;
}

int Set(const char* pszPath, const char* pszSection, const char* pszKey, const char* pszValue) {
  CConfig doc;
  int nExit = LoadForWriting(doc, pszPath);
  if (nExit != kExitOk) return nExit;
  int nCode = doc.SetValue(pszSection, pszKey, pszValue);
  if (nCode != 0) {
    fprintf(stderr, "cfgtool: %s: cannot set %s in [%s]: %s (%d)\n", pszPath, pszKey, pszSection,
            CodeText(nCode), nCode);
    return kExitStore;
  }
  nCode = doc.SaveFile();
  return nCode == 0 ? kExitOk : StoreError(pszPath, "cannot save", nCode);
}

int Update(const char* pszPath, const char* pszUpdate, const char* pszFlags) {
  CConfig doc;
  int nExit = LoadForWriting(doc, pszPath);
  if (nExit == kExitOk) nExit = CheckInput(pszUpdate, false);
  if (nExit == kExitOk && pszFlags != NULL) nExit = CheckInput(pszFlags, true);
  if (nExit != kExitOk) return nExit;
  int nCode = doc.UpdateCfg(pszUpdate, pszFlags);
  return nCode == 0 ? kExitOk : StoreError(pszPath, "update failed", nCode);
}

int Restore(const char* pszPath, const char* pszDefaults, const char* pszFlags) {
  CConfig doc;
  int nExit = LoadForWriting(doc, pszPath);
  if (nExit == kExitOk) nExit = CheckInput(pszDefaults, false);
  if (nExit == kExitOk) nExit = CheckInput(pszFlags ? pszFlags : kDefaultRestoreFlags, true);
  if (nExit != kExitOk) return nExit;
  int nCode = doc.ResumeDefCfg(pszDefaults, pszFlags);
  return nCode == 0 ? kExitOk : StoreError(pszPath, "restore failed", nCode);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return UsageError("no command");
  const char* pszCommand = argv[1];
  char** args = argv + 2;
  int nArgs = argc - 2;

  if (strcmp(pszCommand, "--help") == 0 || strcmp(pszCommand, "-h") == 0 ||
      strcmp(pszCommand, "help") == 0) {
    Usage(stdout);
    return kExitOk;
  }
  if (strcmp(pszCommand, "show") == 0) {
    if (nArgs != 1) return UsageError("usage: cfgtool show FILE");
    return Show(args[0]);
  }
  if (strcmp(pszCommand, "check") == 0) {
    if (nArgs != 1) return UsageError("usage: cfgtool check FILE");
    return Check(args[0]);
  }
  if (strcmp(pszCommand, "get") == 0) {
    if (nArgs != 3) return UsageError("usage: cfgtool get FILE SECTION KEY");
    return Get(args[0], args[1], args[2]);
  }
  if (strcmp(pszCommand, "set") == 0) {
    if (nArgs != 4) return UsageError("usage: cfgtool set FILE SECTION KEY VALUE");
    return Set(args[0], args[1], args[2], args[3]);
  }
  if (strcmp(pszCommand, "update") == 0) {
    if (nArgs != 2 && nArgs != 3) return UsageError("usage: cfgtool update FILE UPDATE [FLAG]");
    return Update(args[0], args[1], nArgs == 3 ? args[2] : NULL);
  }
  if (strcmp(pszCommand, "restore") == 0) {
    if (nArgs != 2 && nArgs != 3) {
      return UsageError("usage: cfgtool restore FILE DEFAULTS [FLAG]");
    }
    return Restore(args[0], args[1], nArgs == 3 ? args[2] : NULL);
  }
  char szWhat[128];
  snprintf(szWhat, sizeof szWhat, "unknown command '%s'", pszCommand);
  return UsageError(szWhat);
}
