// The configuration store: documents, the line reader and the loader.
#include "CConfig.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "DurableFile.h"
#include "Holds.h"
#include "Log.h"
#include "Sys.h"

const char* Ovinta_Hi3516EV100_version_CFS = "BuildHi3516EV100-1_0_0-333-svn111";

#ifdef PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP
pthread_mutex_t CConfig::m_mtxConfig = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
#else
// C libraries without the static recursive initialiser: make it recursive
// when the library is loaded, before any caller can reach it.
pthread_mutex_t CConfig::m_mtxConfig = PTHREAD_MUTEX_INITIALIZER;
__attribute__((constructor)) static void InitConfigMutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&CConfig::m_mtxConfig, &attr);
  pthread_mutexattr_destroy(&attr);
}
#endif
pthread_mutex_t CConfig::m_mtxSaveFile = PTHREAD_MUTEX_INITIALIZER;
CConfig* CConfig::m_pOrvikCfg = NULL;

// Devices read these records as raw memory; keep the layout fixed.
static_assert(sizeof(CConfig::tagKey) == 2 * sizeof(char*), "tagKey layout");
static_assert(offsetof(CConfig::tagSection, m_pKeyHead) == sizeof(char*), "tagSection layout");
static_assert(offsetof(CConfig::tagSection, m_nKeyCount) == 2 * sizeof(char*),
              "tagSection layout");
static_assert(offsetof(CConfig::tagSection, m_nKeyCapacity) == 2 * sizeof(char*) + 4,
              "tagSection layout");
static_assert(offsetof(CConfig, m_pSectionHead) == sizeof(char*), "CConfig layout");
static_assert(offsetof(CConfig, m_nSectionCount) == 2 * sizeof(char*), "CConfig layout");
static_assert(offsetof(CConfig, m_nSectionCapacity) == 2 * sizeof(char*) + 4, "CConfig layout");
static_assert(offsetof(CConfig, m_nFileType) == 2 * sizeof(char*) + 8, "CConfig layout");
static_assert(offsetof(CConfig, m_nLineNo) == 2 * sizeof(char*) + 12, "CConfig layout");
static_assert(offsetof(CConfig, m_bBakLocked) == 2 * sizeof(char*) + 16, "CConfig layout");
#if defined(__arm__)
static_assert(sizeof(CConfig) == 28 && sizeof(CConfig::tagSection) == 16 &&
                  sizeof(CConfig::tagKey) == 8,
              "32-bit ARM layout");
#endif

namespace {

typedef CConfig::tagSection tagSection;
typedef CConfig::tagKey tagKey;

// Reader limits and array growth, shared by every reader and writer of the
// arrays.
const int kLineBufferSize = 320;  // a line is read in pieces of 319 characters
const size_t kMaxNameLength = 48;
const size_t kMaxValueLength = 255;
const size_t kMaxPathLength = 4096;
const int kFirstSectionSlots = 15;
const int kSectionSlotStep = 5;
const int kFirstKeySlots = 5;
const int kKeySlotStep = 5;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsComment(char c) { return c == ';' || c == '#'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r' || c == '\0'; }

// Character classes of the reader's scans and the setters' tests, so each
// byte costs one table lookup instead of a chain of comparisons.
enum : unsigned char {
  kClassLineEnd = 1,       // NUL, CR, LF: ends a key name or a value
  kClassComment = 2,       // ";" "#"
  kClassEquals = 4,        // "="
  kClassNotInSection = 8,  // CR LF "]" ";" "#": refused in a stored section name
  kClassNotInKey = 16,     // CR LF "=" ";" "#": refused in a stored key name
  kClassNotInValue = 32,   // CR LF: refused in a stored value
};

struct CharClasses {
  unsigned char aClass[256];
  constexpr CharClasses() : aClass() {
    aClass[0] = kClassLineEnd;
    aClass[static_cast<unsigned char>('\r')] =
        kClassLineEnd | kClassNotInSection | kClassNotInKey | kClassNotInValue;
    aClass[static_cast<unsigned char>('\n')] =
        kClassLineEnd | kClassNotInSection | kClassNotInKey | kClassNotInValue;
    aClass[static_cast<unsigned char>(';')] = kClassComment | kClassNotInSection | kClassNotInKey;
    aClass[static_cast<unsigned char>('#')] = kClassComment | kClassNotInSection | kClassNotInKey;
    aClass[static_cast<unsigned char>('=')] = kClassEquals | kClassNotInKey;
    aClass[static_cast<unsigned char>(']')] = kClassNotInSection;
  }
};

constexpr CharClasses kCharClasses;

inline unsigned char ClassOf(char c) { return kCharClasses.aClass[static_cast<unsigned char>(c)]; }

// Whole-name equality without a library call: names mostly differ in their
// first bytes, where this loop stops.
inline bool SameName(const char* pszA, const char* pszB) {
  while (*pszA == *pszB) {
    if (*pszA == '\0') return true;
    ++pszA;
    ++pszB;
  }
  return false;
}

// SearchSection, inlined into the lookups of this file (the exported member
// is called through the PLT).
inline tagSection* FindSection(CConfig& cfg, const char* pszName) {
  if (pszName == NULL || cfg.m_pSectionHead == NULL) return NULL;
  for (int i = 0; i < cfg.m_nSectionCount; ++i) {
    const char* pszSection = cfg.m_pSectionHead[i].m_strName;
    if (pszSection != NULL && SameName(pszSection, pszName)) return &cfg.m_pSectionHead[i];
  }
  return NULL;
}

char* SkipBlanks(char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Reads one line piece: at most nSize - 1 bytes, ending after a line feed.
// Answers the number of bytes taken from the stream (NUL bytes included, so
// a header can be handed back exactly), 0 at the end of the file, -1 on a
// read error.
long ReadLinePiece(FILE* fp, char* pszBuffer, int nSize) {
  long nRead = 0;
  while (nRead < nSize - 1) {
    int c = getc_unlocked(fp);
    if (c == EOF) {
      if (nRead == 0 && ferror(fp)) return -1;
      break;
    }
    pszBuffer[nRead++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  pszBuffer[nRead] = '\0';
  return nRead;
}

// Releases the keys, the key array and the name of one record.
void ReleaseSection(tagSection& section) {
  if (section.m_pKeyHead != NULL) {
    for (int i = 0; i < section.m_nKeyCount; ++i) {
      free(section.m_pKeyHead[i].m_strName);
      section.m_pKeyHead[i].m_strName = NULL;
      free(section.m_pKeyHead[i].m_strValue);
      section.m_pKeyHead[i].m_strValue = NULL;
    }
    free(section.m_pKeyHead);
    section.m_pKeyHead = NULL;
    section.m_nKeyCount = 0;
    section.m_nKeyCapacity = 0;
  }
  free(section.m_strName);
  section.m_strName = NULL;
}

void ClearSection(tagSection& section) {
  section.m_strName = NULL;
  section.m_pKeyHead = NULL;
  section.m_nKeyCount = 0;
  section.m_nKeyCapacity = 0;
}

// Releases every section of a document; the capacity is left to the caller.
void ReleaseSections(CConfig& cfg) {
  if (cfg.m_pSectionHead != NULL) {
    for (int i = 0; i < cfg.m_nSectionCount; ++i) ReleaseSection(cfg.m_pSectionHead[i]);
    free(cfg.m_pSectionHead);
    cfg.m_pSectionHead = NULL;
  }
  cfg.m_nSectionCount = 0;
}

// Appends a key whose name and value the caller allocated. On success the
// section owns them; on failure nothing changes and the caller keeps them.
bool AppendKey(tagSection& section, char* pszName, char* pszValue) {
  if (section.m_nKeyCount == 0) {
    tagKey* pKeys = static_cast<tagKey*>(cfs::Sys().pfnMalloc(kFirstKeySlots * sizeof(tagKey)));
    if (pKeys == NULL) return false;
    free(section.m_pKeyHead);
    section.m_pKeyHead = pKeys;
    section.m_nKeyCapacity = kFirstKeySlots;
  } else if (section.m_nKeyCount >= section.m_nKeyCapacity) {
    int nCapacity = section.m_nKeyCapacity + kKeySlotStep;
    tagKey* pKeys = static_cast<tagKey*>(
        cfs::Sys().pfnRealloc(section.m_pKeyHead, static_cast<size_t>(nCapacity) * sizeof(tagKey)));
    if (pKeys == NULL) return false;
    section.m_pKeyHead = pKeys;
    section.m_nKeyCapacity = nCapacity;
  }
  tagKey& key = section.m_pKeyHead[section.m_nKeyCount++];
  key.m_strName = pszName;
  key.m_strValue = pszValue;
  return true;
}

// Moves a filled scratch record into the next slot of the document.
bool AppendSection(CConfig& cfg, tagSection& tSect) {
  tagSection* pSlot = cfg.AddSection();
  if (pSlot == NULL) return false;
  *pSlot = tSect;
  ClearSection(tSect);
  ++cfg.m_nSectionCount;
  return true;
}

// A key line split in place, with the lengths the reader needs for its
// copies.
struct KeyLine {
  char* pszKey;
  size_t nKeyLength;
  char* pszValue;
  size_t nValueLength;
};

// The key line test of GetIniKey (pszLine not null), with the same answers
// and messages.
int ParseKeyLine(int nLineNo, char* pszLine, KeyLine* pLine) {
  char* pszKey = SkipBlanks(pszLine);
  if (IsComment(*pszKey)) return -1;
  if (*pszKey == '[') return 1;
  if (IsLineEnd(*pszKey)) return -1;
  if (*pszKey == '=') {
    cfs::Log(2138, "Invalid File Format, KeyName Is NULL, Error Line = %d\n", nLineNo);
    return 9005;
  }
  char* pEquals = pszKey;
  while ((ClassOf(*pEquals) & (kClassEquals | kClassComment | kClassLineEnd)) == 0) ++pEquals;
  if (*pEquals != '=') {
    cfs::Log(2150, "Invalid File Format, No \"=\" operator Follow KeyName, Error Line = %d\n",
             nLineNo);
    return 9005;
  }
  *pEquals = '\0';
  // The key's first character is not blank, so this stops inside the key,
  // and the key holds no NUL before the "=".
  char* pKeyEnd = pEquals;
  while (IsBlank(pKeyEnd[-1])) *--pKeyEnd = '\0';
  size_t nKeyLength = static_cast<size_t>(pKeyEnd - pszKey);
  if (nKeyLength > kMaxNameLength) {
    cfs::Log(2167, "Invalid File Format, KeyName Lenth > %d, Error Line = %d\n",
             static_cast<int>(kMaxNameLength), nLineNo);
    return 9005;
  }
  char* pszValue = pEquals + 1;
  char* pEnd = pszValue;
  while ((ClassOf(*pEnd) & kClassLineEnd) == 0) ++pEnd;
  *pEnd = '\0';
  size_t nValueLength = static_cast<size_t>(pEnd - pszValue);
  if (nValueLength > kMaxValueLength) {
    cfs::Log(2182, "Invalid File Format, KeyValue Lenth > %d, Error Line = %d\n",
             static_cast<int>(kMaxValueLength), nLineNo);
    return 9005;
  }
  *pLine = KeyLine{pszKey, nKeyLength, pszValue, nValueLength};
  return 0;
}

// Lines of a stream the caller owns: a header is handed back by seeking, so
// the stream stands at it when ReadIniSection returns.
struct StreamLines {
  FILE* fp;
  long Next(char* pszLine) { return ReadLinePiece(fp, pszLine, kLineBufferSize); }
  void HandBack(const char* /*pszLine*/, long nRead) { fseek(fp, -nRead, SEEK_CUR); }
};

// Lines of a stream the store opened itself, read in blocks: a line costs a
// memchr instead of a stdio call per byte, and a header is handed back by
// stepping back in the block instead of seeking the stream (a system call,
// once per section). The stream is made unbuffered, so the block is its only
// buffer; a block of nWanted bytes (the file's size, bounded) is taken from
// the heap, a small one lives here.
class BlockLines {
 public:
  BlockLines(FILE* fp, size_t nWanted)
      : m_fp(fp),
        m_pBlock(m_aSmall),
        m_nCapacity(sizeof m_aSmall),
        m_nStart(0),
        m_nEnd(0),
        m_bDone(false),
        m_bError(false),
        m_bHandedBack(false) {
    if (nWanted > sizeof m_aSmall) {
      // Not through the test seam: this buffer stands for the one stdio
      // would have allocated, and a load does not depend on getting it.
      char* pBlock = static_cast<char*>(malloc(nWanted));
      if (pBlock != NULL) {
        m_pBlock = pBlock;
        m_nCapacity = nWanted;
      }
    }
    setvbuf(fp, NULL, _IONBF, 0);
  }
  ~BlockLines() {
    if (m_pBlock != m_aSmall) free(m_pBlock);
  }
  BlockLines(const BlockLines&) = delete;
  BlockLines& operator=(const BlockLines&) = delete;

  // As ReadLinePiece: the next piece of at most kLineBufferSize - 1 bytes,
  // ending after a line feed; its length, 0 at the end of the file, -1 on a
  // read error with nothing left to hand out.
  long Next(char* pszLine) {
    m_bHandedBack = false;
    if (m_nEnd - m_nStart < kMaxPiece && !m_bDone) Fill();
    size_t nAvailable = m_nEnd - m_nStart;
    if (nAvailable == 0) return m_bError ? -1 : 0;
    const char* pStart = m_pBlock + m_nStart;
    size_t nMax = nAvailable < kMaxPiece ? nAvailable : kMaxPiece;
    const char* pLineFeed = static_cast<const char*>(memchr(pStart, '\n', nMax));
    size_t nLength = pLineFeed != NULL ? static_cast<size_t>(pLineFeed - pStart) + 1 : nMax;
    memcpy(pszLine, pStart, nLength);
    pszLine[nLength] = '\0';
    m_nStart += nLength;
    return static_cast<long>(nLength);
  }
  // The piece just read is read again by the next Next().
  void HandBack(const char* /*pszLine*/, long nRead) {
    m_nStart -= static_cast<size_t>(nRead);
    m_bHandedBack = true;
  }
  // Whether the last section ended at a header (handed back) rather than at
  // the end of the file.
  bool HandedBack() const { return m_bHandedBack; }

 private:
  static constexpr size_t kMaxPiece = kLineBufferSize - 1;

  // Moves what is left to the front and reads until the block is full or the
  // file ends; a short read means the end of the file or a read error.
  void Fill() {
    memmove(m_pBlock, m_pBlock + m_nStart, m_nEnd - m_nStart);
    m_nEnd -= m_nStart;
    m_nStart = 0;
    while (m_nEnd < m_nCapacity && !m_bDone) {
      size_t nWant = m_nCapacity - m_nEnd;
      size_t nGot = fread(m_pBlock + m_nEnd, 1, nWant, m_fp);
      m_nEnd += nGot;
      if (nGot < nWant) {
        m_bDone = true;
        m_bError = ferror(m_fp) != 0;
      }
    }
  }

  FILE* m_fp;
  char* m_pBlock;
  size_t m_nCapacity;
  size_t m_nStart;  // next unread byte
  size_t m_nEnd;    // end of the bytes read
  bool m_bDone;     // end of file or read error reached
  bool m_bError;
  bool m_bHandedBack;
  char m_aSmall[2 * kLineBufferSize];
};

// The block a loader wants for fp: the whole file and its end, up to 16 KiB.
size_t LoaderBlockSize(FILE* fp) {
  const size_t kMaxBlock = 16384;
  struct stat st;
  if (fstat(fileno(fp), &st) != 0 || st.st_size < 0) return 0;
  size_t nSize = static_cast<size_t>(st.st_size) + 1;
  return nSize < kMaxBlock ? nSize : kMaxBlock;
}

// The section reader, on either kind of line source.
template <typename Lines>
int ReadSectionFrom(CConfig& cfg, Lines& lines, tagSection* pSection) {
  char szLine[kLineBufferSize];
  for (;;) {
    long nRead = lines.Next(szLine);
    if (nRead == 0) return 0;
    if (nRead < 0) {
      cfs::Log(1930, "ERR: IO Fault\n");
      return 10;
    }
    ++cfg.m_nLineNo;
    if (pSection->m_strName == NULL) {
      int nResult = cfg.GetIniSectionName(&pSection->m_strName, szLine);
      if (nResult != 0) return nResult;
      continue;
    }
    KeyLine line;
    int nResult = ParseKeyLine(cfg.m_nLineNo, szLine, &line);
    if (nResult == -1) continue;
    if (nResult == 1) {
      // The next section starts here: hand its header back, unchanged.
      --cfg.m_nLineNo;
      lines.HandBack(szLine, nRead);
      return 0;
    }
    if (nResult != 0) return nResult;
    char* pszKeyCopy = cfs::DupTextN(line.pszKey, line.nKeyLength);
    if (pszKeyCopy == NULL) {
      cfs::Log(1977, "Add Key Failed, Can not Allocate Memory\n");
      return 12;
    }
    char* pszValueCopy = cfs::DupTextN(line.pszValue, line.nValueLength);
    if (pszValueCopy == NULL) {
      free(pszKeyCopy);
      cfs::Log(1985, "Add Key Failed, Can not Allocate Memory\n");
      return 12;
    }
    if (!AppendKey(*pSection, pszKeyCopy, pszValueCopy)) {
      free(pszKeyCopy);
      free(pszValueCopy);
      cfs::Log(1995, "Add Key Failed, Can not Allocate Memory\n");
      return 12;
    }
  }
}

// Signature of a document's first or last section: its name and first key.
struct Signature {
  const char* pszSection;
  const char* pszKey;
  const char* pszValue;
};

const Signature kHeaderSignatures[] = {{"system", "dvr", "plexa9000"},
                                       {"oxlen", "device", "oxlentech"}};
const Signature kTailSignatures[] = {{"end", "dvr", "plexa9000"},
                                     {"tail", "device", "oxlentech"}};

bool HasFirstKey(const tagSection& section) {
  return section.m_pKeyHead != NULL && section.m_nKeyCount > 0 &&
         section.m_pKeyHead[0].m_strName != NULL && section.m_pKeyHead[0].m_strValue != NULL;
}

bool MatchesSignature(const tagSection& section, const Signature (&rows)[2]) {
  if (section.m_strName == NULL || !HasFirstKey(section)) return false;
  for (const Signature& row : rows) {
    if (strcmp(section.m_strName, row.pszSection) == 0 &&
        strcmp(section.m_pKeyHead[0].m_strName, row.pszKey) == 0 &&
        strcmp(section.m_pKeyHead[0].m_strValue, row.pszValue) == 0) {
      return true;
    }
  }
  return false;
}

// The two INI loaders differ in how they open the file and in the source
// lines their messages quote.
struct LoaderVariant {
  const char* pszName;
  bool bReadWrite;
  int nBadParamLine;
  int nNoFileLine;
  int nHeaderKeyLine;
  int nHeaderNoKeyLine;
  int nHeaderLine;
  int nAddSectionLine;
  int nTailShapeLine;
  int nTailMatchLine;
  int nSkeletonLines[2][2];  // per skeleton section: key array, slot
};

const LoaderVariant kLoadIniFile = {
    "LoadIniFile", true, 1403, 1418, 1454, 1458, 1460, 1475, 1499, 1517, {{1532, 1548}, {1569, 1586}}};
const LoaderVariant kLoadIniFileRO = {
    "LoadIniFileRO", false, 1177, 1189, 1224, 1228, 1230, 1245, 1269, 1287, {{1302, 1318}, {1339, 1356}}};

// Opens a configuration file for loading. An existing file is opened as it
// is (read-write for the read-write loader, falling back to read-only); a
// missing one is created empty. An existing file is never truncated, even
// when it can be written but not read.
FILE* OpenForLoad(const char* pszFileName, bool bReadWrite) {
  FILE* fp = fopen(pszFileName, bReadWrite ? "r+" : "r");
  if (fp != NULL) return fp;
  int fd = open(pszFileName, O_RDWR | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    fp = fdopen(fd, "w+");
    if (fp != NULL) return fp;
    close(fd);
  }
  return bReadWrite ? fopen(pszFileName, "r") : NULL;
}

bool PassesHeaderTest(const CConfig& cfg, const tagSection& tSect, const LoaderVariant& v) {
  if (MatchesSignature(tSect, kHeaderSignatures)) return true;
  if (HasFirstKey(tSect)) {
    cfs::Log(v.nHeaderKeyLine,
             "Section = %s, tSect.m_pKeyHead->m_strName = %s, tSect.m_pKeyHead->m_strValue = %s\n",
             tSect.m_strName, tSect.m_pKeyHead[0].m_strName, tSect.m_pKeyHead[0].m_strValue);
  } else {
    cfs::Log(v.nHeaderNoKeyLine, "Section = %s, tSect.m_pKeyHead=NULL\n", tSect.m_strName);
  }
  cfs::Log(v.nHeaderLine, "Invalid File Format, [system] Section Error, At or Before Line = %d\n",
           cfg.m_nLineNo);
  return false;
}

int TailTest(const CConfig& cfg, const LoaderVariant& v) {
  const tagSection& last = cfg.m_pSectionHead[cfg.m_nSectionCount - 1];
  int nLine = 0;
  if (last.m_strName == NULL || !HasFirstKey(last)) {
    nLine = v.nTailShapeLine;
  } else if (!MatchesSignature(last, kTailSignatures)) {
    nLine = v.nTailMatchLine;
  } else {
    return 0;
  }
  cfs::Log(nLine, "Invalid File Format, [end] Section Error, At or Before Line = %d\n",
           cfg.m_nLineNo);
  return 9005;
}

// Gives a document that read no section the two-section default skeleton.
int BuildSkeleton(CConfig& cfg, tagSection& tSect, const LoaderVariant& v) {
  const char* const kNames[2] = {"oxlen", "tail"};
  for (int i = 0; i < 2; ++i) {
    tSect.m_strName = cfs::DupText(kNames[i]);
    char* pszKey = cfs::DupText("device");
    char* pszValue = cfs::DupText("oxlentech");
    if (tSect.m_strName == NULL || pszKey == NULL || pszValue == NULL ||
        !AppendKey(tSect, pszKey, pszValue)) {
      free(pszKey);
      free(pszValue);
      cfs::Log(v.nSkeletonLines[i][0], "Add Key Failed, Can not Allocate Memory\n");
      return 12;
    }
    if (!AppendSection(cfg, tSect)) {
      cfs::Log(v.nSkeletonLines[i][1], "Add Section Failed, Can not Allocate Memory\n");
      return 12;
    }
  }
  return 9006;
}

// Reads sections until the end of the file, testing the first one.
int ReadSections(CConfig& cfg, FILE* fp, tagSection& tSect, const LoaderVariant& v) {
  BlockLines lines(fp, LoaderBlockSize(fp));
  for (;;) {
    int nResult = ReadSectionFrom(cfg, lines, &tSect);
    if (nResult != 0) return nResult;
    if (tSect.m_strName == NULL) return 0;
    if (cfg.m_nSectionCount == 0 && !PassesHeaderTest(cfg, tSect, v)) return 9005;
    if (!AppendSection(cfg, tSect)) {
      cfs::Log(v.nAddSectionLine, "Add Section Failed, Can not Allocate Memory\n");
      return 12;
    }
    if (!lines.HandedBack()) return 0;  // the section ended at the end of the file
  }
}

int LoadIni(CConfig& cfg, const char* pszFileName, const LoaderVariant& v) {
  if (pszFileName == NULL) {
    cfs::Log(v.nBadParamLine, "[%s]ERR:Bad Parameters", v.pszName);
    return 1;
  }
  cfg.m_nLineNo = 0;
  FILE* fp = OpenForLoad(pszFileName, v.bReadWrite);
  if (fp == NULL) {
    cfs::Log(v.nNoFileLine, "[%s]ERR:No Cfg File %s", v.pszName, pszFileName);
    return 17;
  }
  cfs::StreamHold hold(fp);
  ReleaseSections(cfg);
  tagSection tSect = {NULL, NULL, 0, 0};  // released by its destructor
  int nResult = ReadSections(cfg, fp, tSect, v);
  if (nResult == 0) {
    nResult = cfg.m_nSectionCount == 0 ? BuildSkeleton(cfg, tSect, v) : TailTest(cfg, v);
  }
  char* pszName = NULL;
  if (nResult == 0 || nResult == 9006) {
    pszName = cfs::DupText(pszFileName);
    if (pszName == NULL) nResult = 12;
  }
  free(cfg.m_strFileName);
  cfg.m_strFileName = pszName;
  return nResult;
}

int ProbeFileType(const char* pszFileName, const char* pszMode) {
  if (pszFileName == NULL || strnlen(pszFileName, kMaxPathLength) >= kMaxPathLength) {
    return CFG_FILE_UNRECOGNISED;
  }
  FILE* fp = fopen(pszFileName, pszMode);
  if (fp == NULL) return CFG_FILE_INI;  // the loader creates or opens it itself
  cfs::StreamHold hold(fp);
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

}  // namespace

// ---- Instances ---------------------------------------------------------

CConfig::tagSection::~tagSection() { ReleaseSection(*this); }

CConfig::CConfig()
    : m_strFileName(NULL),
      m_pSectionHead(NULL),
      m_nSectionCount(0),
      m_nSectionCapacity(0),
      m_nFileType(0),
      m_nLineNo(0),
      m_bBakLocked(0) {}

CConfig::CConfig(CConfig& other) : CConfig() { other.Print(); }

CConfig::~CConfig() {
  ReleaseSections(*this);
  m_nSectionCapacity = 0;
  free(m_strFileName);
  m_strFileName = NULL;
}

namespace {

// Placement form of our own: <new> is a C++ library header.
struct InPlace {};

}  // namespace

void* operator new(size_t, InPlace, void* p) noexcept { return p; }

namespace {

// An empty document in memory from the C allocator, or null.
CConfig* CreateInstance() {
  void* p = malloc(sizeof(CConfig));
  return p == NULL ? NULL : new (InPlace(), p) CConfig();
}

}  // namespace

CConfig* CConfig::GetInstance() {
  CConfig* pConfig = __atomic_load_n(&m_pOrvikCfg, __ATOMIC_ACQUIRE);
  if (pConfig != NULL) return pConfig;
  // Two threads may ask for the first time at once: create it only once.
  static pthread_mutex_t s_mtxCreate = PTHREAD_MUTEX_INITIALIZER;
  cfs::MutexHold hold(s_mtxCreate);
  pConfig = __atomic_load_n(&m_pOrvikCfg, __ATOMIC_ACQUIRE);
  if (pConfig == NULL) {
    pConfig = CreateInstance();
    if (pConfig != NULL) __atomic_store_n(&m_pOrvikCfg, pConfig, __ATOMIC_RELEASE);
  }
  return pConfig;
}

CConfig* CConfig::NewInstance() { return CreateInstance(); }

void CConfig::ReleaseInstance(CConfig* pConfig) {
  if (pConfig == NULL) return;
  pConfig->UnloadFile();
  pConfig->~CConfig();
  free(pConfig);
}

// ---- The document in memory ---------------------------------------------

int CConfig::FreeMemory() {
  ReleaseSections(*this);
  return 0;
}

int CConfig::UnloadFile() {
  cfs::MutexHold hold(m_mtxConfig);
  if (m_strFileName == NULL) return -1;
  free(m_strFileName);
  m_strFileName = NULL;
  FreeMemory();
  return 0;
}

CConfig::tagSection* CConfig::SearchSection(const char* pszName) {
  return FindSection(*this, pszName);
}

namespace {

// Makes room for one more section: the first section allocates 15 slots, a
// full array grows by 5. On failure the array stays as it was.
bool ReserveSectionSlot(CConfig& cfg) {
  if (cfg.m_nSectionCount == 0) {
    tagSection* pSlots =
        static_cast<tagSection*>(cfs::Sys().pfnMalloc(kFirstSectionSlots * sizeof(tagSection)));
    if (pSlots == NULL) return false;
    free(static_cast<void*>(cfg.m_pSectionHead));
    cfg.m_pSectionHead = pSlots;
    cfg.m_nSectionCapacity = kFirstSectionSlots;
  } else if (cfg.m_nSectionCount >= cfg.m_nSectionCapacity) {
    int nCapacity = cfg.m_nSectionCapacity + kSectionSlotStep;
    tagSection* pSlots = static_cast<tagSection*>(cfs::Sys().pfnRealloc(
        static_cast<void*>(cfg.m_pSectionHead), static_cast<size_t>(nCapacity) * sizeof(tagSection)));
    if (pSlots == NULL) return false;
    cfg.m_pSectionHead = pSlots;
    cfg.m_nSectionCapacity = nCapacity;
  }
  return true;
}

}  // namespace

CConfig::tagSection* CConfig::AddSection() {
  if (!ReserveSectionSlot(*this)) return NULL;
  tagSection* pSlot = &m_pSectionHead[m_nSectionCount];
  ClearSection(*pSlot);
  return pSlot;
}

CConfig::tagSection* CConfig::InsertSection() {
  if (m_nSectionCount == 0 || !ReserveSectionSlot(*this)) return NULL;
  tagSection* pLast = &m_pSectionHead[m_nSectionCount - 1];
  m_pSectionHead[m_nSectionCount] = *pLast;
  ClearSection(*pLast);
  return pLast;
}

namespace {

// Deep copy of one section into a cleared slot; false when out of memory
// (whatever was copied stays in the slot for the caller to release).
bool CopySection(const tagSection& src, tagSection& dst) {
  if (src.m_pKeyHead != NULL) {
    dst.m_pKeyHead = static_cast<tagKey*>(
        cfs::Sys().pfnCalloc(static_cast<size_t>(src.m_nKeyCapacity), sizeof(tagKey)));
    if (dst.m_pKeyHead == NULL) return false;
    dst.m_nKeyCapacity = src.m_nKeyCapacity;
    for (int i = 0; i < src.m_nKeyCount; ++i) {
      const tagKey& from = src.m_pKeyHead[i];
      tagKey& to = dst.m_pKeyHead[i];
      dst.m_nKeyCount = i + 1;  // so a failure releases what was copied
      if (from.m_strName != NULL && (to.m_strName = cfs::DupText(from.m_strName)) == NULL) {
        return false;
      }
      if (from.m_strValue != NULL && (to.m_strValue = cfs::DupText(from.m_strValue)) == NULL) {
        return false;
      }
    }
  }
  return src.m_strName == NULL || (dst.m_strName = cfs::DupText(src.m_strName)) != NULL;
}

}  // namespace

int CConfig::Copy(CConfig& target) {
  cfs::MutexHold hold(m_mtxConfig);
  if (&target == this) return 0;  // copying onto itself would release the source
  ReleaseSections(target);
  target.m_nSectionCapacity = 0;
  if (m_nSectionCount <= 0 || m_pSectionHead == NULL) return 0;
  target.m_pSectionHead = static_cast<tagSection*>(
      cfs::Sys().pfnCalloc(static_cast<size_t>(m_nSectionCapacity), sizeof(tagSection)));
  if (target.m_pSectionHead == NULL) return 12;
  target.m_nSectionCapacity = m_nSectionCapacity;
  for (int i = 0; i < m_nSectionCount; ++i) {
    target.m_nSectionCount = i + 1;  // so a failure releases what was copied
    if (!CopySection(m_pSectionHead[i], target.m_pSectionHead[i])) {
      ReleaseSections(target);
      target.m_nSectionCapacity = 0;
      return 12;
    }
  }
  return 0;
}

void CConfig::Print() {
  for (int i = 0; i < m_nSectionCount; ++i) {
    const tagSection& section = m_pSectionHead[i];
    printf("\n[%s]\n", section.m_strName != NULL ? section.m_strName : "");
    for (int k = 0; k < section.m_nKeyCount; ++k) {
      const tagKey& key = section.m_pKeyHead[k];
      printf("%s=%s\n", key.m_strName != NULL ? key.m_strName : "",
             key.m_strValue != NULL ? key.m_strValue : "");
    }
  }
}

int CConfig::LockBakFile() {
  m_bBakLocked = 1;
  return 0;
}

// ---- Line reader ---------------------------------------------------------

int CConfig::GetIniSectionName(char** ppszSectionName, char* pszLine) {
  if (pszLine == NULL) return 0;
  char* p = SkipBlanks(pszLine);
  if (IsComment(*p)) return 0;
  if (*p != '[') {
    if (IsLineEnd(*p)) return 0;
    cfs::Log(2044, "Invalid File Format, \"[\" Not Found In Section Line, Error Line = %d\n",
             m_nLineNo);
    return 9005;
  }
  char* pszName = SkipBlanks(p + 1);
  char* pEnd = pszName;
  while (*pEnd != '\0' && *pEnd != '\n' && *pEnd != ']' && !IsComment(*pEnd)) ++pEnd;
  if (*pEnd != ']') {
    cfs::Log(2057, "Invalid File Format, No \"]\" Follow SectionName, Error Line = %d\n", m_nLineNo);
    return 9005;
  }
  for (const char* q = pEnd + 1; *q != '\0' && !IsComment(*q); ++q) {
    if (*q != '\t' && *q != '\n' && *q != '\r' && *q != ' ') {
      cfs::Log(2068, "Invalid File Format, Invalid Character 0x%x Follow \"]\", Error Line = %d\n",
               static_cast<unsigned int>(static_cast<unsigned char>(*q)), m_nLineNo);
      return 9005;
    }
  }
  size_t nLength = static_cast<size_t>(pEnd - pszName);
  if (nLength == 0 || nLength > kMaxNameLength) {
    cfs::Log(2087, "Invalid File Format, SectionName Length > %d or = 0, Error Line = %d\n",
             static_cast<int>(kMaxNameLength), m_nLineNo);
    return 9005;
  }
  pEnd[0] = '\0';
  pEnd[1] = '\0';
  char* pszCopy = cfs::DupText(pszName);
  if (ppszSectionName != NULL)
    *ppszSectionName = pszCopy;
  else
    free(pszCopy);
  return pszCopy != NULL ? 0 : 12;
}

int CConfig::GetIniKey(char* pszLine, char** ppszKey, char** ppszValue) {
  if (pszLine == NULL) return -1;
  KeyLine line;
  int nResult = ParseKeyLine(m_nLineNo, pszLine, &line);
  if (nResult != 0) return nResult;
  if (ppszKey != NULL) *ppszKey = line.pszKey;
  if (ppszValue != NULL) *ppszValue = line.pszValue;
  return 0;
}

int CConfig::ReadIniSection(FILE* fp, tagSection* pSection) {
  if (fp == NULL || pSection == NULL) return 1;
  StreamLines lines = {fp};
  return ReadSectionFrom(*this, lines, pSection);
}

// ---- Loading -------------------------------------------------------------

namespace {

int Load(CConfig& cfg, const char* pszFileName, bool bReadOnly) {
  if (pszFileName == NULL) return 1;
  cfs::MutexHold hold(CConfig::m_mtxConfig);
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
  if (nResult != 0 && nResult != 9006) cfg.FreeMemory();
  return nResult;
}

}  // namespace

int CConfig::LoadFile(const char* pszFileName) { return Load(*this, pszFileName, false); }

int CConfig::LoadFileRO(const char* pszFileName) { return Load(*this, pszFileName, true); }

int CConfig::LoadIniFile(const char* pszFileName) {
  return LoadIni(*this, pszFileName, kLoadIniFile);
}

int CConfig::LoadIniFileRO(const char* pszFileName) {
  return LoadIni(*this, pszFileName, kLoadIniFileRO);
}

int CConfig::LoadXmlFile(const char* pszFileName) { return LoadIniFile(pszFileName); }

int CConfig::GetFileType(const char* pszFileName) { return ProbeFileType(pszFileName, "r+"); }

int CConfig::GetFileTypeRO(const char* pszFileName) { return ProbeFileType(pszFileName, "r"); }

// ---- Values --------------------------------------------------------------

namespace {

// The length of psz when it holds no character of the class and at most
// nMax characters; kNotStorable otherwise. One pass, no library call.
const size_t kNotStorable = static_cast<size_t>(-1);

size_t StorableLength(const char* psz, unsigned char nClass, size_t nMax) {
  size_t nLength = 0;
  // Stops at the NUL or at the first refused character (CR and LF are both).
  while ((ClassOf(psz[nLength]) & (nClass | kClassLineEnd)) == 0) ++nLength;
  return psz[nLength] == '\0' && nLength <= nMax ? nLength : kNotStorable;
}

// Names and values the reader takes back exactly as they were written; the
// setters refuse anything else, so one bad value cannot make the whole file
// unloadable or forge sections.
bool IsStorableSectionName(const char* psz) {
  size_t nLength = StorableLength(psz, kClassNotInSection, kMaxNameLength);
  return nLength != kNotStorable && nLength >= 1 && !IsBlank(psz[0]);
}

bool IsStorableKeyName(const char* psz) {
  size_t nLength = StorableLength(psz, kClassNotInKey, kMaxNameLength);
  return nLength != kNotStorable && nLength >= 1 && !IsBlank(psz[0]) &&
         !IsBlank(psz[nLength - 1]) && psz[0] != '[';
}

bool IsStorableValue(const char* psz) {
  return StorableLength(psz, kClassNotInValue, kMaxValueLength) != kNotStorable;
}

bool IsStorable(const char* pszSection, const char* pszKey, const char* pszValue) {
  return IsStorableSectionName(pszSection) && IsStorableKeyName(pszKey) &&
         IsStorableValue(pszValue);
}

// The section of that name, created just before the last section when it
// is missing; null when there is no section to insert before or no memory.
tagSection* FindOrInsertSection(CConfig& cfg, const char* pszSection) {
  tagSection* pSection = FindSection(cfg, pszSection);
  if (pSection != NULL) return pSection;
  char* pszName = cfs::DupText(pszSection);
  if (pszName == NULL) return NULL;
  pSection = cfg.InsertSection();
  if (pSection == NULL) {
    free(pszName);
    return NULL;
  }
  pSection->m_strName = pszName;
  ++cfg.m_nSectionCount;
  return pSection;
}

tagKey* FindKey(tagSection& section, const char* pszKey) {
  for (int i = 0; i < section.m_nKeyCount; ++i) {
    const char* pszName = section.m_pKeyHead[i].m_strName;
    if (pszName != NULL && SameName(pszName, pszKey)) return &section.m_pKeyHead[i];
  }
  return NULL;
}

// Appends copies of a key and its value; on failure the keys stay as they
// were.
tagKey* AppendKeyCopy(tagSection& section, const char* pszKey, const char* pszValue) {
  char* pszKeyCopy = cfs::DupText(pszKey);
  char* pszValueCopy = pszKeyCopy != NULL ? cfs::DupText(pszValue) : NULL;
  if (pszValueCopy == NULL || !AppendKey(section, pszKeyCopy, pszValueCopy)) {
    free(pszKeyCopy);
    free(pszValueCopy);
    return NULL;
  }
  return &section.m_pKeyHead[section.m_nKeyCount - 1];
}

// The first nSize - 1 bytes of the value, NUL-padded, and a final NUL.
void CopyOut(const char* pszValue, char* pszBuffer, int nSize) {
  strncpy(pszBuffer, pszValue != NULL ? pszValue : "", static_cast<size_t>(nSize) - 1);
  pszBuffer[nSize - 1] = '\0';
}

// Reads a number as strtoll does with base 0; false when it does not fit
// between llMin and llMax.
bool ParseNumber(const char* pszText, long long llMin, long long llMax, long long* pllValue) {
  errno = 0;
  long long llValue = strtoll(pszText, NULL, 0);
  if (errno == ERANGE || llValue < llMin || llValue > llMax) return false;
  *pllValue = llValue;
  return true;
}

const int kNumberBufferSize = 50;  // at most 49 characters take part

}  // namespace

char* CConfig::InternalGetValue(const char* pszSection, const char* pszKey,
                                const char* pszDefault, char* pszBuffer, int nSize) {
  if (pszSection == NULL || nSize <= 0 || pszBuffer == NULL || pszKey == NULL ||
      *pszSection == '\0' || *pszKey == '\0') {
    return NULL;
  }
  if (pszDefault == NULL) pszDefault = "";
  if (!IsStorable(pszSection, pszKey, pszDefault)) return NULL;
  tagSection* pSection = FindOrInsertSection(*this, pszSection);
  if (pSection == NULL) return NULL;
  tagKey* pKey = FindKey(*pSection, pszKey);
  if (pKey == NULL) pKey = AppendKeyCopy(*pSection, pszKey, pszDefault);
  if (pKey == NULL) return NULL;
  CopyOut(pKey->m_strValue, pszBuffer, nSize);
  return pszBuffer;
}

char* CConfig::GetValue(const char* pszSection, const char* pszKey, const char* pszDefault,
                        char* pszBuffer, int nSize) {
  cfs::MutexHold hold(m_mtxConfig);
  return InternalGetValue(pszSection, pszKey, pszDefault, pszBuffer, nSize);
}

int CConfig::GetValue(const char* pszSection, const char* pszKey, int nDefault) {
  char szDefault[16];
  snprintf(szDefault, sizeof szDefault, "%d", nDefault);
  char szValue[kNumberBufferSize];
  long long llValue = 0;
  if (GetValue(pszSection, pszKey, szDefault, szValue, sizeof szValue) == NULL ||
      !ParseNumber(szValue, INT_MIN, INT_MAX, &llValue)) {
    return nDefault;
  }
  return static_cast<int>(llValue);
}

long long CConfig::GetValueLong(const char* pszSection, const char* pszKey, long long llDefault) {
  char szDefault[32];
  snprintf(szDefault, sizeof szDefault, "%lld", llDefault);
  char szValue[kNumberBufferSize];
  long long llValue = 0;
  if (GetValue(pszSection, pszKey, szDefault, szValue, sizeof szValue) == NULL ||
      !ParseNumber(szValue, LLONG_MIN, LLONG_MAX, &llValue)) {
    return llDefault;
  }
  return llValue;
}

int CConfig::InternalSetValue(const char* pszSection, const char* pszKey, const char* pszValue) {
  if (pszSection == NULL || pszKey == NULL || pszValue == NULL || *pszSection == '\0' ||
      *pszKey == '\0' || !IsStorable(pszSection, pszKey, pszValue)) {
    return 2;
  }
  tagSection* pSection = FindOrInsertSection(*this, pszSection);
  if (pSection == NULL) return 12;
  tagKey* pKey = FindKey(*pSection, pszKey);
  if (pKey == NULL) return AppendKeyCopy(*pSection, pszKey, pszValue) != NULL ? 0 : 12;
  char* pszCopy = cfs::DupText(pszValue);
  if (pszCopy == NULL) return 12;
  free(pKey->m_strValue);
  pKey->m_strValue = pszCopy;
  return 0;
}

int CConfig::SetValue(const char* pszSection, const char* pszKey, const char* pszValue) {
  cfs::MutexHold hold(m_mtxConfig);
  return InternalSetValue(pszSection, pszKey, pszValue);
}

int CConfig::SetValue(const char* pszSection, const char* pszKey, int nValue) {
  char szValue[16];
  snprintf(szValue, sizeof szValue, "%d", nValue);
  return SetValue(pszSection, pszKey, szValue);
}

int CConfig::SetValueLong(const char* pszSection, const char* pszKey, long long llValue) {
  char szValue[32];
  snprintf(szValue, sizeof szValue, "%lld", llValue);
  return SetValue(pszSection, pszKey, szValue);
}

// ---- Saving ----------------------------------------------------------------

namespace {

const char kCardPrefix[] = "/usb/sd";  // memory card paths answer 23 and 25

const char* TextOrEmpty(const char* psz) { return psz != NULL ? psz : ""; }

// The document in the writer's text form, in one heap block.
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
  char* pText = static_cast<char*>(cfs::Sys().pfnMalloc(nSize + 1));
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

bool IsXmlPath(const char* pszFileName) {
  size_t nLength = strlen(pszFileName);
  return nLength > 3 && strcmp(pszFileName + nLength - 4, ".xml") == 0;
}

}  // namespace

int CConfig::SaveIniFile(const char* pszFileName) {
  if (pszFileName == NULL || *pszFileName == '\0') {
    cfs::Log(1772, "Invalid Parameter, pszFileName = NULL");
    return 2;
  }
  bool bCard = strncmp(pszFileName, kCardPrefix, sizeof kCardPrefix - 1) == 0;
  size_t nSize = 0;
  char* pText = RenderIni(*this, &nSize);
  if (pText == NULL) return bCard ? 25 : 22;
  cfs::ReplaceResult result = cfs::ReplaceFile(pszFileName, pText, nSize);
  free(pText);
  if (result == cfs::kCannotCreate) {
    cfs::Log(1790, "Open File %s Failed\n", pszFileName);
    return bCard ? 23 : 20;
  }
  if (result == cfs::kWriteFailed) return bCard ? 25 : 22;
  return 0;
}

int CConfig::SaveXmlFile(const char* pszFileName) { return SaveIniFile(pszFileName); }

int CConfig::SaveAsFile(const char* pszFileName) {
  CConfig snapshot;
  {
    // Held from the test through the copy, so an unload in between cannot
    // turn the save into an empty file.
    cfs::MutexHold hold(m_mtxConfig);
    if (m_pSectionHead == NULL) return 9001;
    if (pszFileName == NULL || *pszFileName == '\0') return 1;
    if (Copy(snapshot) != 0) return 12;
  }
  cfs::MutexHold hold(m_mtxSaveFile);
  return IsXmlPath(pszFileName) ? snapshot.SaveXmlFile(pszFileName)
                                : snapshot.SaveIniFile(pszFileName);
}

int CConfig::SaveFile() {
  CConfig snapshot;
  char* pszPath = NULL;
  {
    // The flag and the file name are read under the lock: another thread
    // may be loading this document.
    cfs::MutexHold hold(m_mtxConfig);
    if (m_bBakLocked == 1) return 0;
    if (m_strFileName != NULL && (pszPath = cfs::DupText(m_strFileName)) == NULL) return 12;
    if (Copy(snapshot) != 0) {
      free(pszPath);
      return 12;
    }
  }
  cfs::HeapHold holdPath(pszPath);
  // Backup and write under one hold, so that of two saves in a row the
  // backup holds what the first one wrote.
  cfs::MutexHold hold(m_mtxSaveFile);
  if (pszPath != NULL) BackupFile(pszPath);
  return snapshot.SaveIniFile(pszPath);
}

int CConfig::BackupFile(const char* pszFileName) {
  if (pszFileName == NULL) return 2;
  char* pszBackup = cfs::JoinText(pszFileName, "-bak");
  if (pszBackup == NULL) return 0;
  for (int nAttempt = 0; nAttempt < 21; ++nAttempt) {
    if (nAttempt > 0) {
      struct timespec wait = {0, 1000000};
      nanosleep(&wait, NULL);
    }
    if (cfs::KeepCopy(pszFileName, pszBackup)) break;
  }
  free(pszBackup);
  return 0;
}

int CConfig::IsFileExsit(const char* pszFileName) {
  return pszFileName != NULL && access(pszFileName, F_OK) == 0 ? 1 : 0;
}

// ---- Defaults restore and update merge ---------------------------------------

namespace {

const char kDefaultFlagFile[] = "/usr/local/etc/Orvik.flag";
const int kTransferBufferSize = 256;  // values travel cut to 255 characters

bool IsMarkedForRestore(const char* pszFlag) { return strtol(pszFlag, NULL, 0) == 1; }

// Whether a key is the signature of the document: the first key of its first
// or last section. A merge that changed one would write a file that no
// longer loads.
bool IsSignatureKey(CConfig& cfg, const char* pszSection, const char* pszKey) {
  const tagSection* pSection = cfg.SearchSection(pszSection);
  if (pSection == NULL || !HasFirstKey(*pSection)) return false;
  bool bEnd = pSection == &cfg.m_pSectionHead[0] ||
              pSection == &cfg.m_pSectionHead[cfg.m_nSectionCount - 1];
  return bEnd && strcmp(pSection->m_pKeyHead[0].m_strName, pszKey) == 0;
}

}  // namespace

int CConfig::ResumeDefCfg(const char* pszDefFile, const char* pszFlagFile) {
  if (pszDefFile == NULL) return 1;
  cfs::MutexHold hold(m_mtxConfig);
  if (m_strFileName == NULL) return -1;
  if (!IsFileExsit(pszDefFile)) return 17;
  char* pszTarget = cfs::DupText(m_strFileName);
  if (pszTarget == NULL) return 12;
  cfs::HeapHold holdTarget(pszTarget);
  CConfig defaults;
  CConfig flags;
  int nResult = defaults.LoadFile(pszDefFile);
  if (nResult == 9006) return 9006;
  if (nResult != 0) {
    cfs::Log(388, "[%s]ERR:Load Default Config File %s failed", "ResumeDefCfg", pszDefFile);
    return nResult;
  }
  const char* pszFlagPath = pszFlagFile != NULL ? pszFlagFile : kDefaultFlagFile;
  nResult = flags.LoadFile(pszFlagPath);
  if (nResult != 0 && nResult != 9006) {
    cfs::Log(413, "[%s]ERR:Load Flag Config File %s failed", "ResumeDefCfg", pszFlagPath);
    return nResult;
  }
  if (nResult == 0) {
    for (int i = 0; i < flags.m_nSectionCount; ++i) {
      const tagSection& section = flags.m_pSectionHead[i];
      for (int k = 0; k < section.m_nKeyCount; ++k) {
        const tagKey& flag = section.m_pKeyHead[k];
        if (!IsMarkedForRestore(flag.m_strValue)) continue;
        if (IsSignatureKey(defaults, section.m_strName, flag.m_strName)) continue;
        char szValue[kTransferBufferSize];
        if (InternalGetValue(section.m_strName, flag.m_strName, NULL, szValue, sizeof szValue)) {
          defaults.InternalSetValue(section.m_strName, flag.m_strName, szValue);
        }
      }
    }
  }
  BackupFile(m_strFileName);
  UnloadFile();
  int nSaved = defaults.SaveAsFile(pszTarget);
  // After a failed save the previous file is still in place: reload it, so
  // the document is never left unloaded.
  int nLoaded = LoadFile(pszTarget);
  if (nSaved != 0) return nSaved;
  return nLoaded == 0 || nLoaded == 9006 ? 0 : nLoaded;
}

int CConfig::UpdateCfg(const char* pszUpdateFile, const char* pszFlagFile) {
  if (pszUpdateFile == NULL) return 1;
  cfs::MutexHold hold(m_mtxConfig);
  if (m_strFileName == NULL) return -1;
  if (!IsFileExsit(pszUpdateFile)) return 17;
  char* pszTarget = cfs::DupText(m_strFileName);
  if (pszTarget == NULL) return 12;
  cfs::HeapHold holdTarget(pszTarget);
  CConfig update;
  CConfig flags;
  int nResult = update.LoadFile(pszUpdateFile);
  if (nResult == 9006) return 9006;
  if (nResult != 0) {
    cfs::Log(511, "[%s]ERR:Load Update Config File %s failed", "UpdateCfg", pszUpdateFile);
    return nResult;
  }
  bool bFiltering = false;
  if (pszFlagFile != NULL) {
    nResult = flags.LoadFile(pszFlagFile);
    if (nResult != 0 && nResult != 9006) {
      cfs::Log(535, "[%s]ERR:Load Flag Config File %s failed", "UpdateCfg", pszFlagFile);
      return nResult;
    }
    bFiltering = nResult == 0;
  }
  BackupFile(m_strFileName);
  for (int i = 0; i < update.m_nSectionCount; ++i) {
    const tagSection& section = update.m_pSectionHead[i];
    for (int k = 0; k < section.m_nKeyCount; ++k) {
      const char* pszKey = section.m_pKeyHead[k].m_strName;
      char szValue[kTransferBufferSize];
      if (bFiltering && (flags.InternalGetValue(section.m_strName, pszKey, "0", szValue,
                                                sizeof szValue) == NULL ||
                         strcmp(szValue, "1") != 0)) {
        continue;
      }
      if (IsSignatureKey(*this, section.m_strName, pszKey)) continue;
      if (update.InternalGetValue(section.m_strName, pszKey, NULL, szValue, sizeof szValue)) {
        InternalSetValue(section.m_strName, pszKey, szValue);
      }
    }
  }
  return SaveAsFile(pszTarget);
}
