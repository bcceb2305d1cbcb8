// The loader: opening (or creating) a file, the file-type probe, reading
// its sections, the header and tail signature tests and the skeleton of a
// file without sections.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "CConfig.h"
#include "Document.h"
#include "Holds.h"
#include "LineSources.h"
#include "Log.h"
#include "Reader.h"
#include "ResultCodes.h"
#include "Signatures.h"
#include "Sys.h"
#include "Text.h"
#include "TextRules.h"

namespace cfs {
namespace {

// The two INI loaders differ in how they open the file and in the source
// lines their messages quote.
struct LoaderVariant {
  const char* pszName;
  bool bReadWrite;
  LogLine nBadParamLine;
  LogLine nNoFileLine;
  LogLine nHeaderKeyLine;
  LogLine nHeaderNoKeyLine;
  LogLine nHeaderLine;
  LogLine nAddSectionLine;
  LogLine nTailShapeLine;
  LogLine nTailSignatureLine;
  LogLine nSkeletonLines[2][2];  // per skeleton section: key array, slot
};

const LoaderVariant kLoadIniFile = {
    "LoadIniFile",
    true,
    kLogLoadNoPath,
    kLogLoadNoFile,
    kLogLoadHeaderKey,
    kLogLoadHeaderNoKey,
    kLogLoadHeader,
    kLogLoadSectionNoMemory,
    kLogLoadTailShape,
    kLogLoadTailSignature,
    {{kLogLoadSkeletonHeadKeyNoMemory, kLogLoadSkeletonHeadNoMemory},
     {kLogLoadSkeletonTailKeyNoMemory, kLogLoadSkeletonTailNoMemory}}};
const LoaderVariant kLoadIniFileRO = {
    "LoadIniFileRO",
    false,
    kLogLoadRoNoPath,
    kLogLoadRoNoFile,
    kLogLoadRoHeaderKey,
    kLogLoadRoHeaderNoKey,
    kLogLoadRoHeader,
    kLogLoadRoSectionNoMemory,
    kLogLoadRoTailShape,
    kLogLoadRoTailSignature,
    {{kLogLoadRoSkeletonHeadKeyNoMemory, kLogLoadRoSkeletonHeadNoMemory},
     {kLogLoadRoSkeletonTailKeyNoMemory, kLogLoadRoSkeletonTailNoMemory}}};

// Opens a configuration file for loading. An existing file is opened as it
// is (read-write for the read-write loader, falling back to read-only); a
// missing one is created empty. An existing file is never truncated, even
// when it can be written but not read.
FILE* OpenForLoad(const char* pszFileName, bool bReadWrite) {
  FILE* fp = SysFopen(pszFileName, bReadWrite ? "r+" : "r");
  if (fp != NULL) return fp;
  int fd = SysOpen(pszFileName, O_RDWR | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    fp = SysFdopen(fd, "w+");
    if (fp != NULL) return fp;
    SysClose(fd);
  }
  return bReadWrite ? SysFopen(pszFileName, "r") : NULL;
}

bool PassesHeaderTest(const CConfig& cfg, const tagSection& tSect, const LoaderVariant& v) {
  if (MatchesSignature(tSect, kHeaderSignatures)) return true;
  if (HasFirstKey(tSect)) {
    Log(v.nHeaderKeyLine,
        "Section = %s, tSect.m_pKeyHead->m_strName = %s, tSect.m_pKeyHead->m_strValue = %s\n",
        tSect.m_strName, tSect.m_pKeyHead[0].m_strName, tSect.m_pKeyHead[0].m_strValue);
  } else {
    Log(v.nHeaderNoKeyLine, "Section = %s, tSect.m_pKeyHead=NULL\n", tSect.m_strName);
  }
  Log(v.nHeaderLine, "Invalid File Format, [system] Section Error, At or Before Line = %d\n",
      cfg.m_nLineNo);
  return false;
}

int TailTest(const CConfig& cfg, const LoaderVariant& v) {
  const tagSection& last = cfg.m_pSectionHead[cfg.m_nSectionCount - 1];
  bool bShaped = last.m_strName != NULL && HasFirstKey(last);
  if (bShaped && MatchesSignature(last, kTailSignatures)) return 0;
  Log(bShaped ? v.nTailSignatureLine : v.nTailShapeLine,
      "Invalid File Format, [end] Section Error, At or Before Line = %d\n", cfg.m_nLineNo);
  return kResultBadFormat;
}

// Gives a document that read no section the two-section default skeleton.
int BuildSkeleton(CConfig& cfg, tagSection& tSect, const LoaderVariant& v) {
  const char* const kNames[2] = {"oxlen", "tail"};
  for (int i = 0; i < 2; ++i) {
    tSect.m_strName = DupText(kNames[i]);
    char* pszKey = DupText("device");
    char* pszValue = DupText("oxlentech");
    if (tSect.m_strName == NULL || pszKey == NULL || pszValue == NULL ||
        !AppendKey(tSect, pszKey, pszValue)) {
      free(pszKey);
      free(pszValue);
      Log(v.nSkeletonLines[i][0], "Add Key Failed, Can not Allocate Memory\n");
      return kResultNoMemory;
    }
    if (!AppendSection(cfg, tSect)) {
      Log(v.nSkeletonLines[i][1], "Add Section Failed, Can not Allocate Memory\n");
      return kResultNoMemory;
    }
  }
  return kResultNoSection;
}

// The block a loader wants for fp: the whole file and its end, up to 16 KiB.
size_t LoaderBlockSize(FILE* fp) {
  const size_t kMaxBlock = 16384;
  struct stat st;
  if (SysFstat(fileno(fp), &st) != 0 || st.st_size < 0) return 0;
  size_t nSize = static_cast<size_t>(st.st_size) + 1;
  return nSize < kMaxBlock ? nSize : kMaxBlock;
}

// Reads sections until the end of the file, testing the first one.
int ReadSections(CConfig& cfg, FILE* fp, tagSection& tSect, const LoaderVariant& v) {
  BlockLines lines(fp, LoaderBlockSize(fp));
  for (;;) {
    int nResult = ReadSectionFrom(cfg, lines, &tSect);
    if (nResult != 0) return nResult;
    if (tSect.m_strName == NULL) return 0;
    if (cfg.m_nSectionCount == 0 && !PassesHeaderTest(cfg, tSect, v)) return kResultBadFormat;
    if (!AppendSection(cfg, tSect)) {
      Log(v.nAddSectionLine, "Add Section Failed, Can not Allocate Memory\n");
      return kResultNoMemory;
    }
    if (!lines.HandedBack()) return 0;  // the section ended at the end of the file
  }
}

int LoadIni(CConfig& cfg, const char* pszFileName, const LoaderVariant& v) {
  if (pszFileName == NULL) {
    Log(v.nBadParamLine, "[%s]ERR:Bad Parameters", v.pszName);
    return kResultMissingArgument;
  }
  cfg.m_nLineNo = 0;
  FILE* fp = OpenForLoad(pszFileName, v.bReadWrite);
  if (fp == NULL) {
    Log(v.nNoFileLine, "[%s]ERR:No Cfg File %s", v.pszName, pszFileName);
    return kResultNoFile;
  }
  StreamHold hold(fp);
  ReleaseSections(cfg);
  tagSection tSect = {NULL, NULL, 0, 0};  // released by its destructor
  int nResult = ReadSections(cfg, fp, tSect, v);
  if (nResult == 0) {
    nResult = cfg.m_nSectionCount == 0 ? BuildSkeleton(cfg, tSect, v) : TailTest(cfg, v);
  }
  char* pszName = NULL;
  if (nResult == 0 || nResult == kResultNoSection) {
    pszName = DupText(pszFileName);
    if (pszName == NULL) nResult = kResultNoMemory;
  }
  free(cfg.m_strFileName);
  cfg.m_strFileName = pszName;
  return nResult;
}

int ProbeFileType(const char* pszFileName, const char* pszMode) {
  if (pszFileName == NULL || strnlen(pszFileName, kMaxPathLength) >= kMaxPathLength) {
    return CFG_FILE_UNRECOGNISED;
  }
  FILE* fp = SysFopen(pszFileName, pszMode);
  if (fp == NULL) return CFG_FILE_INI;  // the loader creates or opens it itself
  StreamHold hold(fp);
  // The first meaningful line is usually within the first few hundred
  // bytes: a block on the stack, no stdio buffer.
  BlockLines lines(fp, 0);
  char szLine[kLineBufferSize];
  for (;;) {
    long nRead = lines.Next(szLine);
    if (nRead < 0) return CFG_FILE_UNRECOGNISED;
    if (nRead == 0) return CFG_FILE_INI;
    char* p = SkipBlanks(szLine);
    if (*p == '#' || *p == ';' || *p == '\n') continue;
    if (*p == '[') return CFG_FILE_INI;
    return *p == '<' ? CFG_FILE_XML : CFG_FILE_UNRECOGNISED;
  }
}

// LoadFile and LoadFileRO: the file type decides the loader.
int Load(CConfig& cfg, const char* pszFileName, bool bReadOnly) {
  if (pszFileName == NULL) return kResultMissingArgument;
  MutexHold hold(CConfig::m_mtxConfig);
  // Cleared under the lock so that concurrent loads and saves of one
  // document never race on the flag.
  cfg.m_bBakLocked = 0;
  if (cfg.m_strFileName != NULL) cfg.UnloadFile();
  cfg.m_nFileType =
      bReadOnly ? CConfig::GetFileTypeRO(pszFileName) : CConfig::GetFileType(pszFileName);
  int nResult = cfg.m_nFileType;
  if (cfg.m_nFileType == CFG_FILE_INI) {
    nResult = bReadOnly ? cfg.LoadIniFileRO(pszFileName) : cfg.LoadIniFile(pszFileName);
  } else if (cfg.m_nFileType == CFG_FILE_XML) {
    nResult = cfg.LoadXmlFile(pszFileName);
  }
  if (nResult != 0 && nResult != kResultNoSection) cfg.FreeMemory();
  return nResult;
}

}  // namespace
}  // namespace cfs

int CConfig::LoadFile(const char* pszFileName) { return cfs::Load(*this, pszFileName, false); }

int CConfig::LoadFileRO(const char* pszFileName) { return cfs::Load(*this, pszFileName, true); }

int CConfig::LoadIniFile(const char* pszFileName) {
  return cfs::LoadIni(*this, pszFileName, cfs::kLoadIniFile);
}

int CConfig::LoadIniFileRO(const char* pszFileName) {
  return cfs::LoadIni(*this, pszFileName, cfs::kLoadIniFileRO);
}

int CConfig::LoadXmlFile(const char* pszFileName) { return LoadIniFile(pszFileName); }

int CConfig::GetFileType(const char* pszFileName) { return cfs::ProbeFileType(pszFileName, "r+"); }

int CConfig::GetFileTypeRO(const char* pszFileName) { return cfs::ProbeFileType(pszFileName, "r"); }
