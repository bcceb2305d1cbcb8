// check (does the store accept each file, and what surprises in it) and
// diff (what changes from one document to another).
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
#include <stdio.h>
#include <string.h>

#include "Cfgtool.h"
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

// Warns (one line each) about what loads but surprises: names the store
// shadows, values with blanks at their ends (kept by the store, easily
// missed by a reader). The number of warnings, or -1 when memory runs out.
int Warn(CConfig& doc, const char* pszPath) {
  NameIndex sections;
  if (!sections.Build(doc.m_pSectionHead, doc.m_nSectionCount)) return -1;
  int nWarnings = 0;
  for (int i = 0; i < doc.m_nSectionCount; ++i) {
    const tagSection& section = doc.m_pSectionHead[i];
    const char* pszSection = TextOr(section.m_strName);
    int nOccurrence = sections.Occurrence(i);
    if (nOccurrence == 2) {
      Say("%s: warning: section [%s] comes %d times; the store reads the first only", pszPath,
          pszSection, sections.Count(pszSection));
      ++nWarnings;
    }
    if (nOccurrence > 1) continue;  // never read: its keys do not matter
    NameIndex keys;
    if (!keys.Build(section.m_pKeyHead, section.m_nKeyCount)) return -1;
    for (int k = 0; k < section.m_nKeyCount; ++k) {
      const char* pszKey = TextOr(section.m_pKeyHead[k].m_strName);
      const char* pszValue = TextOr(section.m_pKeyHead[k].m_strValue);
      size_t nValue = strlen(pszValue);
      if (keys.Occurrence(k) == 2) {
        Say("%s: warning: key %s comes %d times in [%s]; the store reads the first only", pszPath,
            pszKey, keys.Count(pszKey), pszSection);
        ++nWarnings;
      } else if (keys.Occurrence(k) == 1 && nValue > 0 &&
                 (IsBlank(pszValue[0]) || IsBlank(pszValue[nValue - 1]))) {
        Say("%s: warning: the value of %s in [%s] has blanks at its ends, which the store keeps",
            pszPath, pszKey, pszSection);
        ++nWarnings;
      }
    }
  }
  return nWarnings;
}

int CheckOne(const char* pszPath) {
  const char* pszWhy = NULL;
  int nExit = ProbeFile(pszPath, &pszWhy);
  if (nExit != kExitOk) {
    Say("%s: %s; %s", pszPath, pszWhy, BackupState(pszPath));
    return nExit;
  }
  CConfig doc;
  int nCode = doc.LoadFileRO(pszPath);
  if (nCode != 0) {
    Say("%s: %s (%d); %s", pszPath, CodeText(nCode), nCode, BackupState(pszPath));
    return kExitRefused;
  }
  int nWarnings = Warn(doc, pszPath);
  if (nWarnings < 0) {
    Say("%s: out of memory", pszPath);
    return kExitRefused;
  }
  int nKeys = 0;
  for (int i = 0; i < doc.m_nSectionCount; ++i) nKeys += doc.m_pSectionHead[i].m_nKeyCount;
  printf("%s: valid (%d sections, %d keys", pszPath, doc.m_nSectionCount, nKeys);
  if (nWarnings > 0) printf(", %d warning%s", nWarnings, nWarnings > 1 ? "s" : "");
  printf(")\n");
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
