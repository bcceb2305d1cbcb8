// The writer's text of a document. Compiled into cfgtool too
// (cfgstore_records), whose show prints the text a save would write.
#include <string.h>

#include "Document.h"
#include "Sys.h"
#include "Writer.h"

namespace cfs {
namespace {

const char* TextOrEmpty(const char* psz) { return psz != NULL ? psz : ""; }

}  // namespace

char* RenderIni(const CConfig& cfg, size_t* pnSize) {
  size_t nSize = 0;
  for (int i = 0; i < cfg.m_nSectionCount; ++i) {
    const tagSection& section = cfg.m_pSectionHead[i];
    nSize += strlen(TextOrEmpty(section.m_strName)) + 4;  // "\n[" name "]\n"
    for (int k = 0; k < section.m_nKeyCount; ++k) {
      nSize += strlen(TextOrEmpty(section.m_pKeyHead[k].m_strName)) +
               strlen(TextOrEmpty(section.m_pKeyHead[k].m_strValue)) + 2;  // "=" and "\n"
    }
  }
  char* pText = static_cast<char*>(SysMalloc(nSize + 1));
  if (pText == NULL) return NULL;
  char* p = pText;
  for (int i = 0; i < cfg.m_nSectionCount; ++i) {
    const tagSection& section = cfg.m_pSectionHead[i];
    p = stpcpy(stpcpy(stpcpy(p, "\n["), TextOrEmpty(section.m_strName)), "]\n");
    for (int k = 0; k < section.m_nKeyCount; ++k) {
      p = stpcpy(p, TextOrEmpty(section.m_pKeyHead[k].m_strName));
      *p++ = '=';
      p = stpcpy(p, TextOrEmpty(section.m_pKeyHead[k].m_strValue));
      *p++ = '\n';
    }
  }
  *pnSize = static_cast<size_t>(p - pText);
  return pText;
}

}  // namespace cfs
