// The writer: the document's text form (into one block, or to a stream),
// written through the durable file, with the "-bak" kept before a save.
#include "Writer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "CConfig.h"
#include "Document.h"
#include "DurableFile.h"
#include "Holds.h"
#include "Log.h"
#include "ResultCodes.h"
#include "Sys.h"
#include "Text.h"

namespace cfs {
namespace {

const char kCardPrefix[] = "/usb/sd";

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

// False, logged, for a null or empty path.
bool IsPath(const char* pszFileName) {
  if (pszFileName != NULL && *pszFileName != '\0') return true;
  Log(kLogSaveNoPath, "Invalid Parameter, pszFileName = NULL");
  return false;
}

// The writer's answer for a replacement of pszFileName: memory card paths
// have codes of their own.
int AnswerOf(const char* pszFileName, ReplaceResult result) {
  bool bCard = strncmp(pszFileName, kCardPrefix, sizeof kCardPrefix - 1) == 0;
  switch (result) {
    case kReplaced:
      return 0;
    case kCannotCreate:
      Log(kLogSaveCannotCreate, "Open File %s Failed\n", pszFileName);
      return bCard ? kResultCardCannotCreate : kResultCannotCreate;
    case kWriteFailed:
      break;
  }
  return bCard ? kResultCardWriteFailed : kResultWriteFailed;
}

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

int SaveTextWithBackup(const char* pszPath, const char* pText, size_t nSize, bool bSpareBackup) {
  if (!IsPath(pszPath)) return kResultBadParameter;
  MutexHold hold(CConfig::m_mtxSaveFile);
  return AnswerOf(pszPath, ReplaceKeepingBackup(pszPath, pText, nSize, bSpareBackup));
}

int SaveWithBackup(const CConfig& cfg, const char* pszPath, bool bSpareBackup) {
  if (cfg.m_pSectionHead == NULL) return kResultNothingLoaded;
  size_t nSize = 0;
  char* pText = RenderIni(cfg, &nSize);
  if (pText == NULL) return kResultNoMemory;
  int nResult = SaveTextWithBackup(pszPath, pText, nSize, bSpareBackup);
  free(pText);
  return nResult;
}

}  // namespace cfs

void CConfig::Print() {
  cfs::Stream stream = {stdout};
  cfs::WriteIni(*this, stream);
}

int CConfig::SaveIniFile(const char* pszFileName) {
  if (!cfs::IsPath(pszFileName)) return cfs::kResultBadParameter;
  size_t nSize = 0;
  char* pText = cfs::RenderIni(*this, &nSize);
  if (pText == NULL) return cfs::AnswerOf(pszFileName, cfs::kWriteFailed);
  int nResult = cfs::AnswerOf(pszFileName, cfs::ReplaceFile(pszFileName, pText, nSize));
  free(pText);
  return nResult;
}

int CConfig::SaveXmlFile(const char* pszFileName) { return SaveIniFile(pszFileName); }

int CConfig::SaveAsFile(const char* pszFileName) {
  char* pText = NULL;
  size_t nSize = 0;
  {
    cfs::MutexHold hold(m_mtxConfig);
    if (m_pSectionHead == NULL) return cfs::kResultNothingLoaded;
    if (pszFileName == NULL || *pszFileName == '\0') return cfs::kResultMissingArgument;
    pText = cfs::RenderIni(*this, &nSize);
    if (pText == NULL) return cfs::kResultNoMemory;
  }
  cfs::HeapHold holdText(pText);
  cfs::MutexHold hold(m_mtxSaveFile);
  return cfs::AnswerOf(pszFileName, cfs::ReplaceFile(pszFileName, pText, nSize));
}

int CConfig::SaveFile() {
  char* pszPath = NULL;
  char* pText = NULL;
  size_t nSize = 0;
  bool bSpareBackup = false;
  {
    // The flag and the file name are read under the lock: another thread
    // may be loading this document.
    cfs::MutexHold hold(m_mtxConfig);
    if (m_bBakLocked == 1) return 0;
    if (m_strFileName != NULL) {
      // Unloaded but for its file name (FreeMemory): an empty file would
      // replace every setting.
      if (m_pSectionHead == NULL) return cfs::kResultNothingLoaded;
      pszPath = cfs::DupText(m_strFileName);
      if (pszPath == NULL) return cfs::kResultNoMemory;
      pText = cfs::RenderIni(*this, &nSize);
      if (pText == NULL) {
        free(pszPath);
        return cfs::kResultNoMemory;
      }
      bSpareBackup = cfs::LoadedFromNothing(*this);
    }
  }
  cfs::HeapHold holdPath(pszPath);
  cfs::HeapHold holdText(pText);
  // Backup and write under one hold of m_mtxSaveFile, so that of two saves
  // in a row the backup holds what the first one wrote.
  return cfs::SaveTextWithBackup(pszPath, pText, nSize, bSpareBackup);
}

int CConfig::BackupFile(const char* pszFileName) {
  if (pszFileName == NULL) return cfs::kResultBadParameter;
  cfs::MutexHold hold(m_mtxSaveFile);
  cfs::KeepBackup(pszFileName, false);
  return 0;
}

int CConfig::IsFileExsit(const char* pszFileName) {
  return pszFileName != NULL && cfs::SysAccess(pszFileName, F_OK) == 0 ? 1 : 0;
}
