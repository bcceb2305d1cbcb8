// check (does the store accept each file, and what surprises in it) and
// diff (what changes from one document to another).
//
// check prints one line a file on standard output: "FILE: ok", "FILE:
// warning: W1; W2...", or "FILE: error[ at line N]: REASON[; what of its
// -bak copy]", and answers the worst exit status.
//
// diff pairs sections by name and occurrence (the second [network] of A
// with the second of B), keys likewise within a pair, and prints
//   -[section]  +[section]          a section only A or only B has, then
//                                   each of its keys as below
//   -section.key=value              a key only A has
//   +section.key=value              a key only B has
//   -section.key=old +section.key=new   (two lines) a changed value
// in the order of A's sections, then the sections only B has; within a
// section A's keys first, then those only B has. Repeated names carry
// "#N" as in show --format=lines.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "Cfgtool.h"
#include "FileText.h"
#include "Names.h"
#include "Show.h"

namespace cfgtool {
namespace {

// Prints what changes from section pA to section pB, which share the name
// (either may be null: the section is added or removed). The number of
// changes, or -1 when memory runs out.
int SectionChanges(const tagSection* pA, const tagSection* pB, const ShownName& section) {
  int nKeysA = pA != NULL ? pA->m_nKeyCount : 0;
  int nKeysB = pB != NULL ? pB->m_nKeyCount : 0;
  NameIndex keysA;
  NameIndex keysB;
  if (!keysA.Build(pA != NULL ? pA->m_pKeyHead : NULL, nKeysA) ||
      !keysB.Build(pB != NULL ? pB->m_pKeyHead : NULL, nKeysB)) {
    return -1;
  }
  int nChanges = 0;
  if (pA == NULL || pB == NULL) {
    PrintSectionLine(pA == NULL ? "+" : "-", section);
    ++nChanges;
  }
  for (int k = 0; k < nKeysA; ++k) {
    const tagKey& keyA = pA->m_pKeyHead[k];
    ShownName tKey = {TextOr(keyA.m_strName), keysA.Occurrence(k)};
    int nInB = keysB.Find(tKey.pszName, tKey.nOccurrence);
    const char* pszValueA = TextOr(keyA.m_strValue);
    const char* pszValueB =
        pB != NULL && nInB >= 0 ? TextOr(pB->m_pKeyHead[nInB].m_strValue) : NULL;
    if (pszValueB != NULL && strcmp(pszValueA, pszValueB) == 0) continue;
    PrintKeyLine("-", section, tKey, pszValueA);
    if (pszValueB != NULL) PrintKeyLine("+", section, tKey, pszValueB);
    ++nChanges;
  }
  for (int k = 0; k < nKeysB; ++k) {
    const tagKey& keyB = pB->m_pKeyHead[k];
    ShownName tKey = {TextOr(keyB.m_strName), keysB.Occurrence(k)};
    if (keysA.Find(tKey.pszName, tKey.nOccurrence) >= 0) continue;
    PrintKeyLine("+", section, tKey, TextOr(keyB.m_strValue));
    ++nChanges;
  }
  return nChanges;
}

// The changes from a to b; -1 when memory runs out.
int DocumentChanges(CConfig& a, CConfig& b) {
  NameIndex sectionsA;
  NameIndex sectionsB;
  if (!sectionsA.Build(a.m_pSectionHead, a.m_nSectionCount) ||
      !sectionsB.Build(b.m_pSectionHead, b.m_nSectionCount)) {
    return -1;
  }
  int nChanges = 0;
  for (int i = 0; i < a.m_nSectionCount; ++i) {
    ShownName tSection = {TextOr(a.m_pSectionHead[i].m_strName), sectionsA.Occurrence(i)};
    int nInB = sectionsB.Find(tSection.pszName, tSection.nOccurrence);
    int n =
        SectionChanges(&a.m_pSectionHead[i], nInB >= 0 ? &b.m_pSectionHead[nInB] : NULL, tSection);
    if (n < 0) return -1;
    nChanges += n;
  }
  for (int i = 0; i < b.m_nSectionCount; ++i) {
    ShownName tSection = {TextOr(b.m_pSectionHead[i].m_strName), sectionsB.Occurrence(i)};
    if (sectionsA.Find(tSection.pszName, tSection.nOccurrence) >= 0) continue;
    int n = SectionChanges(NULL, &b.m_pSectionHead[i], tSection);
    if (n < 0) return -1;
    nChanges += n;
  }
  return nChanges;
}

// The warnings of check: what loads but surprises. Counted first, then
// printed as clauses of one line, so a file gets one line whatever it holds.
class Warnings {
 public:
  explicit Warnings(bool bPrint) : m_bPrint(bPrint), m_nCount(0) {}
  void Add(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
  int Count() const { return m_nCount; }

 private:
  bool m_bPrint;
  int m_nCount;
};

void Warnings::Add(const char* pszFormat, ...) {
  if (m_bPrint) {
    if (m_nCount > 0) fputs("; ", stdout);
    va_list args;
    va_start(args, pszFormat);
    vprintf(pszFormat, args);
    va_end(args);
  }
  ++m_nCount;
}

// Whether a value holds what a reader may take for a comment: ";" or "#"
// at its start or after a blank. The store keeps it as part of the value.
bool LooksCommented(const char* pszValue) {
  for (const char* p = pszValue; *p != '\0'; ++p) {
    if (cfs::IsComment(*p) && (p == pszValue || IsBlank(p[-1]))) return true;
  }
  return false;
}

// The warnings about the records: names the store shadows, values with
// blanks at their ends or with what looks like a comment. False when
// memory runs out.
bool WarnAboutRecords(CConfig& doc, Warnings& warnings) {
  NameIndex sections;
  if (!sections.Build(doc.m_pSectionHead, doc.m_nSectionCount)) return false;
  for (int i = 0; i < doc.m_nSectionCount; ++i) {
    const tagSection& section = doc.m_pSectionHead[i];
    const char* pszSection = TextOr(section.m_strName);
    int nOccurrence = sections.Occurrence(i);
    if (nOccurrence == 2) {
      warnings.Add("section [%s] comes %d times (the store reads the first only)", pszSection,
                   sections.Count(pszSection));
    }
    if (nOccurrence > 1) continue;  // never read: its keys do not matter
    NameIndex keys;
    if (!keys.Build(section.m_pKeyHead, section.m_nKeyCount)) return false;
    for (int k = 0; k < section.m_nKeyCount; ++k) {
      const char* pszKey = TextOr(section.m_pKeyHead[k].m_strName);
      const char* pszValue = TextOr(section.m_pKeyHead[k].m_strValue);
      size_t nValue = strlen(pszValue);
      if (keys.Occurrence(k) == 2) {
        warnings.Add("key %s comes %d times in [%s] (the store reads the first only)", pszKey,
                     keys.Count(pszKey), pszSection);
      }
      if (keys.Occurrence(k) != 1) continue;
      if (nValue > 0 && (IsBlank(pszValue[0]) || IsBlank(pszValue[nValue - 1]))) {
        warnings.Add("the value of %s in [%s] has blanks at its ends (the store keeps them)",
                     pszKey, pszSection);
      }
      if (LooksCommented(pszValue)) {
        warnings.Add(
            "the value of %s in [%s] holds what looks like a comment (the store keeps it as part "
            "of the value)",
            pszKey, pszSection);
      }
    }
  }
  return true;
}

// The warnings about the text: what the next save changes.
void WarnAboutText(const TextFacts& facts, Warnings& warnings) {
  if (facts.nComments > 0) {
    warnings.Add("%d comment%s from line %d on (the next save drops %s)", facts.nComments,
                 facts.nComments > 1 ? "s" : "", facts.nFirstComment,
                 facts.nComments > 1 ? "them" : "it");
  }
  if (facts.bCrLf) warnings.Add("DOS (CRLF) line ends (the next save writes LF only)");
}

// All warnings, counted or printed; -1 when memory runs out.
int Warn(CConfig& doc, const TextFacts* pFacts, bool bPrint) {
  Warnings warnings(bPrint);
  if (!WarnAboutRecords(doc, warnings)) return -1;
  if (pFacts != NULL) WarnAboutText(*pFacts, warnings);
  return warnings.Count();
}

// Checks one file and prints its line: "FILE: ok", "FILE: warning: ...",
// "FILE: error[ at line N]: ...". The exit status of the file.
int CheckOne(const char* pszPath) {
  CConfig doc;
  Trouble trouble;
  int nExit = Load(doc, pszPath, LoadMode{true, false, true}, &trouble);
  if (nExit != kExitOk) {
    if (g_bQuiet) return nExit;
    printf("%s: error", pszPath);
    if (trouble.nLine > 0) printf(" at line %d", trouble.nLine);
    const char* pszBackup = BackupState(pszPath);
    printf(": %s%s%s\n", trouble.szWhy, pszBackup != NULL ? "; " : "", TextOr(pszBackup));
    return nExit;
  }
  TextFacts facts;
  const TextFacts* pFacts = ScanText(LoadedPath(pszPath), &facts) ? &facts : NULL;
  int nWarnings = Warn(doc, pFacts, false);
  if (nWarnings < 0) {
    Say("%s: out of memory", pszPath);
    return kExitRefused;
  }
  if (g_bQuiet) return kExitOk;
  if (nWarnings == 0) {
    printf("%s: ok\n", pszPath);
    return kExitOk;
  }
  printf("%s: warning: ", pszPath);
  Warn(doc, pFacts, true);
  putchar('\n');
  return kExitOk;
}

}  // namespace

int PrintChanges(CConfig& a, CConfig& b, const char* pszPath) {
  int nChanges = DocumentChanges(a, b);
  if (nChanges >= 0) return nChanges == 0 ? kExitOk : kExitNotFound;
  Say("%s: out of memory", pszPath);
  return kExitRefused;
}

int RunCheck(char** args, int nArgs, const Options&) {
  int nWorst = kExitOk;
  for (int i = 0; i < nArgs; ++i) {
    int nExit = CheckOne(args[i]);
    if (nExit > nWorst) nWorst = nExit;
  }
  return nWorst;
}

// A file that is missing or does not load is trouble (3), not a
// difference (1).
int RunDiff(char** args, int, const Options&) {
  CConfig a;
  CConfig b;
  if (LoadForReading(a, args[0]) != kExitOk || LoadForReading(b, args[1]) != kExitOk) {
    return kExitRefused;
  }
  return PrintChanges(a, b, args[0]);
}

}  // namespace cfgtool
