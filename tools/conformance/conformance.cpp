// conformance: drives libCFS, libddt and libwatch through their installed
// headers as a device program does, and prints everything they answer, write
// and send. The transcript must be the same, byte for byte, wherever the
// libraries are built: another C library or target that reads, writes,
// formats or sends one byte differently shows up as a difference.
//
//   conformance CORPUS_DIR...   (the store's fuzz corpora: every file in them
//                                is loaded as a configuration file)
//
// It writes the device's fixed paths (/usr/local/etc, /custom/info, /usr/lib,
// the watch queue's path), so it runs only inside the test sandbox (a tmpfs
// root) and refuses anywhere else. C headers only, no C++ library, like the
// device programs. Exit status 0 when the transcript is complete.
#include <CConfig.h>
#include <ddt.h>
#include <dirent.h>
#include <errno.h>
#include <kel.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <watch.h>

namespace {

const char kScratch[] = "/tmp/conformance";
const unsigned long kTmpfsType = 0x01021994UL;  // statfs f_type of a tmpfs

// ---- Transcript -----------------------------------------------------------

void Heading(const char* pszTitle) { printf("\n== %s\n", pszTitle); }

// Bytes as text lines, each prefixed "  | ": printable ASCII as it is,
// everything else as \r, \t or \xNN; a last line without a line feed is
// marked.
void PrintText(const char* pData, size_t nSize) {
  // Starts true so that the first byte gets a prefix, and so that empty data prints nothing, not
  // even the end marker.
  bool bLineStart = true;
  for (size_t i = 0; i < nSize; ++i) {
    // Plain char is signed on some targets and unsigned on others. Without the cast, byte 0xe9
    // could be negative and print as \xffffffe9 on one of them only.
    unsigned char c = static_cast<unsigned char>(pData[i]);
    if (bLineStart) fputs("  | ", stdout);
    bLineStart = false;
    if (c == '\n') {
      putchar('\n');
      bLineStart = true;
    } else if (c == '\r') {
      fputs("\\r", stdout);
    } else if (c == '\t') {
      fputs("\\t", stdout);
    } else if (c == '\\') {
      // Doubled, so that a backslash in the data cannot be taken for an escape or for the end
      // marker.
      fputs("\\\\", stdout);
    } else if (c < 0x20 || c > 0x7e) {
      printf("\\x%02x", c);
    } else {
      putchar(c);
    }
  }
  if (!bLineStart) puts("\\ (no line feed at the end)");
}

// Bytes on one line: printable ASCII as it is (quotes and backslashes
// escaped), everything else as \xNN.
void PrintBytes(const char* pData, size_t nSize) {
  for (size_t i = 0; i < nSize; ++i) {
    unsigned char c = static_cast<unsigned char>(pData[i]);
    if (c == '"' || c == '\\') {
      printf("\\%c", c);
    } else if (c < 0x20 || c > 0x7e) {
      printf("\\x%02x", c);
    } else {
      putchar(c);
    }
  }
}

// A text in double quotes, or (null).
void PrintQuoted(const char* psz) {
  // The missing quotes tell a null pointer from the text "(null)", which prints with quotes.
  if (psz == NULL) {
    fputs("(null)", stdout);
    return;
  }
  putchar('"');
  PrintBytes(psz, strlen(psz));
  putchar('"');
}

// ---- Files ------------------------------------------------------------------

// snprintf that says whether the text fitted.
__attribute__((format(printf, 3, 4))) bool Format(char* psz, size_t nSize, const char* pszFormat,
                                                  ...) {
  va_list args;
  va_start(args, pszFormat);
  int nLength = vsnprintf(psz, nSize, pszFormat, args);
  va_end(args);
  // vsnprintf answers the length the whole text needs without its NUL, so a length equal to nSize
  // is already cut: "task10" has 6 characters and needs nSize 7.
  return nLength >= 0 && static_cast<size_t>(nLength) < nSize;
}

enum { kMaxFile = 1 << 16 };
// Shared by all readers and overwritten by each ReadFile. Use the bytes before the next read:
// LoadSeeds writes its copy of a seed before ShowWritten reads another file in here.
char g_szFile[kMaxFile];

// The whole file into g_szFile; its size, or -1 when it cannot be read.
long ReadFile(const char* pszPath) {
  FILE* fp = fopen(pszPath, "rb");
  if (fp == NULL) return -1;
  size_t nSize = fread(g_szFile, 1, sizeof g_szFile, fp);
  // End of file must have been seen, or the buffer may hold only the front of a longer file. A
  // file that fills all 65536 bytes stops fread before that point and is refused; 65535 bytes
  // still pass.
  bool bOk = ferror(fp) == 0 && feof(fp) != 0;
  fclose(fp);
  return bOk ? static_cast<long>(nSize) : -1;
}

bool WriteBytes(const char* pszPath, const char* pData, size_t nSize) {
  FILE* fp = fopen(pszPath, "wb");
  if (fp == NULL) return false;
  bool bOk = fwrite(pData, 1, nSize, fp) == nSize;
  // fclose comes first so that the file is closed even after a short write. Its answer counts too,
  // since buffered bytes may fail to reach the file only then.
  return fclose(fp) == 0 && bOk;
}

bool WriteText(const char* pszPath, const char* pszText) {
  return WriteBytes(pszPath, pszText, strlen(pszText));
}

// mkdir -p of the directory part of pszPath.
bool MakeParents(const char* pszPath) {
  char szDir[PATH_MAX];
  if (!Format(szDir, sizeof szDir, "%s", pszPath)) return false;
  // Starts after the first byte so that a leading slash is not cut to an empty name. Each later
  // slash is turned into a NUL for one mkdir and put back: "/custom/info/custominfo.ini" makes
  // /custom and then /custom/info. What follows the last slash is not made, so a directory meant
  // to exist itself needs a slash at its end.
  for (char* p = szDir + 1; *p != '\0'; ++p) {
    if (*p != '/') continue;
    *p = '\0';
    // An existing part is fine, as most calls find their directories already made.
    if (mkdir(szDir, 0755) != 0 && errno != EEXIST) return false;
    *p = '/';
  }
  return true;
}

bool PutFile(const char* pszPath, const char* pszText) {
  return MakeParents(pszPath) && WriteText(pszPath, pszText);
}

void ShowFile(const char* pszPath) {
  long nSize = ReadFile(pszPath);
  if (nSize < 0) {
    printf("  %s: (missing)\n", pszPath);
    return;
  }
  printf("  %s: %ld bytes\n", pszPath, nSize);
  PrintText(g_szFile, static_cast<size_t>(nSize));
}

void ShowFileAndBackup(const char* pszPath) {
  char szBackup[PATH_MAX];
  Format(szBackup, sizeof szBackup, "%s-bak", pszPath);
  ShowFile(pszPath);
  ShowFile(szBackup);
}

void Scratch(char* pszPath, size_t nSize, const char* pszName) {
  Format(pszPath, nSize, "%s/%s", kScratch, pszName);
}

// ---- Directory listing in byte order -----------------------------------------

enum { kMaxSeeds = 512, kMaxName = 256 };
// Rows of fixed width, so qsort can move whole names and CompareNames can take a row's address as
// its text. Holds the last directory listed only.
char g_aszSeeds[kMaxSeeds][kMaxName];

// strcmp compares bytes and ignores the locale. readdir's own order depends on the file system,
// which would make transcripts differ between hosts.
int CompareNames(const void* pLeft, const void* pRight) {
  return strcmp(static_cast<const char*>(pLeft), static_cast<const char*>(pRight));
}

// The regular files of a directory, sorted; their count, or -1.
int ListFiles(const char* pszDir) {
  DIR* dir = opendir(pszDir);
  if (dir == NULL) return -1;
  int nCount = 0;
  errno = 0;
  while (struct dirent* entry = readdir(dir)) {
    char szPath[PATH_MAX];
    struct stat st;
    if (!Format(szPath, sizeof szPath, "%s/%s", pszDir, entry->d_name) || stat(szPath, &st) != 0 ||
        !S_ISREG(st.st_mode)) {
      continue;
    }
    // Too many files or too long a name fails the whole listing. Skipping the entry would give a
    // shorter transcript that still looks complete.
    if (nCount == kMaxSeeds || strlen(entry->d_name) >= kMaxName) {
      closedir(dir);
      return -1;
    }
    Format(g_aszSeeds[nCount++], kMaxName, "%s", entry->d_name);
    errno = 0;
  }
  // readdir answers null at the end of the directory and on an error alike; only errno tells them
  // apart.
  bool bComplete = errno == 0;
  closedir(dir);
  if (!bComplete) return -1;
  qsort(g_aszSeeds, static_cast<size_t>(nCount), kMaxName, CompareNames);
  return nCount;
}

// The text after the last slash. A path that ends in a slash gives an empty name, so LoadSeeds
// strips trailing slashes before it asks.
const char* BaseName(const char* pszPath) {
  const char* pszSlash = strrchr(pszPath, '/');
  return pszSlash == NULL ? pszPath : pszSlash + 1;
}

// ---- libCFS ---------------------------------------------------------------------

const char kSkeleton[] = "[system]\ndvr=plexa9000\n[end]\ndvr=plexa9000\n";

// What the document holds, as the writer writes it.
void ShowWritten(CConfig& cfg) {
  char szPath[PATH_MAX];
  Scratch(szPath, sizeof szPath, "written.cfg");
  // Removes the text of an earlier call, so that a save which writes nothing cannot show old
  // contents as its own.
  unlink(szPath);
  int nResult = cfg.SaveAsFile(szPath);
  printf("  written (SaveAsFile %d):\n", nResult);
  // After a failed save only the result code is printed.
  long nSize = nResult == 0 ? ReadFile(szPath) : -1;
  if (nSize >= 0) PrintText(g_szFile, static_cast<size_t>(nSize));
}

bool LoadSeeds(const char* pszDir) {
  // Seeds without a trailing slash name their corpus by its directory.
  char szCorpus[PATH_MAX];
  if (!Format(szCorpus, sizeof szCorpus, "%s", pszDir)) return false;
  // "corpora//" becomes "corpora", while a lone "/" stays, because the loop stops at one
  // character.
  size_t nLength = strlen(szCorpus);
  while (nLength > 1 && szCorpus[nLength - 1] == '/') szCorpus[--nLength] = '\0';
  int nCount = ListFiles(szCorpus);
  if (nCount < 0) {
    // Goes to stderr, which keeps trouble of the run itself out of the transcript on stdout.
    fprintf(stderr, "conformance: cannot list %s\n", szCorpus);
    return false;
  }
  char szCopy[PATH_MAX];
  Scratch(szCopy, sizeof szCopy, "seed.cfg");
  for (int i = 0; i < nCount; ++i) {
    char szSeed[PATH_MAX];
    bool bNamed = Format(szSeed, sizeof szSeed, "%s/%s", szCorpus, g_aszSeeds[i]);
    long nSize = bNamed ? ReadFile(szSeed) : -1;
    // The store is given a copy under one fixed name, so it is never pointed at the corpus file
    // itself, and the path it sees is the same for each seed.
    if (nSize < 0 || !WriteBytes(szCopy, g_szFile, static_cast<size_t>(nSize))) {
      fprintf(stderr, "conformance: cannot copy %s\n", szSeed);
      return false;
    }
    // Base names only: the transcript must not depend on where the corpora lie on this machine.
    printf("\nload %s/%s (%ld bytes)\n", BaseName(szCorpus), g_aszSeeds[i], nSize);
    // A new document for each seed, so that nothing carries over from the one before.
    CConfig cfg;
    int nResult = cfg.LoadFile(szCopy);
    printf("  LoadFile %d, file type %d, %d sections\n", nResult, cfg.m_nFileType,
           cfg.m_nSectionCount);
    // 9006 is the one nonzero answer after which the document is still written out; for other
    // failures the codes and counts above are all that is shown.
    if (nResult == 0 || nResult == 9006) ShowWritten(cfg);
  }
  return true;
}

// Writes the skeleton under the scratch name and loads it only if that worked. Saving depends on
// the document being loaded from this path, since its SaveFile calls name none.
bool LoadSkeleton(CConfig& cfg, const char* pszName) {
  char szPath[PATH_MAX];
  Scratch(szPath, sizeof szPath, pszName);
  return WriteText(szPath, kSkeleton) && cfg.LoadFile(szPath) == 0;
}

// Texts stored with SetValue and read back by every getter.
// clang-format off
const char* const kValueTexts[] = {
    "0x1f", "0X1F", "010", "08", "0", "-0", "+3", "-3", " 12", "12 ", "12abc", "abc", "", "0x",
    "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967296",
    "9223372036854775807", "9223372036854775808", "-9223372036854775808",
    "-9223372036854775809", "1e3", "0b1", "077", "0xffffffff", "\t7",
};
// clang-format on

void ValuesFromTexts(CConfig& cfg) {
  Heading("libCFS: typed getters over texts");
  for (const char* pszText : kValueTexts) {
    // One key takes all the texts in turn, so read the getters' answers together with SetValue's:
    // after a refusal they do not speak for the text on this line.
    int nSet = cfg.SetValue("values", "k", pszText);
    // The default -7 is the value of none of the texts, so a -7 in the transcript is the default
    // and not a parsed number.
    int nInt = cfg.GetValue("values", "k", -7);
    long long llValue = cfg.GetValueLong("values", "k", -7);
    char szBuffer[64];
    // Read last, so that a change of the stored text by the numeric getters would show.
    const char* pszBack = cfg.GetValue("values", "k", "none", szBuffer, sizeof szBuffer);
    PrintQuoted(pszText);
    printf(": SetValue %d, GetValue(int) %d, GetValueLong %lld, GetValue ", nSet, nInt, llValue);
    PrintQuoted(pszBack);
    putchar('\n');
  }
}

void ValuesFromNumbers(CConfig& cfg) {
  Heading("libCFS: typed setters");
  const int anValues[] = {0, 1, -1, 31, INT_MAX, INT_MIN};
  for (int nValue : anValues) {
    // Kept in a variable because the order in which printf's arguments are evaluated is open; a
    // set and a get in one call could run either way round.
    int nSet = cfg.SetValue("numbers", "int", nValue);
    char szBuffer[64];
    printf("SetValue(int %d) %d: ", nValue, nSet);
    PrintQuoted(cfg.GetValue("numbers", "int", "none", szBuffer, sizeof szBuffer));
    printf(", GetValue(int) %d\n", cfg.GetValue("numbers", "int", -7));
  }
  // 4294967296 is 2 to the 32nd and its low 32 bits are all zero, so a conversion that passes
  // through a 32-bit type would show up as 0.
  const long long allValues[] = {0, -1, 4294967296LL, LLONG_MAX, LLONG_MIN};
  for (long long llValue : allValues) {
    int nSet = cfg.SetValueLong("numbers", "long", llValue);
    char szBuffer[64];
    printf("SetValueLong(%lld) %d: ", llValue, nSet);
    PrintQuoted(cfg.GetValue("numbers", "long", "none", szBuffer, sizeof szBuffer));
    printf(", GetValueLong %lld\n", cfg.GetValueLong("numbers", "long", -7));
  }
  // A read of a missing key adds it with the default.
  printf("GetValue(int) of a missing key, default 42: %d\n", cfg.GetValue("added", "n", 42));
  printf("GetValueLong of a missing key, default -5000000000: %lld\n",
         cfg.GetValueLong("added", "ll", -5000000000LL));
  char szBuffer[64];
  printf("GetValue(text) of a missing key, default \"dflt\": ");
  PrintQuoted(cfg.GetValue("added", "text", "dflt", szBuffer, sizeof szBuffer));
  printf("\nGetValue(text) of a missing key, null default: ");
  PrintQuoted(cfg.GetValue("added", "empty", NULL, szBuffer, sizeof szBuffer));
  putchar('\n');
  // Short buffers: the first nSize - 1 bytes, NUL-padded.
  cfg.SetValue("numbers", "text", "abcdef");
  // "abcdef" takes 7 bytes with its NUL: sizes 1, 2 and 4 cut it, 7 fits exactly and 12 leaves
  // room for padding. At size 4 the buffer should hold "abc" and a NUL.
  const int anSizes[] = {1, 2, 4, 7, 12};
  for (int nSize : anSizes) {
    char szSmall[16];
    // A byte the getter leaves alone stays '#', which tells it from the NUL padding.
    memset(szSmall, '#', sizeof szSmall);
    const char* pszBack = cfg.GetValue("numbers", "text", "", szSmall, nSize);
    printf("GetValue(text) into %d bytes: %s, bytes ", nSize,
           pszBack == szSmall ? "buffer" : "null");
    // One byte more than the getter was told about: it must still be '#', or the getter wrote past
    // its buffer. The largest size, 12, reads 13 of the 16 bytes.
    PrintBytes(szSmall, static_cast<size_t>(nSize) + 1);
    putchar('\n');
  }
  // Also shows the keys that the reads of missing keys above added under [added].
  ShowWritten(cfg);
}

// These four start as zeros and Setters fills all but the last byte of each, so they stay
// NUL-terminated texts of 49, 48, 256 and 255 characters.
char g_szLongName[50];
char g_szLongestName[49];
char g_szLongValue[257];
char g_szLongestValue[256];

struct SetCase {
  const char* pszSection;
  const char* pszKey;
  const char* pszValue;
};

void Setters(CConfig& cfg) {
  Heading("libCFS: setters, refused and accepted");
  // Each long text is one character longer than its "longest" partner, 49 against 48 and 256
  // against 255, so a length test that is off by one changes an answer.
  memset(g_szLongName, 'n', 49);
  memset(g_szLongestName, 'n', 48);
  memset(g_szLongValue, 'v', 256);
  memset(g_szLongestValue, 'v', 255);
  // clang-format off
  const SetCase aCases[] = {
      {NULL, "k", "v"}, {"", "k", "v"}, {"s", NULL, "v"}, {"s", "", "v"}, {"s", "k", NULL},
      {"s", "a=b", "v"}, {"s", "a;b", "v"}, {"s", "a#b", "v"}, {"s", "[a", "v"},
      {"s", " a", "v"}, {"s", "a ", "v"}, {"s", "a\tb", "v"}, {"s", "a\nb", "v"},
      {"s", "a\rb", "v"}, {"s", g_szLongName, "v"}, {"s", g_szLongestName, "v"},
      {"s", "k", "a\nb"}, {"s", "k", "a\rb"}, {"s", "k", g_szLongValue},
      {"s", "k", g_szLongestValue}, {"s", "k", ""}, {"s", "k", " spaced "},
      {"s", "k", "a=b;c#d[e]"}, {"a]b", "k", "v"}, {"a;b", "k", "v"}, {"a#b", "k", "v"},
      {" a", "k", "v"}, {"a ", "k", "v"}, {"a\nb", "k", "v"}, {g_szLongName, "k", "v"},
      {g_szLongestName, "k", "v"}, {"[x", "k", "v"}, {"x=y", "k", "v"},
  };
  // clang-format on
  for (const SetCase& tCase : aCases) {
    // All cases go to the same document. What was accepted piles up there, with a later value for
    // the same key in place of an earlier one, and ShowWritten after the loop shows the result.
    int nResult = cfg.SetValue(tCase.pszSection, tCase.pszKey, tCase.pszValue);
    fputs("SetValue(", stdout);
    PrintQuoted(tCase.pszSection);
    fputs(", ", stdout);
    PrintQuoted(tCase.pszKey);
    fputs(", ", stdout);
    PrintQuoted(tCase.pszValue);
    printf(") %d\n", nResult);
  }
  ShowWritten(cfg);
  // Never loaded, so it has no sections. It comes from NewInstance and therefore goes back through
  // ReleaseInstance.
  CConfig* pEmpty = CConfig::NewInstance();
  char szBuffer[8];
  printf("on a document without sections: SetValue %d, GetValue(text) ",
         pEmpty->SetValue("s", "k", "v"));
  PrintQuoted(pEmpty->GetValue("s", "k", "d", szBuffer, sizeof szBuffer));
  printf(", SaveAsFile %d\n", pEmpty->SaveAsFile("/tmp/conformance/never.cfg"));
  CConfig::ReleaseInstance(pEmpty);
}

void Saving() {
  Heading("libCFS: SaveFile and its -bak");
  char szPath[PATH_MAX];
  Scratch(szPath, sizeof szPath, "save.cfg");
  CConfig cfg;
  printf("load: %d\n", LoadSkeleton(cfg, "save.cfg") ? 0 : -1);
  // Each save below gets its own port, 80, 8080 and then 9090, so the text in the file and in its
  // -bak tells which save wrote it.
  cfg.SetValue("net", "port", "80");
  printf("first SaveFile: %d\n", cfg.SaveFile());
  ShowFileAndBackup(szPath);
  cfg.SetValue("net", "port", "8080");
  printf("second SaveFile: %d\n", cfg.SaveFile());
  ShowFileAndBackup(szPath);
  cfg.SetValue("net", "port", "9090");
  // Called in a statement of its own, because it has to take effect before SaveFile runs; as
  // arguments of one printf their order would be open.
  int nLocked = cfg.LockBakFile();
  printf("LockBakFile %d, then SaveFile: %d\n", nLocked, cfg.SaveFile());
  ShowFileAndBackup(szPath);

  char szXml[PATH_MAX];
  Scratch(szXml, sizeof szXml, "other.xml");
  printf("SaveAsFile(other.xml): %d\n", cfg.SaveAsFile(szXml));
  ShowFile(szXml);
  printf("SaveAsFile(\"\"): %d\n", cfg.SaveAsFile(""));
  printf("SaveAsFile(null): %d\n", cfg.SaveAsFile(NULL));
  // Nothing in this program makes that directory, so the save has nowhere to write.
  printf("SaveAsFile into a missing directory: %d\n",
         cfg.SaveAsFile("/tmp/conformance/missing/x.cfg"));
  printf("SaveAsFile into a missing directory of a card: %d\n",
         cfg.SaveAsFile("/usb/sdz1/missing/x.cfg"));
  printf("BackupFile(null): %d\n", CConfig::BackupFile(NULL));
  printf("IsFileExsit: %d for the file, %d for none\n", CConfig::IsFileExsit(szPath),
         CConfig::IsFileExsit(NULL));
}

// The two flag fields are independent. Text with bPassFlag false goes to the default flag path;
// null text with bPassFlag true passes the path of a file that does not exist.
struct MergeCase {
  const char* pszTitle;
  const char* pszMerge;  // update or defaults file; null: missing
  const char* pszFlag;   // flag file text; null: none written
  bool bPassFlag;        // pass the flag path (else null)
};

// The target shares port and host with kUpdate under different values, has [video] alone, and
// lacks model, extra and [audio]. The transcript thus shows which keys a merge changed, added or
// left.
const char kTarget[] =
    "[system]\ndvr=plexa9000\n[net]\nport=80\nhost=cam\n[video]\nfps=25\n"
    "codec=h264\n[end]\ndvr=plexa9000\n";
const char kUpdate[] =
    "[system]\ndvr=plexa9000\nmodel=X1\n[net]\nport=8080\nhost=new\nextra=1\n[audio]\n"
    "rate=8000\n[end]\ndvr=plexa9000\n";
// Flag files are configuration files too, signatures and all.
const char kFlags[] =
    "[system]\ndvr=plexa9000\nmodel=1\n[net]\nport=1\nhost=0\nextra=01\n[audio]\nrate= 1\n"
    "[video]\nfps=1\n[end]\ndvr=plexa9000\n";

// An empty flag text and a null one are different cases: "" is written as a file of zero bytes,
// null leaves no file at all.
const MergeCase kUpdates[] = {
    {"flag file", kUpdate, kFlags, true},
    {"no flag file (all keys)", kUpdate, NULL, false},
    {"flag path missing (all keys)", kUpdate, NULL, true},
    {"empty flag file (all keys)", kUpdate, "", true},
    {"update missing", NULL, kFlags, true},
    {"update without sections", "; nothing\n", kFlags, true},
    {"malformed update", "[system\ndvr=plexa9000\n", kFlags, true},
    {"malformed flag file", kUpdate, "[net\nport=1\n", true},
};

// Opens and closes with sections of its own instead of [system] and [end]; the "malformed
// defaults" row below has the opening one alone. The port, host and fps differ from the target's,
// so a restored value can be told from a kept one.
const char kDefaults[] =
    "[oxlen]\ndevice=oxlentech\n[net]\nport=554\nhost=default\n[video]\nfps=30\n"
    "[tail]\ndevice=oxlentech\n";
// Lists host with 1, port with 0, fps with 0x1, and codec, for which kDefaults has no value, so
// that each kind of entry shows its effect.
const char kKeep[] =
    "[system]\ndvr=plexa9000\n[net]\nhost=1\nport=0\n[video]\nfps=0x1\ncodec=1\n[end]\n"
    "dvr=plexa9000\n";

// The second row passes a null path, so its flag text is placed where the store looks by default.
const MergeCase kRestores[] = {
    {"flag file", kDefaults, kKeep, true},
    {"default flag file", kDefaults, kKeep, false},
    {"no flag file", kDefaults, NULL, true},
    {"defaults missing", NULL, kKeep, true},
    {"defaults without sections", "\n", kKeep, true},
    {"malformed defaults", "[oxlen]\ndevice=oxlentech\n", kKeep, true},
};

// Merge writes here when a case has flag text but passes no path, and removes the file before each
// case so that it cannot affect the next one.
const char kDefaultFlag[] = "/usr/local/etc/Orvik.flag";

// Runs each case from the same start: the target is rewritten and the backup, source and both flag
// files are removed, whatever the case before left. bUpdate picks UpdateCfg or ResumeDefCfg; the
// rest is common to both.
void Merge(const char* pszTitle, const MergeCase* aCases, size_t nCases, bool bUpdate) {
  Heading(pszTitle);
  char szTarget[PATH_MAX], szMerge[PATH_MAX], szFlag[PATH_MAX];
  Scratch(szTarget, sizeof szTarget, "target.cfg");
  Scratch(szMerge, sizeof szMerge, "merge.cfg");
  Scratch(szFlag, sizeof szFlag, "merge.flag");
  for (size_t i = 0; i < nCases; ++i) {
    const MergeCase& tCase = aCases[i];
    char szBackup[PATH_MAX];
    Format(szBackup, sizeof szBackup, "%s-bak", szTarget);
    // The answers of these unlinks do not matter, as a file that is already gone is what is
    // wanted.
    unlink(szBackup);
    unlink(szMerge);
    unlink(szFlag);
    unlink(kDefaultFlag);
    WriteText(szTarget, kTarget);
    if (tCase.pszMerge != NULL) WriteText(szMerge, tCase.pszMerge);
    const char* pszFlagPath = tCase.bPassFlag ? szFlag : NULL;
    if (tCase.pszFlag != NULL) PutFile(pszFlagPath != NULL ? szFlag : kDefaultFlag, tCase.pszFlag);
    printf("\n%s\n", tCase.pszTitle);
    CConfig cfg;
    int nLoad = cfg.LoadFile(szTarget);
    int nResult =
        bUpdate ? cfg.UpdateCfg(szMerge, pszFlagPath) : cfg.ResumeDefCfg(szMerge, pszFlagPath);
    printf("load %d, %s %d\n", nLoad, bUpdate ? "UpdateCfg" : "ResumeDefCfg", nResult);
    // Shows the file on disk and then the document in memory, since a merge could change one
    // without the other. ShowWritten saves to a scratch file of its own, so the target is not
    // touched.
    ShowFileAndBackup(szTarget);
    ShowWritten(cfg);
  }
  // Not loaded until after the first answer is printed. The source file is still there from the
  // last case, so a missing source is not the reason for that answer.
  CConfig cfg;
  printf("\non an unloaded document: %d; null path: ",
         bUpdate ? cfg.UpdateCfg(szMerge, NULL) : cfg.ResumeDefCfg(szMerge, NULL));
  WriteText(szTarget, kTarget);
  cfg.LoadFile(szTarget);
  printf("%d\n", bUpdate ? cfg.UpdateCfg(NULL, NULL) : cfg.ResumeDefCfg(NULL, NULL));
}

// One document passes through the two value steps and Setters in turn, so the text Setters writes
// at its end also holds what the earlier steps stored. Saving and Merge load their own. Stops at
// the first corpus that cannot be read.
bool DriveStore(int argc, char** argv) {
  Heading("libCFS: loading every fuzz seed");
  for (int i = 1; i < argc; ++i) {
    if (!LoadSeeds(argv[i])) return false;
  }
  CConfig cfg;
  if (!LoadSkeleton(cfg, "values.cfg")) {
    fprintf(stderr, "conformance: cannot load a skeleton\n");
    return false;
  }
  ValuesFromTexts(cfg);
  ValuesFromNumbers(cfg);
  Setters(cfg);
  Saving();
  Merge("libCFS: UpdateCfg", kUpdates, sizeof kUpdates / sizeof kUpdates[0], true);
  Merge("libCFS: ResumeDefCfg", kRestores, sizeof kRestores / sizeof kRestores[0], false);
  return true;
}

// ---- libddt ---------------------------------------------------------------------

int g_nSensorType = 0;

// 64-bit FNV-1a.
unsigned long long Digest(const void* pData, size_t nSize) {
  // The XOR comes before the multiplication, which is what makes it the 1a variant. The product
  // wraps modulo 2 to the 64th, as unsigned arithmetic guarantees and the hash needs. Empty data
  // gives this start value.
  unsigned long long llHash = 14695981039346656037ULL;
  const unsigned char* p = static_cast<const unsigned char*>(pData);
  for (size_t i = 0; i < nSize; ++i) {
    llHash ^= p[i];
    llHash *= 1099511628211ULL;
  }
  return llHash;
}

// One state of the device for a full scan. A null text means that the file is absent, bPlink and
// bQx say whether the two library files exist, and bDump adds the full text of each record.
struct BoardSetting {
  const char* pszTitle;
  int nSensorType;
  const char* pszCustomer;  // custominfo.ini text, or null
  const char* pszConfig;    // config.ini text, or null
  bool bPlink;
  bool bQx;
  bool bDump;
};

const BoardSetting kBoardSettings[] = {
    {"built-in names, sensor 0", 0, NULL, NULL, false, false, true},
    {"sensor 2, libqxmobile.so", 2, NULL, NULL, false, true, false},
    {"sensor 6, libplinkmobile.so", 6, NULL, NULL, true, false, false},
    {"sensor 2, both mobile libraries", 2, NULL, NULL, true, true, false},
    {"customer name", 0, "[Device]\nDeviceModel=CUSTOM-1\n", NULL, false, false, false},
    {"customer name too long", 0, "[Device]\nDeviceModel=ABCDEFGHIJKLMNOPQRSTUVWXYZ\n", NULL, false,
     false, false},
    {"config.ini override", 0, "[Device]\nDeviceModel=CUSTOM-1\n",
     "[CGI]\nbSupportCGI=1\nDeviceModel=CGI-NAME\n", false, false, false},
    {"config.ini without bSupportCGI", 0, NULL, "[CGI]\nbSupportCGI=0\nDeviceModel=CGI-NAME\n",
     false, false, false},
};

const char kCustomer[] = "/custom/info/custominfo.ini";
const char kConfigIni[] = "/usr/local/etc/config.ini";
const char kPlink[] = "/usr/lib/libplinkmobile.so";
const char kQx[] = "/usr/lib/libqxmobile.so";

// Null removes the file, while "" creates an empty one. ScanBoards uses that difference for the
// mobile libraries, where only an empty file is put in place.
void Place(const char* pszPath, const char* pszText) {
  if (pszText == NULL) {
    unlink(pszPath);
  } else {
    PutFile(pszPath, pszText);
  }
}

void ScanBoards(const BoardSetting& tSetting) {
  printf("\n-- %s\n", tSetting.pszTitle);
  // The sensor and all four files are set or removed before the first call to the library, so
  // nothing of the previous setting remains.
  g_nSensorType = tSetting.nSensorType;
  Place(kCustomer, tSetting.pszCustomer);
  Place(kConfigIni, tSetting.pszConfig);
  Place(kPlink, tSetting.bPlink ? "" : NULL);
  Place(kQx, tSetting.bQx ? "" : NULL);
  char szName[32];
  // The fill shows how many bytes ChkCusInfo writes. All 32 are printed by count, so no
  // terminating NUL is needed.
  memset(szName, '#', sizeof szName);
  int nCus = ChkCusInfo(szName);
  printf("ChkCusInfo %d: ", nCus);
  PrintBytes(szName, sizeof szName);
  putchar('\n');
  unsigned int nUnknown = 0;
  // The counter must be wider than 16 bits: an unsigned short would wrap from 0xffff to 0 and the
  // loop would never end.
  for (unsigned int nID = 0; nID <= 0xffff; ++nID) {
    tagDeviceDescription tDD;
    // Gives bytes the library leaves alone, padding included, one known value. Without it the
    // digest over the whole record would take in stack leftovers and change from run to run.
    memset(&tDD, 0xa5, sizeof tDD);
    int nResult = ORVIKS_DDT_GetDeviceDescriptionByID(&tDD, nID);
    // Unknown ids are only counted, and the total is printed after the loop, so an id that starts
    // or stops answering still changes the transcript.
    if (nResult == -3) {
      ++nUnknown;
      continue;
    }
    printf("board 0x%04x: %d", nID, nResult);
    if (nResult == 0) {
      // The digest shows that some byte of a record differs but not which; the setting with bDump
      // prints the fields as well.
      printf(" %016llx ", Digest(&tDD, sizeof tDD));
      PrintQuoted(tDD.BoardTypeName);
      if (tSetting.bDump) {
        putchar('\n');
        DumpDeviceInfo(&tDD);
      }
    }
    putchar('\n');
  }
  printf("%u ids in 0..0xffff answer -3\n", nUnknown);
}

void DriveBoards() {
  Heading("libddt: every board id that answers");
  for (const BoardSetting& tSetting : kBoardSettings) ScanBoards(tSetting);
  // The single calls below run with none of the four files present, whatever the last setting
  // placed.
  Place(kCustomer, NULL);
  Place(kConfigIni, NULL);
  Place(kPlink, NULL);
  Place(kQx, NULL);
  tagDeviceDescription tDD;
  memset(&tDD, 0xa5, sizeof tDD);
  printf("\nnull record: %d\n", ORVIKS_DDT_GetDeviceDescriptionByID(NULL, 0x201a));
  printf("id 0xffffffff: %d\n", ORVIKS_DDT_GetDeviceDescriptionByID(&tDD, 0xffffffffU));
  printf("by name: %d\n", ORVIKS_DDT_GetDeviceDescriptionByName(&tDD, "VUK-R210"));
  ORVIKS_DDT_EnumDeviceDescriptionTableStart();
  printf("enumeration: %d\n", ORVIKS_DDT_EnumDeviceDescripiontTable(&tDD, 0));
  ORVIKS_DDT_EnumDeviceDescriptionTableStop();
  // Called before the printf, because Digest reads the record this call fills and the order of
  // arguments in one call is open.
  int nResult = BuildDeviceDescriptionByID_Goke_R112(&tDD, 0x1234);
  printf("BuildDeviceDescriptionByID_Goke_R112(0x1234): %d %016llx ", nResult,
         Digest(&tDD, sizeof tDD));
  PrintQuoted(tDD.BoardTypeName);
  putchar('\n');
}

// ---- libwatch -------------------------------------------------------------------

int g_nQueue = -1;

// Empties the queue, first sent first printed. Type 0 takes messages of any type, and IPC_NOWAIT
// makes msgrcv fail on an empty queue, which ends the loop instead of waiting for ever.
void ReadMessages() {
  for (;;) {
    tagWatchMsg tMsg;
    // If a message is shorter than the body, the bytes it did not bring stay 0x5a and show in the
    // fields or in the count below.
    memset(&tMsg, 0x5a, sizeof tMsg);
    ssize_t nSize = msgrcv(g_nQueue, &tMsg, WATCH_MSG_BODY_SIZE, 0, IPC_NOWAIT);
    if (nSize < 0) return;
    // Bounded, since a name may fill its array and leave no NUL.
    size_t nName = strnlen(tMsg.szTaskName, sizeof tMsg.szTaskName);
    size_t nDirt = 0;
    // Counts what is left behind the name: "ab", a NUL and then "x" give nName 2 and nDirt 1.
    // Clean padding gives 0.
    for (size_t i = nName; i < sizeof tMsg.szTaskName; ++i) nDirt += tMsg.szTaskName[i] != 0;
    printf(
        "  message: %zd bytes, type %ld, cmd %d, task %d, time space %d, reserved %d, "
        "name of %zu characters, %zu non-zero bytes after it: ",
        nSize, tMsg.lMsgType, tMsg.nCmd, tMsg.nTaskID, tMsg.nMaxNotifyTimeSpace, tMsg.nReserved,
        nName, nDirt);
    PrintBytes(tMsg.szTaskName, nName);
    putchar('\n');
  }
}

// The library call is an argument, so it has finished before this starts and its messages are
// already queued. Draining them here lists each message under the call that sent it.
void Answer(const char* pszCall, int nResult) {
  printf("%s: %d\n", pszCall, nResult);
  ReadMessages();
}

bool DriveWatch() {
  Heading("libwatch: add, keep-alive, remove");
  // The file must exist first, because ftok builds the queue's key from it.
  if (!PutFile(WATCH_QUEUE_PATH, "")) {
    fprintf(stderr, "conformance: cannot create %s\n", WATCH_QUEUE_PATH);
    return false;
  }
  // Open the queue as the daemon does, before the client's first call.
  g_nQueue = msgget(ftok(WATCH_QUEUE_PATH, WATCH_QUEUE_PROJ_ID), IPC_CREAT | 0666);
  if (g_nQueue < 0) {
    fprintf(stderr, "conformance: no message queue\n");
    return false;
  }
  // Starts at -1 so that the line below shows whether the call stored an id.
  int nTask = -1;
  Answer("WATCH_AddTask(30, \"conformance\")", WATCH_AddTask(30, &nTask, "conformance"));
  printf("task id %d\n", nTask);
  Answer("WATCH_NotifyTaskLive", WATCH_NotifyTaskLive(nTask));
  Answer("WATCH_RemoveTask", WATCH_RemoveTask(nTask));
  Answer("WATCH_RemoveTask again", WATCH_RemoveTask(nTask));
  Answer("WATCH_NotifyTaskLive after removal", WATCH_NotifyTaskLive(nTask));

  char szLong[200];
  memset(szLong, 'w', sizeof szLong - 1);
  szLong[sizeof szLong - 1] = '\0';
  int nLong = -1;
  Answer("WATCH_AddTask(5, 199 characters)", WATCH_AddTask(5, &nLong, szLong));
  int anTasks[WATCH_MAX_TASK];
  // Starts at 1 because the task with the long name already holds a place; nine more fill a table
  // of ten, and the next add meets a full one. The loop does not drain the queue, so ReadMessages
  // after it prints these messages together.
  for (int i = 1; i < WATCH_MAX_TASK; ++i) {
    char szName[16];
    Format(szName, sizeof szName, "task%d", i);
    int nResult = WATCH_AddTask(i, &anTasks[i], szName);
    printf("WATCH_AddTask(%d, \"%s\"): %d, id %d\n", i, szName, nResult, anTasks[i]);
  }
  ReadMessages();
  int nEleventh = -1;
  Answer("WATCH_AddTask, eleventh task", WATCH_AddTask(5, &nEleventh, "eleventh"));
  Answer("WATCH_AddTask(0, ...)", WATCH_AddTask(0, &nEleventh, "x"));
  Answer("WATCH_AddTask(-1, ...)", WATCH_AddTask(-1, &nEleventh, "x"));
  Answer("WATCH_AddTask(5, null id)", WATCH_AddTask(5, NULL, "x"));
  Answer("WATCH_AddTask(5, null name)", WATCH_AddTask(5, &nEleventh, NULL));
  // This and the next two calls use ids just outside the range, -1 below it and WATCH_MAX_TASK
  // above it.
  Answer("WATCH_RemoveTask(-1)", WATCH_RemoveTask(-1));
  Answer("WATCH_RemoveTask(10)", WATCH_RemoveTask(WATCH_MAX_TASK));
  Answer("WATCH_NotifyTaskLive(10)", WATCH_NotifyTaskLive(WATCH_MAX_TASK));
  // Makes room in the full table, so that the next add can succeed and its printed id shows which
  // place it was given.
  Answer("WATCH_RemoveTask(3)", WATCH_RemoveTask(3));
  int nReused = -1;
  Answer("WATCH_AddTask(7, \"reused\")", WATCH_AddTask(7, &nReused, "reused"));
  printf("task id %d\n", nReused);
  Answer("WATCH_AddTask(5, \"\")", WATCH_AddTask(5, &nEleventh, ""));

  char szText[400];
  memset(szText, 'L', sizeof szText - 1);
  szText[sizeof szText - 1] = '\0';
  puts("WATCH_LOG(\"short %d\\n\", 7):");
  // The answer is kept and printed afterwards, so that it follows anything the library itself
  // prints during the call.
  int nLogged = WATCH_LOG("short %d\n", 7);
  printf("answers %d\nWATCH_LOG of 399 characters:\n", nLogged);
  nLogged = WATCH_LOG("%s", szText);
  printf("\nanswers %d\n", nLogged);
  printf("WATCH_LOG(null) answers %d\n", WATCH_LOG(NULL));
  // A System V queue outlives the process that made it, so it has to be removed explicitly.
  msgctl(g_nQueue, IPC_RMID, NULL);
  return true;
}

// The root as the kernel sees it: an emulator's library prefix (qemu-arm -L)
// would redirect "/" itself.
bool InsideSandbox() {
  struct statfs tFs;
  // A statfs that fails, for example without /proc, also counts as outside, so the program then
  // refuses to run. The cast is there because the type of f_type differs between targets.
  return statfs("/proc/self/root", &tFs) == 0 &&
         static_cast<unsigned long>(tFs.f_type) == kTmpfsType;
}

}  // namespace

// The device's logging library, as a host provides it: one transcript line.
extern "C" int plexa_kel_log(int nLevel, const char* pszModule, const char* pszFormat, ...) {
  char szLine[1024];
  va_list args;
  va_start(args, pszFormat);
  // Text beyond 1023 characters is cut in the transcript, but the length returned is that of the
  // whole text.
  int nLength = vsnprintf(szLine, sizeof szLine, pszFormat, args);
  va_end(args);
  printf("  log %d ", nLevel);
  PrintQuoted(pszModule);
  putchar(' ');
  // Quoting turns a line feed in the message into \x0a, which keeps each log call on one line.
  PrintQuoted(szLine);
  putchar('\n');
  return nLength;
}

// libddt asks the host which sensor the board carries.
extern "C" int QXSys_GetSensorType_EX(int* pnSensorType) {
  *pnSensorType = g_nSensorType;
  return 0;
}

// Answers 2 for wrong usage and 1 when it refuses or a step fails. The sandbox test has to stay
// ahead of MakeParents, the first call that writes anything.
int main(int argc, char** argv) {
  // Every line in the order it was made, also the libraries' own.
  setvbuf(stdout, NULL, _IONBF, 0);
  if (argc < 2) {
    fprintf(stderr, "usage: conformance CORPUS_DIR...\n");
    return 2;
  }
  if (!InsideSandbox()) {
    fprintf(stderr, "conformance: writes the device's paths; run it in the sandbox\n");
    return 1;
  }
  // The slash at the end matters: without it only /tmp would be made and not the scratch
  // directory.
  if (!MakeParents("/tmp/conformance/")) return 1;
  printf("libCFS %s; libddt %s, %s; libwatch %s, %s\n", Ovinta_Hi3516EV100_version_CFS,
         szVersion_DDT_20080603, Ovinta__version_ddt, szVersion_WATCH,
         Ovinta_Ambarella_version_watch);
  if (!DriveStore(argc, argv)) return 1;
  DriveBoards();
  if (!DriveWatch()) return 1;
  // Reached only when no driver reported failure, so a transcript without this line is incomplete.
  printf("\n== end\n");
  return 0;
}
