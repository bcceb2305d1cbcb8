// The loader: opening (or creating) a file, the file-type probe, reading
// its sections, the header and tail signature tests and the skeleton of a
// file without sections. A load opens its file once and reads it whole in
// one block, which serves the type test and the reader.
#include "Loader.h"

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
#include "plexa/whole_file.h"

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

// Opens a configuration file for loading, without waiting for anything (a
// FIFO without a writer opens at once). An existing file is opened as it is
// (read-write for the read-write loader, falling back to read-only); a
// missing one is created empty, also where the path is a link to a file
// not there yet (a first boot on a read-only root whose file is a link into
// a writable partition): the link stays, its file is made. An existing file
// is never truncated, even when it can be written but not read.
// *pbAsProbed tells whether the first mode served: the one the file type
// test opens with (GetFileType read-write, GetFileTypeRO read-only), so
// that test would have read this file.
int OpenForLoad(const char* pszFileName, bool bReadWrite, bool* pbAsProbed) {
  const int kFlags = O_NONBLOCK | O_CLOEXEC;
  int fd = SysOpen(pszFileName, (bReadWrite ? O_RDWR : O_RDONLY) | kFlags, 0);
  *pbAsProbed = fd >= 0;
  if (fd >= 0) return fd;
  fd = SysOpen(pszFileName, O_RDWR | O_CREAT | kFlags, 0666);
  if (fd >= 0) return fd;
  return bReadWrite ? SysOpen(pszFileName, O_RDONLY | kFlags, 0) : -1;
}

// What the store reads of an open file: a regular file of at most
// kMaxFileSize bytes. Its size in *pnClaimed.
bool IsReadable(int fd, size_t* pnClaimed) {
  return plexa::CheckWholeFile(fd, kMaxFileSize, &g_tWholeFileCalls, pnClaimed) ==
         plexa::kWholeFileRead;
}

// The file type by the first meaningful line, read from the file's first
// lines: "[" (and no such line at all) INI, "<" XML, anything else, or a
// read error, not recognised.
int ClassifyLines(BlockLines& lines) {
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

bool IsPathTooLong(const char* pszFileName) {
  return strnlen(pszFileName, kMaxPathLength) >= kMaxPathLength;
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

// The block a loader reads a file of nClaimed bytes into: the whole file,
// and one byte more, so that one read shows its end.
size_t LoaderBlockSize(size_t nClaimed) { return nClaimed + 1; }

// Reads sections until the end of the file, testing the first one.
int ReadSections(CConfig& cfg, BlockLines& lines, tagSection& tSect, const LoaderVariant& v) {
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

// The document from the lines of a file the loader opened: its sections,
// the signature tests or the skeleton, and the file name.
int ReadDocument(CConfig& cfg, BlockLines& lines, const char* pszFileName, const LoaderVariant& v) {
  ReleaseSections(cfg);
  ScratchSection tSect;
  int nResult = ReadSections(cfg, lines, tSect.Get(), v);
  if (nResult == 0) {
    nResult = cfg.m_nSectionCount == 0 ? BuildSkeleton(cfg, tSect.Get(), v) : TailTest(cfg, v);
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

// Opens the file in the loader's modes and reads it whole in one block.
// With bTypeTest (LoadFile, LoadFileRO) the type test runs first on the
// same block, with its answers: a file it could not have opened itself
// (one only read-only, or one just created) is INI to it; not recognised
// ends the load; an XML-marked file goes to the read-write loader.
int OpenAndRead(CConfig& cfg, const char* pszFileName, const LoaderVariant& v, bool bTypeTest) {
  bool bAsProbed = false;
  int fd = OpenForLoad(pszFileName, v.bReadWrite, &bAsProbed);
  FdHold hold(fd);
  size_t nClaimed = 0;
  // A FIFO, a device, a directory or a file beyond the cap is not one the
  // store can read: as a file that cannot be opened.
  if (fd < 0 || !IsReadable(fd, &nClaimed)) {
    if (bTypeTest) cfg.m_nFileType = CFG_FILE_INI;
    cfg.m_nLineNo = 0;
    Log(v.nNoFileLine, "[%s]ERR:No Cfg File %s", v.pszName, pszFileName);
    return kResultNoFile;
  }
  BlockLines lines(fd, LoaderBlockSize(nClaimed), nClaimed);
  const LoaderVariant* pVariant = &v;
  if (bTypeTest) {
    cfg.m_nFileType = bAsProbed ? ClassifyLines(lines) : CFG_FILE_INI;
    if (cfg.m_nFileType == CFG_FILE_UNRECOGNISED) return kResultUnrecognised;
    if (cfg.m_nFileType == CFG_FILE_XML) pVariant = &kLoadIniFile;
    lines.Rewind();
  }
  cfg.m_nLineNo = 0;
  return ReadDocument(cfg, lines, pszFileName, *pVariant);
}

// LoadIniFile, LoadIniFileRO, LoadXmlFile: the INI loader alone.
int LoadIni(CConfig& cfg, const char* pszFileName, const LoaderVariant& v) {
  if (pszFileName == NULL) {
    Log(v.nBadParamLine, "[%s]ERR:Bad Parameters", v.pszName);
    return kResultMissingArgument;
  }
  return OpenAndRead(cfg, pszFileName, v, false);
}

// GetFileType, GetFileTypeRO: the type test alone, on a file it opens
// itself (without creating it).
int ProbeFileType(const char* pszFileName, bool bReadWrite) {
  if (pszFileName == NULL || IsPathTooLong(pszFileName)) return CFG_FILE_UNRECOGNISED;
  int fd = SysOpen(pszFileName, (bReadWrite ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC, 0);
  FdHold hold(fd);
  size_t nClaimed = 0;
  // The loader creates or opens it itself, or refuses it: a FIFO, a device,
  // a directory, a file beyond the cap.
  if (fd < 0 || !IsReadable(fd, &nClaimed)) return CFG_FILE_INI;
  // The first meaningful line is usually within the first few hundred
  // bytes: a block on the stack.
  BlockLines lines(fd, 0, nClaimed);
  return ClassifyLines(lines);
}

}  // namespace

int LoadDocument(CConfig& cfg, const char* pszFileName, bool bReadOnly) {
  if (pszFileName == NULL) return kResultMissingArgument;
  MutexHold hold(CConfig::m_mtxConfig);
  // Cleared under the lock so that concurrent loads and saves of one
  // document never race on the flag.
  cfg.m_bBakLocked = 0;
  if (cfg.m_strFileName != NULL) UnloadDocument(cfg);
  int nResult = kResultUnrecognised;
  if (IsPathTooLong(pszFileName)) {
    cfg.m_nFileType = CFG_FILE_UNRECOGNISED;
  } else {
    nResult = OpenAndRead(cfg, pszFileName, bReadOnly ? kLoadIniFileRO : kLoadIniFile, true);
  }
  if (nResult != 0 && nResult != kResultNoSection) ReleaseSections(cfg);
  return nResult;
}

}  // namespace cfs

int CConfig::LoadFile(const char* pszFileName) {
  return cfs::LoadDocument(*this, pszFileName, false);
}

int CConfig::LoadFileRO(const char* pszFileName) {
  return cfs::LoadDocument(*this, pszFileName, true);
}

int CConfig::LoadIniFile(const char* pszFileName) {
  return cfs::LoadIni(*this, pszFileName, cfs::kLoadIniFile);
}

int CConfig::LoadIniFileRO(const char* pszFileName) {
  return cfs::LoadIni(*this, pszFileName, cfs::kLoadIniFileRO);
}

int CConfig::LoadXmlFile(const char* pszFileName) {
  return cfs::LoadIni(*this, pszFileName, cfs::kLoadIniFile);
}

int CConfig::GetFileType(const char* pszFileName) { return cfs::ProbeFileType(pszFileName, true); }

int CConfig::GetFileTypeRO(const char* pszFileName) {
  return cfs::ProbeFileType(pszFileName, false);
}
