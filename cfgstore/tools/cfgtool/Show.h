// Walking a document for the reading commands, and the lines that show
// sections and keys (show --format=lines, diff).
#ifndef CFGTOOL_SHOW_H
#define CFGTOOL_SHOW_H

#include "Cfgtool.h"
#include "Names.h"

namespace cfgtool {

// What a walk calls, in document order; a null member is skipped.
struct Visitor {
  void (*pfnSection)(const ShownName& section, void* pContext);
  void (*pfnKey)(const ShownName& section, const ShownName& key, const char* pszValue,
                 void* pContext);
  void (*pfnSectionEnd)(const ShownName& section, int nKeys, void* pContext);
};

// Walks every record of doc (bAll), or only those the store's lookups
// reach; with pszOnly, only the first section of that name. False when
// memory runs out.
bool Walk(CConfig& doc, bool bAll, const char* pszOnly, const Visitor& visitor, void* pContext);

// "MARK[section#N]" and "MARKsection#N.key#N=value" on standard output.
void PrintSectionLine(const char* pszMark, const ShownName& section);
void PrintKeyLine(const char* pszMark, const ShownName& section, const ShownName& key,
                  const char* pszValue);

}  // namespace cfgtool

#endif  // CFGTOOL_SHOW_H
