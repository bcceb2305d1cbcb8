// The writer: the document's text form (IniText.cpp) written through the
// durable file, with the "-bak" kept before a save.
#include "Writer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "CConfig.h"
#include "DurableFile.h"
#include "Holds.h"
#include "Log.h"
#include "ResultCodes.h"
#include "Sys.h"
#include "Text.h"

namespace cfs {
namespace {

const char kCardPrefix[] = "/usb/sd";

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

void CConfig::Print() { cfs::PutIni(*this, stdout); }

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
    // Held from the test through the rendering, so an unload in between
    // cannot turn the save into an empty file.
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

bool cfs::FileExists(const char* pszFileName) {
  return pszFileName != NULL && SysAccess(pszFileName, F_OK) == 0;
}

int CConfig::IsFileExsit(const char* pszFileName) { return cfs::FileExists(pszFileName) ? 1 : 0; }
