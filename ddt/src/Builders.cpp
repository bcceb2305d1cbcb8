// The item reader, the customer's model name and the board builders.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "BoardTable.h"
#include "ddt.h"

namespace {

const char kCustomInfoFile[] = "/custom/info/custominfo.ini";
const char kConfigFile[] = "/usr/local/etc/config.ini";
const char kPlinkMobileLib[] = "/usr/lib/libplinkmobile.so";
const char kQxMobileLib[] = "/usr/lib/libqxmobile.so";

// Buffer of one lookup's value; longer values count as not found.
constexpr size_t kValueSize = 64;
// The line reader's buffer: longer lines come in pieces of kLineSize - 1.
constexpr size_t kLineSize = 1024;
// Longest customer model name, line feed included.
constexpr size_t kMaxCustomerName = 25;

// Whether pszName shows up when the file is probed at every offset with a
// line read of strlen(pszName) bytes: such a read stops after a line feed, so
// a name counts only where it occurs with no line feed before its last byte.
bool NameInText(const char* pText, size_t nTextLen, const char* pszName) {
  size_t nLen = strlen(pszName);
  if (nLen > 0 && memchr(pszName, '\n', nLen - 1) != nullptr) return false;
  if (nLen > nTextLen) return false;
  for (size_t k = 0; k + nLen <= nTextLen; ++k) {
    if (memcmp(pText + k, pszName, nLen) == 0) return true;
  }
  return false;
}

// A file of up to this size is read into a block on the stack; a larger one
// into the heap.
constexpr size_t kSmallFile = 4096;

// The lines of a file held in memory, piece for piece as fgets would cut
// them (NUL bytes included), and a look at the next byte without taking it.
class TextLines {
 public:
  TextLines(const char* pText, size_t nText) : m_pText(pText), m_nText(nText), m_nPos(0) {}
  bool Next(char* pszLine) {
    if (m_nPos >= m_nText) return false;
    const char* pStart = m_pText + m_nPos;
    size_t nMax = m_nText - m_nPos < kLineSize - 1 ? m_nText - m_nPos : kLineSize - 1;
    const char* pLineFeed = static_cast<const char*>(memchr(pStart, '\n', nMax));
    size_t nLen = pLineFeed != nullptr ? static_cast<size_t>(pLineFeed - pStart) + 1 : nMax;
    memcpy(pszLine, pStart, nLen);
    pszLine[nLen] = '\0';
    m_nPos += nLen;
    return true;
  }
  int Peek() const { return m_nPos < m_nText ? static_cast<unsigned char>(m_pText[m_nPos]) : EOF; }

 private:
  const char* m_pText;
  size_t m_nText;
  size_t m_nPos;
};

// The line scan: the '=' of the first line of section [Section] that holds
// Item and an '=', inside szLine; null when the file ends first. A line that
// starts with '[' ends the section and goes back to the header search, which
// reads that same line as a possible header.
const char* FindItemLine(TextLines& lines, const char* pszHeader, const char* Item, char* szLine) {
  while (lines.Next(szLine)) {
    if (szLine[0] != '[' || pszHeader == nullptr || strstr(szLine, pszHeader) == nullptr) {
      continue;
    }
    for (;;) {
      int c = lines.Peek();
      if (c == EOF || c == '[') break;
      if (!lines.Next(szLine)) break;
      if (strstr(szLine, Item) == nullptr) continue;
      const char* pszEquals = strchr(szLine, '=');
      if (pszEquals != nullptr) return pszEquals;
    }
  }
  return nullptr;
}

// Reads the whole file: into aSmall when it fits, else into a heap block
// stored in *ppHeap (the caller frees it). Null when a read fails or memory
// runs out.
const char* ReadWhole(int fd, char (&aSmall)[kSmallFile], char** ppHeap, size_t* pnText) {
  char* pText = aSmall;
  size_t nCapacity = sizeof aSmall;
  size_t nText = 0;
  for (;;) {
    if (nText == nCapacity) {
      char* pGrown = static_cast<char*>(realloc(*ppHeap, nCapacity * 2));
      if (pGrown == nullptr) return nullptr;
      if (*ppHeap == nullptr) memcpy(pGrown, aSmall, nText);
      *ppHeap = pText = pGrown;
      nCapacity *= 2;
    }
    ssize_t nRead = read(fd, pText + nText, nCapacity - nText);
    if (nRead < 0 && errno == EINTR) continue;
    if (nRead < 0) return nullptr;
    if (nRead == 0) break;
    nText += static_cast<size_t>(nRead);
  }
  *pnText = nText;
  return pText;
}

// Copies the value of Item in section [Section] of FileName, from after the
// first '=' to the end of its line (line feed included, nothing trimmed), into
// Value. 0 when copied; -1 when an argument is null, the file cannot be
// opened, the section or item is missing (with a "Not Found" line when the
// name occurs nowhere in the file), the value is empty, or it does not fit
// nValueSize bytes with its NUL (Value is then untouched).
//
// The first line of the section that contains the item text anywhere and an
// '=' wins, even inside a longer key. A later header of the same section
// continues the search. Reaching the end of the file prints nothing: the
// presence checks have already said whatever is missing everywhere.
//
// The file is read whole, once (a small one, the usual case, with one read
// into the stack); a file that cannot be read, or held, is not found.
int GetIniSectionItem(const char* FileName, const char* Section, const char* Item, char* Value,
                      size_t nValueSize) {
  if (FileName == nullptr || Section == nullptr || Item == nullptr) return -1;

  // A header longer than a line piece can never match.
  char szHeader[kLineSize];
  bool bHeaderFits =
      snprintf(szHeader, sizeof szHeader, "[%s]", Section) < static_cast<int>(sizeof szHeader);
  const char* pszHeader = bHeaderFits ? szHeader : nullptr;

  int fd = open(FileName, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char aSmall[kSmallFile];
  char* pHeap = nullptr;
  size_t nText = 0;
  const char* pText = ReadWhole(fd, aSmall, &pHeap, &nText);
  close(fd);
  const char* pszEquals = nullptr;  // in the item's line once found
  char szLine[kLineSize];
  if (pText != nullptr) {
    if (NameInText(pText, nText, Section) && NameInText(pText, nText, Item)) {
      TextLines lines(pText, nText);
      pszEquals = FindItemLine(lines, pszHeader, Item, szLine);
    } else {
      printf("Not Found %s or %s\n", Section, Item);
    }
  }
  free(pHeap);
  if (pszEquals == nullptr) return -1;

  const char* pszFrom = pszEquals + 1;
  if (*pszFrom == '\n') return -1;
  size_t nLen = strlen(pszFrom);
  if (nLen + 1 > nValueSize) return -1;
  memcpy(Value, pszFrom, nLen + 1);
  return 0;
}

bool Exists(const char* pszPath) { return access(pszPath, F_OK) == 0; }

// The built-in name by rule; copied with its NUL, the bytes behind it stay.
void SetBuiltInName(char* pszName, const ddt::NameRule& tRule) {
  const char* pszSuffix = nullptr;  // null: the bare name
  if (tRule.eForm != ddt::kFixed) {
    bool bPlink = Exists(kPlinkMobileLib);
    bool bQx = Exists(kQxMobileLib);
    if (bPlink && !bQx) {
      pszSuffix = "-T";
    } else if (bQx && tRule.eForm == ddt::kThreeWay) {
      pszSuffix = "-S";
    }
  }
  // The table's helpers keep every form within the field.
  char szName[sizeof(tagDeviceDescription::BoardTypeName)];
  if (pszSuffix != nullptr) {
    snprintf(szName, sizeof szName, "%s%s", tRule.pszBase, pszSuffix);
  } else {
    snprintf(szName, sizeof szName, "%s", tRule.pszBare != nullptr ? tRule.pszBare : tRule.pszBase);
  }
  memcpy(pszName, szName, strlen(szName) + 1);
}

// "DeviceModel" of section "CGI" replaces the name while "bSupportCGI" there
// converts to a non-zero number; the whole name field is cleared first.
void ApplyConfigOverride(tagDeviceDescription* pDD) {
  char szValue[kValueSize] = {};
  if (GetIniSectionItem(kConfigFile, "CGI", "bSupportCGI", szValue, sizeof szValue) != 0) return;
  if (strtol(szValue, nullptr, 10) == 0) return;
  memset(szValue, 0, sizeof szValue);
  if (GetIniSectionItem(kConfigFile, "CGI", "DeviceModel", szValue, sizeof pDD->BoardTypeName) !=
      0) {
    return;
  }
  memset(pDD->BoardTypeName, 0, sizeof pDD->BoardTypeName);
  memcpy(pDD->BoardTypeName, szValue, strlen(szValue) + 1);
}

void ResolveModelName(tagDeviceDescription* pDD, const ddt::BoardRow& tRow) {
  if (ChkCusInfo(pDD->BoardTypeName) != 0) {
    const ddt::ModelName& tModel = tRow.tModelName;
    const ddt::NameRule* pRule = &tModel.tRule;
    if (tModel.bBySensor) {
      int nSensorType = 0;  // what a host that stores nothing gets
      QXSys_GetSensorType_EX(&nSensorType);
      if (nSensorType != tModel.nSensorType) pRule = &tModel.tOther;
    }
    SetBuiltInName(pDD->BoardTypeName, *pRule);
  }
  if (tRow.bCfgOverride) ApplyConfigOverride(pDD);
}

// Capability arrays: element 0 set, the rest cleared.
template <typename T, size_t N>
void SetFirst(T (&aField)[N], unsigned long nFirst) {
  memset(aField, 0, sizeof aField);
  aField[0] = static_cast<T>(nFirst);
}

// The one builder: fills every field of *pDD from the board's row.
int BuildFromRow(const ddt::BoardRow& tRow, tagDeviceDescription* pDD, unsigned long nBoardID) {
  pDD->BoardID = static_cast<uint32_t>(nBoardID);
  ResolveModelName(pDD, tRow);

  SetFirst(pDD->bytVideoStreamFormatCap, 2);
  SetFirst(pDD->bytAudioStreamFormatCap, tRow.bytAudioFormat);
  SetFirst(pDD->bytVideoSteamType, 3);
  SetFirst(pDD->bytMainVideoSreamResolutionCap, tRow.dwMainRes);
  SetFirst(pDD->bytSubVideoSreamResolutionCap, tRow.dwSubRes);
  pDD->bytCoreFileType = 1;
  pDD->bytDecChannels = 1;
  pDD->bytAudioInChannels = 1;
  pDD->bytVideoInChannels = 1;
  pDD->bytAudioOutChannels = 1;
  pDD->bytVoiceInChannels = 1;
  pDD->bytSpotOutChannles = 0;
  pDD->bytLoopBackOutChannels = 0;
  pDD->bytReserved0 = 0;
  pDD->bytAlarmInChannels = tRow.bytAlarmIn;
  pDD->bytAlarmOutChannels = tRow.bytAlarmOut;
  SetFirst(pDD->bytRS422Channels, tRow.bytRS422);
  SetFirst(pDD->bytRS232Channels, 130);
  SetFirst(pDD->bytRS485Channels, 0);
  pDD->bytVGAChannels = 0;
  pDD->bytUSBChannels = 0;
  pDD->bytCVBSPorts = tRow.bytCVBS;
  pDD->bytSVideoPorts = 0;
  pDD->bytIDEType = 4;
  pDD->bytMaxDiskNums = tRow.bytMaxDisks;
  pDD->bytAimDetectSupport = 0;
  pDD->bytMotionDetectSupport = 1;
  pDD->bytMosaicSupport = tRow.bytMosaic;
  pDD->dwReserved1 = 0;
  pDD->dwReserved2 = 0;
  pDD->dwReserved3 = 0;
  pDD->dwReserved4 = 0;
  return 0;
}

// Entry of an exported builder: the row that names it.
int Build(ddt::BuilderFn pfnSelf, tagDeviceDescription* pDD, unsigned long nBoardID) {
  for (size_t i = 0; i < ddt::g_nBoards; ++i) {
    const ddt::BoardRow& tRow = ddt::g_aBoards[i];
    if (tRow.pfnBuild == pfnSelf) return BuildFromRow(tRow, pDD, nBoardID);
  }
  return 0;  // every builder has a row (the golden dumps show it)
}

}  // namespace

int ChkCusInfo(char* pszName) {
  char szValue[kValueSize] = {};
  if (GetIniSectionItem(kCustomInfoFile, "Device", "DeviceModel", szValue, sizeof szValue) != 0) {
    return -1;
  }
  size_t nLen = strlen(szValue);
  if (nLen == 0 || nLen > kMaxCustomerName) return -1;
  memcpy(pszName, szValue, nLen + 1);
  return 0;
}

// Each exported builder enters the one builder with its own row.
#define DDT_BUILDER(chip_model)                                                                    \
  int BuildDeviceDescriptionByID_##chip_model(tagDeviceDescription* pDD, unsigned long nBoardID) { \
    return Build(BuildDeviceDescriptionByID_##chip_model, pDD, nBoardID);                          \
  }

DDT_BUILDER(Goke_R210)
DDT_BUILDER(Goke_R110)
DDT_BUILDER(Goke_R310)
DDT_BUILDER(Goke_R131)
DDT_BUILDER(Goke_R132)
DDT_BUILDER(Goke_S130)
DDT_BUILDER(Goke_R213)
DDT_BUILDER(Goke_R110_WIFI)
DDT_BUILDER(Goke_R311)
DDT_BUILDER(Goke_R331)
DDT_BUILDER(Goke_R330)
DDT_BUILDER(Goke_R210_T3)
DDT_BUILDER(Goke_R212)
DDT_BUILDER(Goke_R133)
DDT_BUILDER(Goke_R410_AF)
DDT_BUILDER(Goke_R431_AF)
DDT_BUILDER(Goke_R430_AF)
DDT_BUILDER(Goke_R130)
DDT_BUILDER(Goke_R211)
DDT_BUILDER(Goke_R131_EAF)
DDT_BUILDER(Goke_R211_EAF)
DDT_BUILDER(Goke_R210_T3_EAF)
DDT_BUILDER(Goke_R212_T)
DDT_BUILDER(Goke_R450_T3_AF)
DDT_BUILDER(Goke_S210)
DDT_BUILDER(Hi3518EV2_S131)
DDT_BUILDER(Hi3518EV2_S211)
DDT_BUILDER(Hi3516E_F22_1080P)
DDT_BUILDER(Hi3516E_IMX307_1080P)
DDT_BUILDER(Goke_R112)
