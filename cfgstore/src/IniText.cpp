// The writer's text of a document, into one block or to a stream. Compiled
// into cfgtool too (cfgstore_records), whose show prints the text a save
// would write.
#include <stdio.h>
#include <string.h>

#include "Document.h"
#include "Sys.h"
#include "Writer.h"

namespace cfs {
namespace {

const char* TextOrEmpty(const char* psz) { return psz != NULL ? psz : ""; }

// The text form of a document, piece by piece, to a sink: Text(psz) for
// each name and value, Mark(p, n) for what stands around them.
template <typename Sink>
void WriteIni(const CConfig& cfg, Sink& sink) {
  for (int i = 0; i < cfg.m_nSectionCount; ++i) {
    const tagSection& section = cfg.m_pSectionHead[i];
    sink.Mark("\n[", 2);
    sink.Text(TextOrEmpty(section.m_strName));
    sink.Mark("]\n", 2);
    for (int k = 0; k < section.m_nKeyCount; ++k) {
      const tagKey& key = section.m_pKeyHead[k];
      sink.Text(TextOrEmpty(key.m_strName));
      sink.Mark("=", 1);
      sink.Text(TextOrEmpty(key.m_strValue));
      sink.Mark("\n", 1);
    }
  }
}

// The sinks: the length of the text, the text into a block, the text to a
// stream.
struct Measure {
  size_t nSize;
  void Text(const char* psz) { nSize += strlen(psz); }
  void Mark(const char*, size_t n) { nSize += n; }
};

struct Fill {
  char* p;
  void Text(const char* psz) { p = stpcpy(p, psz); }
  void Mark(const char* pMark, size_t n) {
    memcpy(p, pMark, n);
    p += n;
  }
};

struct Stream {
  FILE* fp;
  void Text(const char* psz) { fputs(psz, fp); }
  void Mark(const char* pMark, size_t n) { fwrite(pMark, 1, n, fp); }
};

}  // namespace

char* RenderIni(const CConfig& cfg, size_t* pnSize) {
  Measure measure = {0};
  WriteIni(cfg, measure);
  char* pText = static_cast<char*>(SysMalloc(measure.nSize + 1));
  if (pText == NULL) return NULL;
  Fill fill = {pText};
  WriteIni(cfg, fill);
  *fill.p = '\0';
  *pnSize = measure.nSize;
  return pText;
}

void PutIni(const CConfig& cfg, FILE* fp) {
  Stream stream = {fp};
  WriteIni(cfg, stream);
}

}  // namespace cfs
