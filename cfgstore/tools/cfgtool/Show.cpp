// The reading commands: sections, keys, get, and show in its formats.
//
// ini is the text the store's writer makes of the document (Writer.h),
// every record included. json and lines show every record too, a repeated
// name marked "#N" from its second occurrence on ("http_port",
// "http_port#2"), so the plain name is always the one the store reads.
// sections, keys, get and sh show what the store's lookups reach: the
// first section of each name and the first key of each name in it.
#include "Show.h"

#include <stdio.h>
#include <string.h>

#include "Cfgtool.h"
#include "Names.h"
#include "Writer.h"
#include "plexa/json_text.h"

namespace cfgtool {

bool Walk(CConfig& doc, bool bAll, const char* pszOnly, const Visitor& visitor, void* pContext) {
  NameIndex sections;
  if (!sections.Build(doc.m_pSectionHead, doc.m_nSectionCount)) return false;
  for (int i = 0; i < doc.m_nSectionCount; ++i) {
    const tagSection& section = doc.m_pSectionHead[i];
    ShownName tSection = {TextOr(section.m_strName), sections.Occurrence(i)};
    if (tSection.nOccurrence > 1 && (!bAll || pszOnly != NULL)) continue;
    if (pszOnly != NULL && strcmp(tSection.pszName, pszOnly) != 0) continue;
    NameIndex keys;
    if (!keys.Build(section.m_pKeyHead, section.m_nKeyCount)) return false;
    if (visitor.pfnSection != NULL) visitor.pfnSection(tSection, pContext);
    int nShown = 0;
    for (int k = 0; k < section.m_nKeyCount; ++k) {
      const tagKey& key = section.m_pKeyHead[k];
      ShownName tKey = {TextOr(key.m_strName), keys.Occurrence(k)};
      if (tKey.nOccurrence > 1 && !bAll) continue;
      if (visitor.pfnKey != NULL) visitor.pfnKey(tSection, tKey, TextOr(key.m_strValue), pContext);
      ++nShown;
    }
    if (visitor.pfnSectionEnd != NULL) visitor.pfnSectionEnd(tSection, nShown, pContext);
  }
  return true;
}

void PrintSectionLine(const char* pszMark, const ShownName& section) {
  char szMark[16];
  OccurrenceMark(section, szMark);
  printf("%s[%s%s]\n", pszMark, section.pszName, szMark);
}

void PrintKeyLine(const char* pszMark, const ShownName& section, const ShownName& key,
                  const char* pszValue) {
  char szSectionMark[16];
  char szKeyMark[16];
  OccurrenceMark(section, szSectionMark);
  OccurrenceMark(key, szKeyMark);
  printf("%s%s%s.%s%s=%s\n", pszMark, section.pszName, szSectionMark, key.pszName, szKeyMark,
         pszValue);
}

namespace {

// ---- ini and lines ----------------------------------------------------------

// A document that shows one section of another, owning nothing.
class SectionView {
 public:
  explicit SectionView(tagSection* pSection) {
    m_doc.m_pSectionHead = pSection;
    m_doc.m_nSectionCount = 1;
  }
  ~SectionView() {
    m_doc.m_pSectionHead = NULL;
    m_doc.m_nSectionCount = 0;
  }
  SectionView(const SectionView&) = delete;
  SectionView& operator=(const SectionView&) = delete;

  const CConfig& Document() const { return m_doc; }

 private:
  CConfig m_doc;
};

// The text the store would save: the document's, or with pszOnly its first
// section of that name alone.
bool ShowIni(CConfig& doc, const char* pszOnly, const char*) {
  size_t nSize = 0;
  char* pText = NULL;
  if (pszOnly != NULL) {
    SectionView view(doc.SearchSection(pszOnly));
    pText = cfs::RenderIni(view.Document(), &nSize);
  } else {
    pText = cfs::RenderIni(doc, &nSize);
  }
  if (pText == NULL) return false;
  fwrite(pText, 1, nSize, stdout);
  free(pText);
  return true;
}

// "key=value", as get prints a section's keys.
void KeyValueLine(const ShownName&, const ShownName& key, const char* pszValue, void*) {
  printf("%s=%s\n", key.pszName, pszValue);
}

void LinesKey(const ShownName& section, const ShownName& key, const char* pszValue, void*) {
  PrintKeyLine("", section, key, pszValue);
}

// ---- json ---------------------------------------------------------------------

// A text as a JSON string, pszMark after it (plexa/json_text.h: a byte
// that is not UTF-8 comes back with Python's "surrogateescape").
void PutJsonString(const char* psz, const char* pszMark) {
  putchar('"');
  plexa::WriteJsonChars(stdout, psz, strlen(psz));
  printf("%s\"", pszMark);
}

void PutJsonName(const ShownName& name) {
  char szMark[16];
  OccurrenceMark(name, szMark);
  PutJsonString(name.pszName, szMark);
}

struct JsonState {
  bool bAnySection;
  bool bAnyKey;  // in the current section
};

void JsonSection(const ShownName& section, void* pContext) {
  JsonState& state = *static_cast<JsonState*>(pContext);
  fputs(state.bAnySection ? ",\n  " : "\n  ", stdout);
  state.bAnySection = true;
  state.bAnyKey = false;
  PutJsonName(section);
  fputs(": {", stdout);
}

void JsonKey(const ShownName&, const ShownName& key, const char* pszValue, void* pContext) {
  JsonState& state = *static_cast<JsonState*>(pContext);
  fputs(state.bAnyKey ? ",\n    " : "\n    ", stdout);
  state.bAnyKey = true;
  PutJsonName(key);
  fputs(": ", stdout);
  PutJsonString(pszValue, "");
}

void JsonSectionEnd(const ShownName&, int nKeys, void*) {
  fputs(nKeys > 0 ? "\n  }" : "}", stdout);
}

bool ShowJson(CConfig& doc, const char* pszOnly, const char*) {
  JsonState state = {false, false};
  const Visitor kJson = {JsonSection, JsonKey, JsonSectionEnd};
  putchar('{');
  if (!Walk(doc, true, pszOnly, kJson, &state)) return false;
  fputs(state.bAnySection ? "\n}\n" : "}\n", stdout);
  return true;
}

bool ShowLines(CConfig& doc, const char* pszOnly, const char*) {
  const Visitor kLines = {NULL, LinesKey, NULL};
  return Walk(doc, true, pszOnly, kLines, NULL);
}

// ---- sh -------------------------------------------------------------------------

// One variable of the sh format: CFG_<section>_<key>, every byte of the
// names but letters, digits and "_" turned into "_".
struct ShVariable {
  char* pszName;
  const char* pszSection;
  const char* pszKey;
  const char* pszValue;
};

struct ShVariables {
  ShVariable* pItems;
  int nCount;
  int nCapacity;
  bool bNoMemory;
};

const char kShPrefix[] = "CFG_";

// Writes a name as it stands in a variable name at pTo; answers its end.
char* PutShName(char* pTo, const char* pszName) {
  for (; *pszName != '\0'; ++pszName) {
    char c = *pszName;
    bool bKept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    *pTo++ = bKept ? c : '_';
  }
  return pTo;
}

void ShKey(const ShownName& section, const ShownName& key, const char* pszValue, void* pContext) {
  ShVariables& vars = *static_cast<ShVariables*>(pContext);
  if (vars.bNoMemory) return;
  if (vars.nCount == vars.nCapacity) {
    int nCapacity = vars.nCapacity * 2 + 16;
    void* pItems = realloc(vars.pItems, static_cast<size_t>(nCapacity) * sizeof(ShVariable));
    if (pItems == NULL) {
      vars.bNoMemory = true;
      return;
    }
    vars.pItems = static_cast<ShVariable*>(pItems);
    vars.nCapacity = nCapacity;
  }
  char* pszName = static_cast<char*>(
      malloc(sizeof kShPrefix + strlen(section.pszName) + 1 + strlen(key.pszName)));
  if (pszName == NULL) {
    vars.bNoMemory = true;
    return;
  }
  char* pEnd = PutShName(stpcpy(pszName, kShPrefix), section.pszName);
  *pEnd++ = '_';
  *PutShName(pEnd, key.pszName) = '\0';
  vars.pItems[vars.nCount++] = ShVariable{pszName, section.pszName, key.pszName, pszValue};
}

// The value single-quoted: every byte stands for itself there, but the
// quote, which becomes '\''.
void PutShValue(const char* pszValue) {
  putchar('\'');
  for (const char* p = pszValue; *p != '\0'; ++p) {
    if (*p == '\'') {
      fputs("'\\''", stdout);
    } else {
      putchar(*p);
    }
  }
  putchar('\'');
}

// Two names may map to one variable ([a.b] c and [a_b] c): the first keeps
// it, the later ones are left out with a warning.
bool PrintShVariables(const ShVariables& vars, const char* pszPath) {
  char** ppszNames =
      static_cast<char**>(malloc((static_cast<size_t>(vars.nCount) + 1) * sizeof(char*)));
  if (ppszNames == NULL) return false;
  for (int i = 0; i < vars.nCount; ++i) ppszNames[i] = vars.pItems[i].pszName;
  NameIndex names;
  bool bBuilt = names.Build(ppszNames, vars.nCount);
  free(ppszNames);
  if (!bBuilt) return false;
  for (int i = 0; i < vars.nCount; ++i) {
    const ShVariable& var = vars.pItems[i];
    if (names.Occurrence(i) > 1) {
      const ShVariable& first = vars.pItems[names.Find(var.pszName, 1)];
      Say("%s: warning: %s in [%s] left out: %s already holds %s in [%s]", pszPath, var.pszKey,
          var.pszSection, var.pszName, first.pszKey, first.pszSection);
      continue;
    }
    printf("%s=", var.pszName);
    PutShValue(var.pszValue);
    putchar('\n');
  }
  return true;
}

bool ShowSh(CConfig& doc, const char* pszOnly, const char* pszPath) {
  ShVariables vars = {NULL, 0, 0, false};
  const Visitor kSh = {NULL, ShKey, NULL};
  bool bOk =
      Walk(doc, false, pszOnly, kSh, &vars) && !vars.bNoMemory && PrintShVariables(vars, pszPath);
  for (int i = 0; i < vars.nCount; ++i) free(vars.pItems[i].pszName);
  free(vars.pItems);
  return bOk;
}

// ---- The formats ----------------------------------------------------------------

struct Format {
  const char* pszName;
  bool (*pfnShow)(CConfig& doc, const char* pszOnly, const char* pszPath);
};

const Format kFormats[] = {
    {"ini", ShowIni},
    {"sh", ShowSh},
    {"json", ShowJson},
    {"lines", ShowLines},
};

const Format* FindFormat(const char* pszName) {
  for (const Format& format : kFormats) {
    if (strcmp(format.pszName, pszName) == 0) return &format;
  }
  return NULL;
}

// ---- sections, keys, get -----------------------------------------------------

void NameLine(const ShownName& name, void*) { printf("%s\n", name.pszName); }
void KeyNameLine(const ShownName&, const ShownName& key, const char*, void*) {
  printf("%s\n", key.pszName);
}

// Loads pszPath and checks that a section pszSection (when not null) is
// there; every failure reported.
int LoadWithSection(CConfig& doc, const char* pszPath, const char* pszSection) {
  int nExit = LoadForReading(doc, pszPath);
  if (nExit != kExitOk || pszSection == NULL || doc.SearchSection(pszSection) != NULL) {
    return nExit;
  }
  Say("%s: no section [%s]", pszPath, pszSection);
  return kExitNotFound;
}

// Walks the loaded document with a visitor that prints.
int PrintWalk(CConfig& doc, bool bAll, const char* pszOnly, const Visitor& visitor,
              const char* pszPath) {
  if (Walk(doc, bAll, pszOnly, visitor, NULL)) return kExitOk;
  Say("%s: out of memory", pszPath);
  return kExitRefused;
}

// The value of a key, or pszDefault (when not null) for a section or key
// that is not there.
int GetOneValue(CConfig& doc, const char* pszPath, const char* pszSection, const char* pszKey,
                const char* pszDefault) {
  const tagSection* pSection = doc.SearchSection(pszSection);
  for (int k = 0; pSection != NULL && k < pSection->m_nKeyCount; ++k) {
    const tagKey& key = pSection->m_pKeyHead[k];
    if (strcmp(TextOr(key.m_strName), pszKey) == 0) {
      printf("%s\n", TextOr(key.m_strValue));
      return kExitOk;
    }
  }
  if (pszDefault != NULL) {
    printf("%s\n", pszDefault);
    return kExitOk;
  }
  if (pSection == NULL) {
    Say("%s: no section [%s]", pszPath, pszSection);
  } else {
    Say("%s: no key %s in section [%s]", pszPath, pszKey, pszSection);
  }
  return kExitNotFound;
}

}  // namespace

bool IsShowFormat(const char* pszFormat) { return FindFormat(pszFormat) != NULL; }

int RunSections(char** args, int, const Options&) {
  CConfig doc;
  int nExit = LoadWithSection(doc, args[0], NULL);
  const Visitor kSections = {NameLine, NULL, NULL};
  return nExit != kExitOk ? nExit : PrintWalk(doc, false, NULL, kSections, args[0]);
}

int RunKeys(char** args, int, const Options&) {
  CConfig doc;
  int nExit = LoadWithSection(doc, args[0], args[1]);
  const Visitor kKeys = {NULL, KeyNameLine, NULL};
  return nExit != kExitOk ? nExit : PrintWalk(doc, false, args[1], kKeys, args[0]);
}

// The store's getters would add a missing key with a made-up default: the
// records are looked up directly.
int RunGet(char** args, int nArgs, const Options& options) {
  if (options.pszDefault != NULL && nArgs != 3) return UsageError("--default needs a KEY");
  CConfig doc;
  if (nArgs == 3) {
    int nExit = LoadForReading(doc, args[0]);
    return nExit != kExitOk ? nExit
                            : GetOneValue(doc, args[0], args[1], args[2], options.pszDefault);
  }
  int nExit = LoadWithSection(doc, args[0], args[1]);
  if (nExit != kExitOk) return nExit;
  const Visitor kKeyValues = {NULL, KeyValueLine, NULL};
  return PrintWalk(doc, false, args[1], kKeyValues, args[0]);
}

int RunShow(char** args, int nArgs, const Options& options) {
  const Format* pFormat = FindFormat(options.pszFormat != NULL ? options.pszFormat : "ini");
  const char* pszOnly = nArgs == 2 ? args[1] : NULL;
  CConfig doc;
  int nExit = LoadWithSection(doc, args[0], pszOnly);
  if (nExit != kExitOk) return nExit;
  if (pFormat->pfnShow(doc, pszOnly, args[0])) return kExitOk;
  Say("%s: out of memory", args[0]);
  return kExitRefused;
}

}  // namespace cfgtool
