// Loading: file type probe, signature tests, end states, open modes.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "Sys.h"
#include "TextRules.h"
#include "cfs_test_util.h"
#include "plexa/sandbox.h"

namespace sb = plexa::sandbox;
using cfstest::Framed;
using cfstest::Outline;
using cfstest::Report;
using cfstest::Reports;

namespace {

const char kPath[] = "/usr/local/etc/Orvik.cfg";
const char kSkeleton[] = "[oxlen]device=oxlentech;[tail]device=oxlentech";

std::string HeaderError(int line) {
  return "Invalid File Format, [system] Section Error, At or Before Line = " +
         std::to_string(line) + "\n";
}

std::string TailError(int line) {
  return "Invalid File Format, [end] Section Error, At or Before Line = " + std::to_string(line) +
         "\n";
}

// Loaded: a file name and sections. Unloaded: neither.
void ExpectLoaded(const CConfig& cfg, const char* path) {
  ASSERT_NE(cfg.m_strFileName, nullptr);
  EXPECT_STREQ(cfg.m_strFileName, path);
  EXPECT_GT(cfg.m_nSectionCount, 0);
}

void ExpectUnloaded(const CConfig& cfg) {
  EXPECT_EQ(cfg.m_strFileName, nullptr);
  EXPECT_EQ(cfg.m_nSectionCount, 0);
  EXPECT_EQ(cfg.m_pSectionHead, nullptr);
}

}  // namespace

TEST(FileType, FirstMeaningfulLineDecides) {
  const struct {
    std::string text;
    int type;
    int type_ro;
  } kCases[] = {
      {"", CFG_FILE_INI, CFG_FILE_INI},
      {"\n\n;c\n  #c\n", CFG_FILE_INI, CFG_FILE_INI},
      {"[system]\n", CFG_FILE_INI, CFG_FILE_INI},
      {" \t[system]\n", CFG_FILE_INI, CFG_FILE_INI},
      {"<?xml version=\"1.0\"?>\n", CFG_FILE_XML, CFG_FILE_XML},
      {"\n  ;c\n\t<x>\n", CFG_FILE_XML, CFG_FILE_XML},
      {"key=value\n", CFG_FILE_UNRECOGNISED, CFG_FILE_UNRECOGNISED},
      {"\r\n[system]\n", CFG_FILE_UNRECOGNISED, CFG_FILE_UNRECOGNISED},
      // Decided past the first block the probe reads; a comment longer
      // than a line piece goes on as a line of its own that is not one.
      {std::string(400, '\n') + std::string(5, ';') + std::string(300, 'c') + "\n  [system]\n",
       CFG_FILE_INI, CFG_FILE_INI},
      {std::string(700, '\n') + "<x>\n", CFG_FILE_XML, CFG_FILE_XML},
      {";" + std::string(330, 'c') + "\n[system]\n", CFG_FILE_UNRECOGNISED,
       CFG_FILE_UNRECOGNISED},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    ASSERT_TRUE(sb::WriteFile(kPath, c.text));
    EXPECT_EQ(CConfig::GetFileType(kPath), c.type);
    EXPECT_EQ(CConfig::GetFileTypeRO(kPath), c.type_ro);
    // A load decides the type from the same read as its lines.
    CConfig cfg;
    cfg.LoadFile(kPath);
    EXPECT_EQ(cfg.m_nFileType, c.type);
    cfg.LoadFileRO(kPath);
    EXPECT_EQ(cfg.m_nFileType, c.type_ro);
  }
}

TEST(FileType, PathsThatCannotBeProbed) {
  EXPECT_EQ(CConfig::GetFileType(nullptr), CFG_FILE_UNRECOGNISED);
  EXPECT_EQ(CConfig::GetFileTypeRO(nullptr), CFG_FILE_UNRECOGNISED);
  const std::string too_long = "/tmp/" + std::string(4091, 'p');  // 4096 characters
  EXPECT_EQ(CConfig::GetFileType(too_long.c_str()), CFG_FILE_UNRECOGNISED);
  const std::string longest = "/tmp/" + std::string(4090, 'p');  // 4095: missing, so INI
  EXPECT_EQ(CConfig::GetFileType(longest.c_str()), CFG_FILE_INI);
  EXPECT_EQ(CConfig::GetFileType("/usr/local/etc/missing.cfg"), CFG_FILE_INI);
  // A directory, as anything but a regular file: left to the loader, which
  // refuses it.
  EXPECT_EQ(CConfig::GetFileType("/tmp"), CFG_FILE_INI);
  EXPECT_EQ(CConfig::GetFileTypeRO("/tmp"), CFG_FILE_INI);
}

TEST(Load, SignatureTests) {
  const struct {
    const char* what;
    std::string text;
    int result;
    std::vector<Report> reports;
  } kCases[] = {
      {"system..end", Framed("[net]\nip=1\n"), 0, {}},
      {"oxlen..end", "[oxlen]\ndevice=oxlentech\n[end]\ndvr=plexa9000\n", 0, {}},
      {"system..tail", "[system]\ndvr=plexa9000\n[tail]\ndevice=oxlentech\nx=1\n", 0, {}},
      {"header with the other row's key",
       "[system]\ndevice=oxlentech\n[end]\ndvr=plexa9000\n",
       9005,
       {{1454,
         "Section = system, tSect.m_pKeyHead->m_strName = device, "
         "tSect.m_pKeyHead->m_strValue = oxlentech\n"},
        {1460, HeaderError(2)}}},
      {"oxlen with dvr", "[oxlen]\ndvr=plexa9000\n[tail]\ndevice=oxlentech\n", 9005,
       {{1454,
         "Section = oxlen, tSect.m_pKeyHead->m_strName = dvr, "
         "tSect.m_pKeyHead->m_strValue = plexa9000\n"},
        {1460, HeaderError(2)}}},
      {"signature key second", "[system]\nx=1\ndvr=plexa9000\n[end]\ndvr=plexa9000\n", 9005,
       {{1454,
         "Section = system, tSect.m_pKeyHead->m_strName = x, tSect.m_pKeyHead->m_strValue = 1\n"},
        {1460, HeaderError(3)}}},
      {"header without keys", "[system]\n;c\n[end]\ndvr=plexa9000\n", 9005,
       {{1458, "Section = system, tSect.m_pKeyHead=NULL\n"}, {1460, HeaderError(2)}}},
      {"header name in other case", "[SYSTEM]\ndvr=plexa9000\n", 9005,
       {{1454,
         "Section = SYSTEM, tSect.m_pKeyHead->m_strName = dvr, "
         "tSect.m_pKeyHead->m_strValue = plexa9000\n"},
        {1460, HeaderError(2)}}},
      {"single section", "[system]\ndvr=plexa9000\n", 9005, {{1517, TailError(2)}}},
      {"tail with another value", "[system]\ndvr=plexa9000\n[tail]\ndevice=x\n", 9005,
       {{1517, TailError(4)}}},
      {"section after the tail", Framed("") + "[more]\nk=v\n\n", 9005, {{1517, TailError(7)}}},
      {"tail without keys", "[system]\ndvr=plexa9000\n[end]\n", 9005, {{1499, TailError(3)}}},
      {"malformed line", Framed("[net]\nbad line\n"), 9005,
       {{2150, "Invalid File Format, No \"=\" operator Follow KeyName, Error Line = 4\n"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sb::WriteFile(kPath, c.text));
    cfstest::ClearReports();
    CConfig cfg;
    EXPECT_EQ(cfg.LoadFile(kPath), c.result);
    EXPECT_EQ(Reports(), c.reports);
    if (c.result == 0) {
      ExpectLoaded(cfg, kPath);
    } else {
      ExpectUnloaded(cfg);
    }
    // Loading never writes into the file.
    EXPECT_EQ(sb::ReadFileOr(kPath), c.text);
  }
}

// The loader reads its file in blocks and keeps a header it met in memory;
// ReadIniSection reads a caller's stream and seeks back to the header. Both
// must see the same lines: the document, the line count and the reports of a
// load equal those of reading the file section by section with
// ReadIniSection, also for files larger than the loader's block (16 KiB),
// lines read in pieces across block ends, NUL bytes, CRs and no final LF.
TEST(Load, ReadsTheSameLinesAsTheSectionReader) {
  std::string big = "[system]\ndvr=plexa9000\n";
  for (int i = 0; i < 160; ++i) {
    big += "[s" + std::to_string(i) + "]\n";
    big += ";" + std::string(static_cast<size_t>(i * 7 % 700), 'c') + "\n";
    big += "k" + std::to_string(i) + "=" + std::string(static_cast<size_t>(i * 13 % 256), 'v') +
           (i % 3 == 0 ? "\r\n" : "\n");
    if (i % 5 == 0) big += std::string("[t") + std::to_string(i) + "]\0x\nq=1\n";
  }
  const std::string tail = "[end]\ndvr=plexa9000";
  const struct {
    const char* what;
    std::string text;
  } kCases[] = {
      {"large, no final line feed", big + tail},
      {"large, final line feed", big + tail + "\n"},
      {"large, a key line split into pieces",
       big + "[x]\nk=" + std::string(330, 'v') + "\n" + tail},
      {"large, a malformed line at the end", big + "[x]\nbad\n" + tail},
      {"small", Framed("[a]\n  k = v \n\n;c\n[b]\n")},
  };
  ASSERT_GT(big.size(), 3u * 16384u);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sb::WriteFile(kPath, c.text));

    // Section by section through a stream, as the loader did before blocks.
    cfstest::ClearReports();
    CConfig reader;
    std::string expected;
    int expected_result = 0;
    FILE* fp = fopen(kPath, "r");
    ASSERT_NE(fp, nullptr);
    for (;;) {
      CConfig::tagSection s = {nullptr, nullptr, 0, 0};
      expected_result = reader.ReadIniSection(fp, &s);
      if (expected_result != 0 || s.m_strName == nullptr) break;
      expected += std::string(expected.empty() ? "" : ";") + "[" + s.m_strName + "]";
      for (int k = 0; k < s.m_nKeyCount; ++k) {
        expected += std::string(k ? "," : "") + s.m_pKeyHead[k].m_strName + "=" +
                    s.m_pKeyHead[k].m_strValue;
      }
      if (feof(fp)) break;
    }
    fclose(fp);
    std::vector<Report> expected_reports = Reports();

    cfstest::ClearReports();
    CConfig cfg;
    EXPECT_EQ(cfg.LoadFile(kPath), expected_result);
    EXPECT_EQ(Reports(), expected_reports);
    EXPECT_EQ(cfg.m_nLineNo, reader.m_nLineNo);
    if (expected_result == 0) {
      EXPECT_EQ(Outline(cfg), expected);
    }
  }
}

TEST(Load, ReadOnlyVariantQuotesItsOwnLines) {
  const struct {
    std::string text;
    std::vector<Report> reports;
  } kCases[] = {
      {"[system]\ndevice=oxlentech\n",
       {{1224,
         "Section = system, tSect.m_pKeyHead->m_strName = device, "
         "tSect.m_pKeyHead->m_strValue = oxlentech\n"},
        {1230, HeaderError(2)}}},
      {"[system]\n", {{1228, "Section = system, tSect.m_pKeyHead=NULL\n"}, {1230, HeaderError(1)}}},
      {"[system]\ndvr=plexa9000\n[end]\n", {{1269, TailError(3)}}},
      {"[system]\ndvr=plexa9000\n", {{1287, TailError(2)}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(sb::WriteFile(kPath, c.text));
    cfstest::ClearReports();
    CConfig cfg;
    EXPECT_EQ(cfg.LoadFileRO(kPath), 9005);
    EXPECT_EQ(Reports(), c.reports);
  }
}

TEST(Load, LoadedDocumentKeepsFileOrder) {
  const std::string text =
      "; device settings\n[system]\ndvr=plexa9000\nname = cam 1 \n\n[net]\n  ip=10.0.0.2\n"
      "ip=dup\n[net]\nport=80\n[end]\ndvr=plexa9000\n";
  ASSERT_TRUE(sb::WriteFile(kPath, text));
  CConfig cfg;
  EXPECT_EQ(cfg.LoadFile(kPath), 0);
  ExpectLoaded(cfg, kPath);
  EXPECT_EQ(Outline(cfg),
            "[system]dvr=plexa9000,name= cam 1 ;[net]ip=10.0.0.2,ip=dup;[net]port=80;"
            "[end]dvr=plexa9000");
  EXPECT_EQ(cfg.m_nLineNo, 12);
  EXPECT_EQ(cfg.m_nFileType, CFG_FILE_INI);
}

TEST(Load, MissingFileIsCreatedEmptyAndGivesTheSkeleton) {
  cfstest::ClearReports();
  CConfig cfg;
  EXPECT_EQ(cfg.LoadFile(kPath), 9006);
  ExpectLoaded(cfg, kPath);
  EXPECT_EQ(Outline(cfg), kSkeleton);
  EXPECT_EQ(sb::ReadFileOr(kPath), "");
  EXPECT_TRUE(Reports().empty());

  const char kRoPath[] = "/usr/local/etc/ro.cfg";
  CConfig ro;
  EXPECT_EQ(ro.LoadFileRO(kRoPath), 9006);
  EXPECT_EQ(Outline(ro), kSkeleton);
  EXPECT_TRUE(sb::Exists(kRoPath));
}

// A first boot on a read-only root whose file is a link into a writable
// partition, where no file has been written yet: as for a missing file,
// the file the link names is created, and the link stays a link.
TEST(Load, LinkToAFileNotThereYet) {
  const struct {
    const char* what;
    bool ro;
    const char* link;
  } kCases[] = {
      {"LoadFile", false, "/custom/flash/Orvik.cfg"},
      {"LoadFileRO", true, "/custom/flash/Orvik.cfg"},
      {"relative link", false, "../../../custom/flash/Orvik.cfg"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sb::MountTmpfs("/usr/local/etc"));
    ASSERT_TRUE(sb::MountTmpfs("/custom/flash"));
    ASSERT_EQ(symlink(c.link, kPath), 0);
    cfstest::ClearReports();
    CConfig cfg;
    EXPECT_EQ(c.ro ? cfg.LoadFileRO(kPath) : cfg.LoadFile(kPath), 9006);
    ExpectLoaded(cfg, kPath);
    EXPECT_EQ(Outline(cfg), kSkeleton);
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(sb::ReadFileOr("/custom/flash/Orvik.cfg"), "");
    struct stat st;
    ASSERT_EQ(lstat(kPath, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_TRUE(sb::Unmount("/custom/flash"));
    ASSERT_TRUE(sb::Unmount("/usr/local/etc"));
  }
}

TEST(Load, OnlyCommentsGiveTheSkeleton) {
  ASSERT_TRUE(sb::WriteFile(kPath, "; nothing here\n\n   \n# still nothing\n"));
  CConfig cfg;
  EXPECT_EQ(cfg.LoadFile(kPath), 9006);
  EXPECT_EQ(Outline(cfg), kSkeleton);
  EXPECT_EQ(cfg.m_nLineNo, 4);
}

TEST(Load, MissingFileInReadOnlyDirectory) {
  ASSERT_TRUE(sb::MountTmpfs("/usr/local/etc"));
  ASSERT_TRUE(sb::WriteFile(std::string(kPath) + ".old", Framed("")));
  ASSERT_TRUE(sb::MakeReadOnly("/usr/local/etc"));
  const struct {
    bool ro;
    Report report;
  } kCases[] = {{false, {1418, "[LoadIniFile]ERR:No Cfg File /usr/local/etc/Orvik.cfg"}},
                {true, {1189, "[LoadIniFileRO]ERR:No Cfg File /usr/local/etc/Orvik.cfg"}}};
  for (const auto& c : kCases) {
    CConfig cfg;
    ASSERT_EQ(cfg.LoadFile((std::string(kPath) + ".old").c_str()), 0);
    cfstest::ClearReports();
    EXPECT_EQ(c.ro ? cfg.LoadFileRO(kPath) : cfg.LoadFile(kPath), 17);
    EXPECT_EQ(Reports(), std::vector<Report>{c.report});
    ExpectUnloaded(cfg);  // the earlier document is gone all the same
    EXPECT_FALSE(sb::Exists(kPath));
  }
}

TEST(Load, ReadOnlyFileIsReadThroughItsThirdMode) {
  ASSERT_TRUE(sb::MountTmpfs("/usr/local/etc"));
  ASSERT_TRUE(sb::WriteFile(kPath, Framed("[net]\nip=1\n")));
  ASSERT_TRUE(sb::MakeReadOnly("/usr/local/etc"));
  CConfig cfg;
  EXPECT_EQ(cfg.LoadFile(kPath), 0);
  EXPECT_EQ(Outline(cfg), "[system]dvr=plexa9000;[net]ip=1;[end]dvr=plexa9000");
  CConfig ro;
  EXPECT_EQ(ro.LoadFileRO(kPath), 0);
}

// The type test opens the file as LoadFile (read-write) or LoadFileRO
// (read-only) first does: a file that only the loader's later modes open
// (read-only here) is INI to LoadFile, unread by the type test, and then
// read by the loader, whose reader passes over a CR line.
TEST(Load, TypeTestOnlyWhereItsOwnModeOpens) {
  ASSERT_TRUE(sb::MountTmpfs("/usr/local/etc"));
  ASSERT_TRUE(sb::WriteFile(kPath, "\r\n" + Framed("")));
  ASSERT_TRUE(sb::MakeReadOnly("/usr/local/etc"));
  EXPECT_EQ(CConfig::GetFileType(kPath), CFG_FILE_INI);
  EXPECT_EQ(CConfig::GetFileTypeRO(kPath), CFG_FILE_UNRECOGNISED);
  CConfig cfg;
  EXPECT_EQ(cfg.LoadFile(kPath), 0);
  EXPECT_EQ(cfg.m_nFileType, CFG_FILE_INI);
  EXPECT_EQ(cfg.LoadFileRO(kPath), -1);
  EXPECT_EQ(cfg.m_nFileType, CFG_FILE_UNRECOGNISED);
}

namespace {

// The loader's opens and reads, by path and by descriptor.
int g_nOpens = 0;
int g_nReads = 0;
int CountingOpen(const char* path, int flags, mode_t mode) {
  ++g_nOpens;
  return open(path, flags, mode);
}
ssize_t CountingRead(int fd, void* data, size_t size) {
  ++g_nReads;
  return read(fd, data, size);
}

}  // namespace

// One open and one read of the whole file serve the type test and the
// reader, for a file of any size up to the cap; a missing file is created
// by the same open.
TEST(Load, OpensAndReadsTheFileOnce) {
  std::string large = "[system]\ndvr=plexa9000\n";
  while (large.size() < 200000) large += "[s" + std::to_string(large.size()) + "]\nk=v\n";
  large += "[end]\ndvr=plexa9000\n";
  const struct {
    const char* what;
    std::string text;  // empty: no file
    int result;
  } kCases[] = {
      {"small", Framed("[net]\nip=1\n"), 0},
      {"larger than the first block", large, 0},
      {"empty", "", 9006},
      {"missing", "", 9006},
      {"XML-marked", "<x>\n", 9005},
      {"not recognised", "x\n", -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    for (bool ro : {false, true}) {
      unlink(kPath);
      const bool bMissing = std::string(c.what) == "missing";
      if (!bMissing) {
        ASSERT_TRUE(sb::WriteFile(kPath, c.text));
      }
      CConfig cfg;
      g_nOpens = g_nReads = 0;
      cfstest::ReplaceSysCall("open", cfstest::SysFunctionOf(CountingOpen));
      cfstest::ReplaceSysCall("read", cfstest::SysFunctionOf(CountingRead));
      EXPECT_EQ(ro ? cfg.LoadFileRO(kPath) : cfg.LoadFile(kPath), c.result);
      cfs::ResetSysCalls();
      // A missing file: the first mode fails, the second creates it.
      EXPECT_EQ(g_nOpens, bMissing ? 2 : 1);
      EXPECT_EQ(g_nReads, 1);
    }
  }
}

// Where the block for the whole file cannot be had, the loader reads the
// file in small blocks and, after the type test, from its start again: the
// same answers.
TEST(Load, WithoutTheWholeFileBlock) {
  const std::string text =
      std::string(1000, '\n') + Framed("[net]\nip=1\n" + std::string(800, ';') + "\n");
  ASSERT_TRUE(sb::WriteFile(kPath, text));
  CConfig whole;
  ASSERT_EQ(whole.LoadFile(kPath), 0);
  for (bool ro : {false, true}) {
    CConfig cfg;
    {
      cfstest::FailAllocation fail(0);  // the block
      EXPECT_EQ(ro ? cfg.LoadFileRO(kPath) : cfg.LoadFile(kPath), 0);
    }
    EXPECT_EQ(Outline(cfg), "[system]dvr=plexa9000;[net]ip=1;[end]dvr=plexa9000");
    EXPECT_EQ(cfg.m_nLineNo, whole.m_nLineNo);
  }
}

TEST(Load, WriteOnlyFileIsNeverEmptied) {
  // A file that can be written but not read must not be truncated by the
  // attempt to create it.
  ASSERT_TRUE(sb::WriteFile(kPath, Framed("")));
  ASSERT_EQ(chmod(kPath, 0222), 0);
  ASSERT_EQ(chmod("/usr/local/etc", 0777), 0);
  int rc = sb::RunAsNobody([] {
    CConfig cfg;
    int a = cfg.LoadFile(kPath);
    int b = cfg.LoadFileRO(kPath);
    return a == 17 && b == 17 ? 0 : 1;
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(sb::ReadFileOr(kPath), Framed(""));
}

TEST(Load, XmlMarkedFileIsReadAsIni) {
  ASSERT_TRUE(sb::WriteFile(kPath, "<config>\n[system]\n"));
  cfstest::ClearReports();
  CConfig cfg;
  EXPECT_EQ(cfg.LoadFile(kPath), 9005);
  EXPECT_EQ(cfg.m_nFileType, CFG_FILE_XML);
  EXPECT_EQ(Reports(),
            (std::vector<Report>{
                {2044, "Invalid File Format, \"[\" Not Found In Section Line, Error Line = 1\n"}}));
  ExpectUnloaded(cfg);
}

TEST(Load, UnrecognisedFileLogsNothing) {
  ASSERT_TRUE(sb::WriteFile(kPath, "\r\n" + Framed("")));
  cfstest::ClearReports();
  CConfig cfg;
  EXPECT_EQ(cfg.LoadFile(kPath), -1);
  EXPECT_EQ(cfg.m_nFileType, CFG_FILE_UNRECOGNISED);
  EXPECT_TRUE(Reports().empty());
  ExpectUnloaded(cfg);
}

TEST(Load, NullPaths) {
  CConfig cfg;
  cfg.LockBakFile();
  cfstest::ClearReports();
  EXPECT_EQ(cfg.LoadFile(nullptr), 1);
  EXPECT_EQ(cfg.LoadFileRO(nullptr), 1);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(cfg.m_bBakLocked, 1);  // a null path changes nothing
  EXPECT_EQ(cfg.LoadIniFile(nullptr), 1);
  EXPECT_EQ(cfg.LoadIniFileRO(nullptr), 1);
  EXPECT_EQ(Reports(), (std::vector<Report>{{1403, "[LoadIniFile]ERR:Bad Parameters"},
                                             {1177, "[LoadIniFileRO]ERR:Bad Parameters"}}));
}

TEST(Load, EveryLoadClearsTheBackupLock) {
  const std::string kTexts[] = {Framed(""), "", "[system]\n", "\r\n"};  // 0, 9006, 9005, -1
  for (const std::string& text : kTexts) {
    ASSERT_TRUE(sb::WriteFile(kPath, text));
    CConfig cfg;
    cfg.LockBakFile();
    cfg.LoadFile(kPath);
    EXPECT_EQ(cfg.m_bBakLocked, 0) << text;
    cfg.LockBakFile();
    cfg.LoadFileRO(kPath);
    EXPECT_EQ(cfg.m_bBakLocked, 0) << text;
  }
}

TEST(Load, AnotherLoadReplacesTheDocumentEvenWhenItFails) {
  ASSERT_TRUE(sb::WriteFile(kPath, Framed("[net]\nip=1\n")));
  ASSERT_TRUE(sb::WriteFile("/usr/local/etc/bad.cfg", "[system]\n"));
  CConfig cfg;
  ASSERT_EQ(cfg.LoadFile(kPath), 0);
  EXPECT_EQ(cfg.LoadFile("/usr/local/etc/bad.cfg"), 9005);
  ExpectUnloaded(cfg);
  ASSERT_EQ(cfg.LoadFile(kPath), 0);
  ASSERT_TRUE(sb::WriteFile("/usr/local/etc/other.cfg", Framed("")));
  EXPECT_EQ(cfg.LoadFile("/usr/local/etc/other.cfg"), 0);
  EXPECT_EQ(Outline(cfg), "[system]dvr=plexa9000;[end]dvr=plexa9000");
}

TEST(Load, AllocationFailuresGive12AndAnUnloadedDocument) {
  // Allocations of a first section: name, key, value, key array, then the
  // section array.
  ASSERT_TRUE(sb::WriteFile(kPath, Framed("")));
  cfstest::ClearReports();
  CConfig cfg;
  {
    cfstest::FailAllocation fail(4);
    EXPECT_EQ(cfg.LoadFile(kPath), 12);
  }
  EXPECT_EQ(Reports(),
            (std::vector<Report>{{1475, "Add Section Failed, Can not Allocate Memory\n"}}));
  ExpectUnloaded(cfg);
  cfstest::ClearReports();
  {
    cfstest::FailAllocation fail(4);
    EXPECT_EQ(cfg.LoadFileRO(kPath), 12);
  }
  EXPECT_EQ(Reports(),
            (std::vector<Report>{{1245, "Add Section Failed, Can not Allocate Memory\n"}}));
}

TEST(Load, SkeletonAllocationFailures) {
  const std::string kKey = "Add Key Failed, Can not Allocate Memory\n";
  const std::string kSection = "Add Section Failed, Can not Allocate Memory\n";
  // The skeleton allocates: "oxlen", "device", "oxlentech", key array,
  // section array, then "tail", "device", "oxlentech", key array (the
  // section array has room), then the file name.
  const struct {
    int nth;
    Report report;
    Report report_ro;
  } kCases[] = {
      {0, {1532, kKey}, {1302, kKey}},     {3, {1532, kKey}, {1302, kKey}},
      {4, {1548, kSection}, {1318, kSection}}, {5, {1569, kKey}, {1339, kKey}},
      {8, {1569, kKey}, {1339, kKey}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.nth);
    for (bool ro : {false, true}) {
      ASSERT_TRUE(sb::WriteFile(kPath, ""));
      cfstest::ClearReports();
      CConfig cfg;
      {
        cfstest::FailAllocation fail(c.nth);
        EXPECT_EQ(ro ? cfg.LoadFileRO(kPath) : cfg.LoadFile(kPath), 12);
      }
      EXPECT_EQ(Reports(), std::vector<Report>{ro ? c.report_ro : c.report});
      ExpectUnloaded(cfg);
    }
  }
  CConfig cfg;
  cfstest::FailAllocation fail(9);  // the file name
  EXPECT_EQ(cfg.LoadFile(kPath), 12);
  ExpectUnloaded(cfg);
}

TEST(Load, XmlEntryRunsTheIniLoader) {
  ASSERT_TRUE(sb::WriteFile(kPath, Framed("")));
  CConfig cfg;
  EXPECT_EQ(cfg.LoadXmlFile(kPath), 0);
  ExpectLoaded(cfg, kPath);
}

// ---- Files that are not configuration files ------------------------------------
// A FIFO without a writer, a device, a directory, a file beyond the cap: each
// answers at once as a file that cannot be opened, and stays as it was. Run
// in a child under an alarm, so that one that blocks fails its test instead
// of hanging it.

namespace {

const std::string kHostileDir = "/usr/local/etc";

// What a load of path answers, and what it logs, in one line; run in a
// child.
std::string LoadOutcome(const char* path, bool ro) {
  cfstest::ClearReports();
  CConfig cfg;
  int result = ro ? cfg.LoadFileRO(path) : cfg.LoadFile(path);
  std::string outcome = std::to_string(result);
  for (const Report& r : Reports()) outcome += " | " + std::to_string(r.line) + " " + r.message;
  return outcome;
}

// Runs fn in a child under a 10-second alarm; the child writes what fn
// answers to a file, which this returns ("<blocked>" when it never ended).
std::string InChild(const std::function<std::string()>& fn) {
  const std::string out = "/tmp/child-outcome";
  unlink(out.c_str());
  int status = sb::RunWithAlarm(10, [&] { return sb::WriteFile(out, fn()) ? 0 : 1; });
  return status == 0 ? sb::ReadFileOr(out) : "<blocked>";
}

struct Hostile {
  const char* what;
  std::string path;
};

// Makes the hostile files in a tmpfs of their own.
std::vector<Hostile> MakeHostileFiles() {
  EXPECT_TRUE(sb::MountTmpfs(kHostileDir));
  const std::string fifo = kHostileDir + "/fifo.cfg";
  const std::string zero = kHostileDir + "/zero.cfg";
  const std::string dir = kHostileDir + "/dir.cfg";
  const std::string huge = kHostileDir + "/huge.cfg";
  EXPECT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  EXPECT_TRUE(sb::MakeDirs(dir));
  EXPECT_TRUE(sb::WriteFile(huge, ""));
  EXPECT_EQ(truncate(huge.c_str(), static_cast<off_t>(cfs::kMaxFileSize) + 1), 0);
  return {
      {"FIFO", fifo}, {"link to /dev/zero", zero}, {"directory", dir}, {"beyond the cap", huge}};
}

// What lies in the directory, with each entry's type and size.
std::string Listing() {
  std::string listing;
  for (const std::string& name : cfstest::ListDir(kHostileDir)) {
    struct stat st;
    EXPECT_EQ(lstat((kHostileDir + "/" + name).c_str(), &st), 0);
    listing += name + ":" + std::to_string(st.st_mode) + ":" + std::to_string(st.st_size) + " ";
  }
  return listing;
}

}  // namespace

TEST(HostileFiles, LoadsAnswerAtOnceAsCannotOpen) {
  const std::vector<Hostile> files = MakeHostileFiles();
  const std::string before = Listing();
  for (const Hostile& h : files) {
    SCOPED_TRACE(h.what);
    const char* path = h.path.c_str();
    EXPECT_EQ(InChild([&] { return LoadOutcome(path, false); }),
              "17 | 1418 [LoadIniFile]ERR:No Cfg File " + h.path);
    EXPECT_EQ(InChild([&] { return LoadOutcome(path, true); }),
              "17 | 1189 [LoadIniFileRO]ERR:No Cfg File " + h.path);
    EXPECT_EQ(InChild([&] {
                return std::to_string(CConfig::GetFileType(path)) + " " +
                       std::to_string(CConfig::GetFileTypeRO(path));
              }),
              "0 0");
    // A backup where there are no hard links (FAT) reads the file to copy it.
    EXPECT_EQ(InChild([&] {
                cfstest::FailFileCall fail("link", EPERM);
                return std::to_string(CConfig::BackupFile(path));
              }),
              "0");
  }
  EXPECT_EQ(Listing(), before);  // nothing truncated, replaced or created
}

TEST(HostileFiles, MergeInputsAnswerAtOnceAsCannotOpen) {
  const std::vector<Hostile> files = MakeHostileFiles();
  const std::string target = kHostileDir + "/Orvik.cfg";
  const std::string good = kHostileDir + "/good.cfg";
  ASSERT_TRUE(sb::WriteFile(target, Framed("[net]\nip=1\n")));
  ASSERT_TRUE(sb::WriteFile(good, Framed("[net]\nip=2\n")));
  const std::string before = Listing();
  for (const Hostile& h : files) {
    SCOPED_TRACE(h.what);
    const struct {
      const char* merge;
      bool restore;
      std::string source, flags;
    } kCases[] = {
        {"update file", false, h.path, good},
        {"update flags", false, good, h.path},
        {"defaults file", true, h.path, good},
        {"restore flags", true, good, h.path},
    };
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.merge);
      EXPECT_EQ(InChild([&] {
                  CConfig cfg;
                  if (cfg.LoadFile(target.c_str()) != 0) return std::string("target not loaded");
                  int result = c.restore ? cfg.ResumeDefCfg(c.source.c_str(), c.flags.c_str())
                                         : cfg.UpdateCfg(c.source.c_str(), c.flags.c_str());
                  return std::to_string(result);
                }),
                "17");
    }
  }
  EXPECT_EQ(Listing(), before);
}

TEST(HostileFiles, TheCapIsTheLargestFileRead) {
  ASSERT_TRUE(sb::MountTmpfs(kHostileDir));
  const std::string head = "[system]\ndvr=plexa9000\n";
  const std::string tail = "[end]\ndvr=plexa9000\n";
  const std::string line = "#" + std::string(254, 'c') + "\n";
  std::string text = head;
  while (text.size() + line.size() + tail.size() <= cfs::kMaxFileSize) text += line;
  text += std::string(cfs::kMaxFileSize - text.size() - tail.size() - 1, '#') + "\n" + tail;
  ASSERT_EQ(text.size(), cfs::kMaxFileSize);
  const std::string path = kHostileDir + "/big.cfg";
  ASSERT_TRUE(sb::WriteFile(path, text));
  CConfig cfg;
  EXPECT_EQ(cfg.LoadFile(path.c_str()), 0);
  ASSERT_TRUE(sb::WriteFile(path, "#" + text));
  EXPECT_EQ(cfg.LoadFile(path.c_str()), 17);
}
