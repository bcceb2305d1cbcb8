// The writer and the backup: the document's text form (IniText.cpp)
// written through the durable file, and the "-bak" copy kept before a save.
#include "Writer.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>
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

// How often a backup is tried, and how far apart.
const int kBackupAttempts = 21;
const long kBackupRetryNanoseconds = 1000000;

bool IsXmlPath(const char* pszFileName) {
  size_t nLength = strlen(pszFileName);
  return nLength > 3 && strcmp(pszFileName + nLength - 4, ".xml") == 0;
}

}  // namespace

void KeepBackup(const char* pszFileName, bool bSpareBackup) {
  char* pszBackup = JoinText(pszFileName, "-bak");
  if (pszBackup == NULL) return;
  SweepTemporaries(pszBackup);
  for (int nAttempt = 0; nAttempt < kBackupAttempts; ++nAttempt) {
    if (nAttempt > 0) {
      struct timespec wait = {0, kBackupRetryNanoseconds};
      nanosleep(&wait, NULL);
    }
    if (KeepCopy(pszFileName, pszBackup, bSpareBackup) != kNotKept) break;
  }
  free(pszBackup);
}

}  // namespace cfs

int CConfig::SaveIniFile(const char* pszFileName) {
  if (pszFileName == NULL || *pszFileName == '\0') {
    cfs::Log(cfs::kLogSaveNoPath, "Invalid Parameter, pszFileName = NULL");
    return cfs::kResultBadParameter;
  }
  // Memory card paths have codes of their own.
  bool bCard = strncmp(pszFileName, cfs::kCardPrefix, sizeof cfs::kCardPrefix - 1) == 0;
  int nWriteFailed = bCard ? cfs::kResultCardWriteFailed : cfs::kResultWriteFailed;
  size_t nSize = 0;
  char* pText = cfs::RenderIni(*this, &nSize);
  if (pText == NULL) return nWriteFailed;
  cfs::ReplaceResult result = cfs::ReplaceFile(pszFileName, pText, nSize);
  free(pText);
  if (result == cfs::kCannotCreate) {
    cfs::Log(cfs::kLogSaveCannotCreate, "Open File %s Failed\n", pszFileName);
    return bCard ? cfs::kResultCardCannotCreate : cfs::kResultCannotCreate;
  }
  return result == cfs::kWriteFailed ? nWriteFailed : 0;
}

int CConfig::SaveXmlFile(const char* pszFileName) { return SaveIniFile(pszFileName); }

int CConfig::SaveAsFile(const char* pszFileName) {
  CConfig snapshot;
  {
    // Held from the test through the copy, so an unload in between cannot
    // turn the save into an empty file.
    cfs::MutexHold hold(m_mtxConfig);
    if (m_pSectionHead == NULL) return cfs::kResultNothingLoaded;
    if (pszFileName == NULL || *pszFileName == '\0') return cfs::kResultMissingArgument;
    if (Copy(snapshot) != 0) return cfs::kResultNoMemory;
  }
  cfs::MutexHold hold(m_mtxSaveFile);
  return cfs::IsXmlPath(pszFileName) ? snapshot.SaveXmlFile(pszFileName)
                                     : snapshot.SaveIniFile(pszFileName);
}

int CConfig::SaveFile() {
  CConfig snapshot;
  char* pszPath = NULL;
  bool bSpareBackup = false;
  {
    // The flag and the file name are read under the lock: another thread
    // may be loading this document.
    cfs::MutexHold hold(m_mtxConfig);
    if (m_bBakLocked == 1) return 0;
    // Unloaded but for its file name (FreeMemory): an empty file would
    // replace every setting.
    if (m_strFileName != NULL && m_pSectionHead == NULL) return cfs::kResultNothingLoaded;
    if (m_strFileName != NULL && (pszPath = cfs::DupText(m_strFileName)) == NULL) {
      return cfs::kResultNoMemory;
    }
    if (Copy(snapshot) != 0) {
      free(pszPath);
      return cfs::kResultNoMemory;
    }
    bSpareBackup = cfs::LoadedFromNothing(*this);
  }
  cfs::HeapHold holdPath(pszPath);
  // Backup and write under one hold, so that of two saves in a row the
  // backup holds what the first one wrote.
  cfs::MutexHold hold(m_mtxSaveFile);
  if (pszPath != NULL) cfs::KeepBackup(pszPath, bSpareBackup);
  return snapshot.SaveIniFile(pszPath);
}

int CConfig::BackupFile(const char* pszFileName) {
  if (pszFileName == NULL) return cfs::kResultBadParameter;
  cfs::KeepBackup(pszFileName, false);
  return 0;
}

int CConfig::IsFileExsit(const char* pszFileName) {
  return pszFileName != NULL && cfs::SysAccess(pszFileName, F_OK) == 0 ? 1 : 0;
}
