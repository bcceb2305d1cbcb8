// The changes of single keys and sections: set, del, and batch, which runs
// many of them on one document and saves once.
//
// The store's interface has no deletion: del removes records of the loaded
// document with the store's own record helpers (Document.h) and saves
// through the store. It refuses the records the signature tests read (the
// first and the last section and their first keys, Signatures.h), without
// which the file would not load.
//
// Batch script, one command a line, applied in order:
//   set SECTION KEY VALUE
//   del SECTION [KEY]
//   SECTION.KEY=VALUE          a line of show --format=lines: a set
// Words are separated by blanks (spaces, tabs). Inside '...' every byte is
// taken as it is; outside them, and inside "...", a backslash takes the
// next byte as it is. A SECTION.KEY=VALUE line is taken as it stands, so
// what show printed comes back byte for byte. Lines that are empty or
// start with "#" are skipped; a CR before the line feed is dropped. The
// first line that fails stops the batch, and nothing is saved.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "Cfgtool.h"
#include "Document.h"
#include "FileText.h"
#include "Holds.h"
#include "Signatures.h"
#include "plexa/dir_lock.h"

namespace cfgtool {
namespace {

// The biggest script read (far above any real one).
const size_t kMaxScript = 1024 * 1024;
const int kMaxWords = 5;  // one more than the longest command, to see extra words

// ---- Deleting records --------------------------------------------------------

bool IsNamed(const char* pszName, const char* pszWanted) {
  return strcmp(TextOr(pszName), pszWanted) == 0;
}

// Whether the records a delete would remove (every section pszSection, or
// every key pszKey of those) hold one the store's signature tests read.
bool TouchesSignature(const CConfig& doc, const char* pszSection, const char* pszKey) {
  for (int i = 0; i < doc.m_nSectionCount; ++i) {
    const tagSection& section = doc.m_pSectionHead[i];
    if (!IsNamed(section.m_strName, pszSection)) continue;
    if (pszKey == NULL && cfs::CarriesSignature(doc, i, -1)) return true;
    for (int k = 0; pszKey != NULL && k < section.m_nKeyCount; ++k) {
      if (IsNamed(section.m_pKeyHead[k].m_strName, pszKey) && cfs::CarriesSignature(doc, i, k)) {
        return true;
      }
    }
  }
  return false;
}

// Deletes every section named pszSection, or (pszKey not null) every key
// pszKey of those sections, so that the name is gone for the store's
// lookups too. Reports a refusal.
int Delete(CConfig& doc, const Where& where, const char* pszSection, const char* pszKey) {
  if (doc.SearchSection(pszSection) == NULL) {
    SayAbout(where, "no section [%s]", pszSection);
    return kExitNotFound;
  }
  if (TouchesSignature(doc, pszSection, pszKey)) {
    if (pszKey == NULL) {
      SayAbout(where, "cannot delete [%s]: the store needs it to load the file", pszSection);
    } else {
      SayAbout(where, "cannot delete %s in [%s]: the store needs it to load the file", pszKey,
               pszSection);
    }
    return kExitRefused;
  }
  int nDeleted = 0;
  for (int i = doc.m_nSectionCount - 1; i >= 0; --i) {
    tagSection& section = doc.m_pSectionHead[i];
    if (!IsNamed(section.m_strName, pszSection)) continue;
    if (pszKey == NULL) {
      cfs::RemoveSection(doc, i);
      ++nDeleted;
      continue;
    }
    for (int k = section.m_nKeyCount - 1; k >= 0; --k) {
      if (!IsNamed(section.m_pKeyHead[k].m_strName, pszKey)) continue;
      cfs::RemoveKey(section, k);
      ++nDeleted;
    }
  }
  if (nDeleted > 0) return kExitOk;
  SayAbout(where, "no key %s in section [%s]", pszKey, pszSection);
  return kExitNotFound;
}

int Set(CConfig& doc, const Where& where, const char* pszSection, const char* pszKey,
        const char* pszValue) {
  int nCode = doc.SetValue(pszSection, pszKey, pszValue);
  if (nCode == 0) return kExitOk;
  SayAbout(where, "cannot set %s in [%s]: %s (%d)", pszKey, pszSection, CodeText(nCode), nCode);
  return kExitRefused;
}

// Saves a changed document, its previous file kept as "-bak".
int Save(CConfig& doc, const char* pszPath) {
  int nCode = doc.SaveFile();
  return nCode == 0 ? kExitOk : SaveError(pszPath, "", nCode);
}

// ---- Batch scripts -------------------------------------------------------------

// Reads the whole script (pszScript, or standard input for null or "-")
// into a heap text in *ppszText; reports a failure.
int ReadScript(const char* pszScript, char** ppszText) {
  bool bStdin = pszScript == NULL || strcmp(pszScript, "-") == 0;
  const char* pszName = bStdin ? "standard input" : pszScript;
  FILE* pFile = bStdin ? stdin : fopen(pszScript, "r");
  if (pFile == NULL) {
    int nErr = errno;
    Say("%s: %s", pszName, nErr == ENOENT ? "no such file" : strerror(nErr));
    return nErr == ENOENT ? kExitNotFound : kExitRefused;
  }
  char* pszText = NULL;
  size_t nSize = 0;
  StreamResult result = ReadStream(pFile, kMaxScript, &pszText, &nSize);
  if (!bStdin) fclose(pFile);
  const char* pszWhy = result == kStreamNoMemory              ? "out of memory"
                       : result == kStreamFailed              ? "read error"
                       : result == kStreamTooLong             ? "script longer than 1 MiB"
                       : memchr(pszText, '\0', nSize) != NULL ? "script holds a NUL byte"
                                                              : NULL;
  if (pszWhy != NULL) {
    Say("%s: %s", pszName, pszWhy);
    free(pszText);
    return kExitRefused;
  }
  *ppszText = pszText;
  return kExitOk;
}

// Splits a line into words in place (see the top of this file): their
// number (kMaxWords at most), or -1 for a quote left open.
int SplitWords(char* pszLine, char** apszWords) {
  int nWords = 0;
  char* pRead = pszLine;
  char* pWrite = pszLine;
  for (;;) {
    while (IsBlank(*pRead)) ++pRead;
    if (*pRead == '\0') return nWords;
    char* pszWord = pWrite;
    char cQuote = '\0';
    for (; *pRead != '\0' && (cQuote != '\0' || !IsBlank(*pRead)); ++pRead) {
      char c = *pRead;
      if (cQuote != '\'' && c == '\\' && pRead[1] != '\0') {
        *pWrite++ = *++pRead;
      } else if (cQuote == '\0' && (c == '\'' || c == '"')) {
        cQuote = c;
      } else if (c == cQuote) {
        cQuote = '\0';
      } else {
        *pWrite++ = c;
      }
    }
    if (cQuote != '\0') return -1;
    // The word's end may be the blank just read past, never beyond it.
    bool bMore = *pRead != '\0';
    *pWrite++ = '\0';
    if (bMore) ++pRead;
    if (nWords < kMaxWords) apszWords[nWords++] = pszWord;
    if (!bMore) return nWords;
  }
}

// Whether a line (blanks skipped) is a set or del command.
bool IsCommandLine(const char* p) {
  return (strncmp(p, "set", 3) == 0 || strncmp(p, "del", 3) == 0) &&
         (IsBlank(p[3]) || p[3] == '\0');
}

// Splits a line of show --format=lines, SECTION.KEY=VALUE, in place; false
// when it has no such form. Names may hold ".", and a section name "="
// too: SECTION is the longest text before a "." ahead of the key's "=" that
// names a section of the document, else the text up to the first ".".
bool SplitShownLine(CConfig& doc, char* pszLine, char** ppszSection, char** ppszKey,
                    char** ppszValue) {
  char* pFirstDot = strchr(pszLine, '.');
  char* pEquals = pFirstDot != NULL ? strchr(pFirstDot + 1, '=') : NULL;
  if (pEquals == NULL) return false;
  char* pDot = pFirstDot;
  for (char* p = pEquals - 1; p > pFirstDot; --p) {
    if (*p != '.') continue;
    *p = '\0';
    bool bKnown = doc.SearchSection(pszLine) != NULL;
    *p = '.';
    if (bKnown) {
      pDot = p;
      break;
    }
  }
  *pDot = '\0';
  *pEquals = '\0';
  *ppszSection = pszLine;
  *ppszKey = pDot + 1;
  *ppszValue = pEquals + 1;
  return true;
}

// Runs one script line on the document.
int RunScriptLine(CConfig& doc, const Where& where, char* pszLine, int* pnCommands) {
  char* pszFirst = pszLine;
  while (IsBlank(*pszFirst)) ++pszFirst;
  char* pszSection = NULL;
  char* pszKey = NULL;
  char* pszValue = NULL;
  if (!IsCommandLine(pszFirst) && SplitShownLine(doc, pszFirst, &pszSection, &pszKey, &pszValue)) {
    // show marks a repeated name "#N": a record the store never reads.
    if (strchr(pszSection, '#') != NULL || strchr(pszKey, '#') != NULL) {
      Say("%s: batch line %d: warning: %s.%s skipped: show marks a repeated name so, and the "
          "store never reads it",
          where.pszPath, where.nLine, pszSection, pszKey);
      return kExitOk;
    }
    ++*pnCommands;
    return Set(doc, where, pszSection, pszKey, pszValue);
  }
  char* apszWords[kMaxWords];
  int nWords = SplitWords(pszLine, apszWords);
  if (nWords == 0) return kExitOk;
  if (nWords < 0) {
    SayAbout(where, "a quote is not closed");
    return kExitUsage;
  }
  const char* pszCommand = apszWords[0];
  if (strcmp(pszCommand, "set") == 0 && nWords == 4) {
    ++*pnCommands;
    return Set(doc, where, apszWords[1], apszWords[2], apszWords[3]);
  }
  if (strcmp(pszCommand, "del") == 0 && (nWords == 2 || nWords == 3)) {
    ++*pnCommands;
    return Delete(doc, where, apszWords[1], nWords == 3 ? apszWords[2] : NULL);
  }
  if (strcmp(pszCommand, "set") == 0 || strcmp(pszCommand, "del") == 0) {
    SayAbout(where, "usage: set SECTION KEY VALUE, or del SECTION [KEY]");
  } else {
    SayAbout(where, "unknown command '%s'", pszCommand);
  }
  return kExitUsage;
}

// Runs every line of the script on the document; the number of commands run
// in *pnCommands.
int RunScript(CConfig& doc, const char* pszPath, char* pszScript, int* pnCommands) {
  Where where = {pszPath, 0};
  char* pszLine = pszScript;
  while (*pszLine != '\0') {
    ++where.nLine;
    char* pszEnd = strchr(pszLine, '\n');
    char* pszNext = pszEnd != NULL ? pszEnd + 1 : pszLine + strlen(pszLine);
    if (pszEnd != NULL) *pszEnd = '\0';
    size_t nLength = strlen(pszLine);
    if (nLength > 0 && pszLine[nLength - 1] == '\r') pszLine[nLength - 1] = '\0';
    char* pszFirst = pszLine;
    while (IsBlank(*pszFirst)) ++pszFirst;
    if (*pszFirst != '#') {
      int nExit = RunScriptLine(doc, where, pszLine, pnCommands);
      if (nExit != kExitOk) return nExit;
    }
    pszLine = pszNext;
  }
  return kExitOk;
}

}  // namespace

int RunSet(char** args, int, const Options&) {
  plexa::DirLock lock;
  CConfig doc;
  int nExit = LockFor(lock, args[0]);
  if (nExit == kExitOk) nExit = LoadForChange(doc, args[0], false);
  if (nExit == kExitOk) nExit = Set(doc, Where{args[0], 0}, args[1], args[2], args[3]);
  return nExit == kExitOk ? Save(doc, args[0]) : nExit;
}

int RunDel(char** args, int nArgs, const Options&) {
  plexa::DirLock lock;
  CConfig doc;
  int nExit = LockFor(lock, args[0]);
  if (nExit == kExitOk) nExit = LoadForChange(doc, args[0], false);
  if (nExit == kExitOk)
    nExit = Delete(doc, Where{args[0], 0}, args[1], nArgs == 3 ? args[2] : NULL);
  return nExit == kExitOk ? Save(doc, args[0]) : nExit;
}

// The script is read whole before the lock is taken: standard input may
// keep it waiting.
int RunBatch(char** args, int, const Options& options) {
  char* pszScript = NULL;
  int nExit = ReadScript(options.pszScript, &pszScript);
  if (nExit != kExitOk) return nExit;
  cfs::HeapHold holdScript(pszScript);
  plexa::DirLock lock;
  CConfig doc;
  int nCommands = 0;
  nExit = LockFor(lock, args[0]);
  if (nExit == kExitOk) nExit = LoadForChange(doc, args[0], false);
  if (nExit == kExitOk) nExit = RunScript(doc, args[0], pszScript, &nCommands);
  return nExit == kExitOk && nCommands > 0 ? Save(doc, args[0]) : nExit;
}

}  // namespace cfgtool
