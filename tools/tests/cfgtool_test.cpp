// cfgtool as built, run in the sandbox.
//
// Expected files are written by hand in the store's writer form (see
// cfs_texts.h).
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "cfs_texts.h"
#include "plexa/sandbox.h"

namespace {

namespace sb = plexa::sandbox;
using cfstest::Framed;
using cfstest::Written;

const char kDir[] = "/tmp/cfg";
const char kFile[] = "/tmp/cfg/cam.cfg";
const char kBak[] = "/tmp/cfg/cam.cfg-bak";
const char kMissing[] = "/tmp/cfg/none.cfg";
const char kUpdate[] = "/tmp/cfg/update.cfg";
const char kFlag[] = "/tmp/cfg/update.flag";
const char kDefaults[] = "/tmp/cfg/defaults.cfg";
const char kDeviceRestoreFlags[] = "/usr/local/etc/Orvik.flag";

// Hand-written: a comment, blank lines, blanks around "=", a duplicate key.
const char kCam[] =
    "# lab camera\n"
    "[system]\n"
    "dvr=plexa9000\n"
    "model=VUK-R210\n"
    "\n"
    "[network]\n"
    "ip=192.168.1.88\n"
    "port = 554 \n"
    "title=\n"
    "http_port=80\n"
    "http_port=81\n"
    "\n"
    "[end]\n"
    "dvr=plexa9000\n";

// kCam as the store reads it, in the writer's form.
const std::string kCamSaved = Written(
    "model=VUK-R210\n"
    "\n[network]\n"
    "ip=192.168.1.88\n"
    "port= 554 \n"
    "title=\n"
    "http_port=80\n"
    "http_port=81\n");

// kCamSaved with the first line "from" replaced by the lines "to".
std::string CamSavedWith(const std::string& from, const std::string& to) {
  std::string text = kCamSaved;
  size_t at = text.find(from);
  if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) {
    ADD_FAILURE() << "no line " << from << " in kCamSaved";
    return text;
  }
  return text.replace(at, from.size(), to);
}

class CfgtoolTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sb::WriteFile(kFile, kCam)); }

  static sb::RunResult Cfgtool(const std::vector<std::string>& args) {
    return sb::RunProgram(CFGTOOL_PATH, args);
  }

  // The tool's own line comes last, after any of the store's.
  static std::string LastLine(const std::string& text) {
    size_t end = text.size();
    if (end > 0 && text[end - 1] == '\n') --end;
    size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    return text.substr(start, end - start);
  }

  static void ExpectUntouched() {
    EXPECT_EQ(sb::ReadFileOr(kFile), kCam);
    EXPECT_FALSE(sb::Exists(kBak));
  }
};

TEST_F(CfgtoolTest, ShowPrintsTheDocumentInTheWritersForm) {
  sb::RunResult r = Cfgtool({"show", kFile});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kCamSaved);
  EXPECT_EQ(r.err, "");
  ExpectUntouched();
}

TEST_F(CfgtoolTest, GetPrintsTheStoredValue) {
  struct {
    const char* section;
    const char* key;
    const char* out;
  } const cases[] = {
      {"system", "model", "VUK-R210\n"}, {"network", "port", " 554 \n"},    // nothing trimmed
      {"network", "title", "\n"},        {"network", "http_port", "80\n"},  // the first of two
      {"end", "dvr", "plexa9000\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    sb::RunResult r = Cfgtool({"get", kFile, c.section, c.key});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
  ExpectUntouched();
}

// A missing key is reported, neither invented nor added to the file.
TEST_F(CfgtoolTest, GetOfMissingKeyOrSectionSaysSo) {
  struct {
    const char* section;
    const char* key;
    const char* err;
  } const cases[] = {
      {"video", "fps", "cfgtool: /tmp/cfg/cam.cfg: no section [video]\n"},
      {"System", "model", "cfgtool: /tmp/cfg/cam.cfg: no section [System]\n"},
      {"network", "gateway", "cfgtool: /tmp/cfg/cam.cfg: no key gateway in section [network]\n"},
      {"network", "IP", "cfgtool: /tmp/cfg/cam.cfg: no key IP in section [network]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    sb::RunResult r = Cfgtool({"get", kFile, c.section, c.key});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  ExpectUntouched();
}

TEST_F(CfgtoolTest, CheckCountsAValidFile) {
  sb::RunResult r = Cfgtool({"check", kFile});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "/tmp/cfg/cam.cfg: valid (3 sections, 8 keys)\n");
  EXPECT_EQ(r.err, "");
  ExpectUntouched();
}

TEST_F(CfgtoolTest, InvalidFilesAreReportedWithTheStoreCode) {
  struct {
    const char* name;
    std::string text;
    const char* line;
  } const cases[] = {
      {"malformed line", Framed("broken\n"),
       "cfgtool: /tmp/cfg/cam.cfg: invalid file format (9005)"},
      {"no tail section", "[system]\ndvr=plexa9000\n",
       "cfgtool: /tmp/cfg/cam.cfg: invalid file format (9005)"},
      {"no section at all", "; empty\n", "cfgtool: /tmp/cfg/cam.cfg: file holds no section (9006)"},
      {"blank CR line first", "\r\n" + Framed(""),
       "cfgtool: /tmp/cfg/cam.cfg: file type not recognised (-1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sb::WriteFile(kFile, c.text));
    for (const char* command : {"check", "show"}) {
      sb::RunResult r = Cfgtool({command, kFile});
      EXPECT_EQ(r.status, 3) << command;
      EXPECT_EQ(r.out, "") << command;
      EXPECT_EQ(LastLine(r.err), c.line) << command;
    }
    EXPECT_EQ(sb::ReadFileOr(kFile), c.text);
  }
  // The store's own line, through libKEL, comes first and names the line.
  ASSERT_TRUE(sb::WriteFile(kFile, cases[0].text));
  EXPECT_EQ(Cfgtool({"check", kFile}).err,
            "CFS 2: [CConfig line 2150] Invalid File Format, No \"=\" operator Follow KeyName, "
            "Error Line = 3\n"
            "cfgtool: /tmp/cfg/cam.cfg: invalid file format (9005)\n");
}

// No command creates a file it is pointed at (the store would create it).
TEST_F(CfgtoolTest, MissingFileIsNotFoundAndNotCreated) {
  const std::vector<std::vector<std::string>> commands = {
      {"show", kMissing},
      {"check", kMissing},
      {"get", kMissing, "system", "dvr"},
      {"set", kMissing, "system", "model", "X"},
      {"update", kMissing, kFile},
      {"restore", kMissing, kFile, kFile},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    sb::RunResult r = Cfgtool(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "cfgtool: /tmp/cfg/none.cfg: no such file\n");
    EXPECT_FALSE(sb::Exists(kMissing));
  }
  sb::RunResult r = Cfgtool({"show", kDir});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cfgtool: /tmp/cfg: is a directory\n");
  ExpectUntouched();
}

TEST_F(CfgtoolTest, SetStoresTheValueAndKeepsTheBackup) {
  struct {
    const char* section;
    const char* key;
    const char* value;
    std::string file;
  } const cases[] = {
      {"network", "ip", "10.0.0.2", CamSavedWith("ip=192.168.1.88\n", "ip=10.0.0.2\n")},
      {"network", "http_port", "8080",  // the first of two
       CamSavedWith("http_port=80\n", "http_port=8080\n")},
      {"network", "title", "Gate 1 ; east", CamSavedWith("title=\n", "title=Gate 1 ; east\n")},
      {"system", "model", "", CamSavedWith("model=VUK-R210\n", "model=\n")},
      // A new key ends its section; a new section goes before the last one.
      {"system", "language", "en",
       CamSavedWith("model=VUK-R210\n", "model=VUK-R210\nlanguage=en\n")},
      {"audio", "enable", "1", CamSavedWith("\n[end]\n", "\n[audio]\nenable=1\n\n[end]\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    ASSERT_TRUE(sb::WriteFile(kFile, kCam));
    remove(kBak);
    sb::RunResult r = Cfgtool({"set", kFile, c.section, c.key, c.value});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(sb::ReadFileOr(kFile), c.file);
    EXPECT_EQ(sb::ReadFileOr(kBak), kCam);
  }
}

// As on the device, a file without sections is taken as the store's
// skeleton when it is changed.
TEST_F(CfgtoolTest, SetOnFileWithoutSectionsStartsFromTheSkeleton) {
  ASSERT_TRUE(sb::WriteFile(kFile, "; nothing yet\n"));

  sb::RunResult r = Cfgtool({"set", kFile, "system", "model", "VUK-R210"});

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(sb::ReadFileOr(kFile),
            "\n[oxlen]\ndevice=oxlentech\n"
            "\n[system]\nmodel=VUK-R210\n"
            "\n[tail]\ndevice=oxlentech\n");
  EXPECT_EQ(sb::ReadFileOr(kBak), "; nothing yet\n");
}

// Names and values the reader would refuse are refused before anything is
// written.
TEST_F(CfgtoolTest, SetRefusesWhatTheReaderWouldRefuse) {
  struct {
    const char* section;
    const char* key;
    const char* value;
    const char* err;
  } const cases[] = {
      {"network", "a=b", "1",
       "cfgtool: /tmp/cfg/cam.cfg: cannot set a=b in [network]: bad name, value or path (2)\n"},
      {"net]work", "ip", "1",
       "cfgtool: /tmp/cfg/cam.cfg: cannot set ip in [net]work]: bad name, value or path (2)\n"},
      {"network", "ip", "two\nlines",
       "cfgtool: /tmp/cfg/cam.cfg: cannot set ip in [network]: bad name, value or path (2)\n"},
      {"network", "", "1",
       "cfgtool: /tmp/cfg/cam.cfg: cannot set  in [network]: bad name, value or path (2)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    sb::RunResult r = Cfgtool({"set", kFile, c.section, c.key, c.value});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, c.err);
  }
  ExpectUntouched();
}

TEST_F(CfgtoolTest, SetInReadOnlyDirectoryIsAWriteError) {
  const char kRoFile[] = "/tmp/ro/cam.cfg";
  ASSERT_TRUE(sb::MountTmpfs("/tmp/ro"));
  ASSERT_TRUE(sb::WriteFile(kRoFile, kCam));
  ASSERT_TRUE(sb::MakeReadOnly("/tmp/ro"));

  sb::RunResult r = Cfgtool({"set", kRoFile, "network", "ip", "10.0.0.2"});

  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err,
            "CFS 2: [CConfig line 1790] Open File /tmp/ro/cam.cfg Failed\n"
            "cfgtool: /tmp/ro/cam.cfg: cannot save: file cannot be opened for writing (20)\n");
  EXPECT_EQ(sb::ReadFileOr(kRoFile), kCam);
  EXPECT_FALSE(sb::Exists("/tmp/ro/cam.cfg-bak"));
}

// The merge writes the file itself; the input files stay where they are.
TEST_F(CfgtoolTest, UpdateMergesAllOrFlaggedKeys) {
  const std::string kUpdateText = Framed("[network]\nip=10.0.0.2\nhttp_port=8080\n");
  const std::string kFlagText = Framed("[network]\nhttp_port=1\n");
  ASSERT_TRUE(sb::WriteFile(kUpdate, kUpdateText));
  ASSERT_TRUE(sb::WriteFile(kFlag, kFlagText));
  struct {
    std::vector<std::string> args;
    std::string file;
  } const cases[] = {
      {{"update", kFile, kUpdate},
       Written("model=VUK-R210\n"
               "\n[network]\nip=10.0.0.2\nport= 554 \ntitle=\nhttp_port=8080\nhttp_port=81\n")},
      {{"update", kFile, kUpdate, kFlag}, CamSavedWith("http_port=80\n", "http_port=8080\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size());
    ASSERT_TRUE(sb::WriteFile(kFile, kCam));
    remove(kBak);
    sb::RunResult r = Cfgtool(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(sb::ReadFileOr(kFile), c.file);
    EXPECT_EQ(sb::ReadFileOr(kBak), kCam);
    EXPECT_EQ(sb::ReadFileOr(kUpdate), kUpdateText);
    EXPECT_EQ(sb::ReadFileOr(kFlag), kFlagText);
  }
}

// A missing flag file would mean "every key" to the store: refused instead.
TEST_F(CfgtoolTest, UpdateRefusesMissingOrBadInputs) {
  ASSERT_TRUE(sb::WriteFile(kUpdate, "[system]\ndvr=plexa9000\nbroken\n"));
  const char kGoodUpdate[] = "/tmp/cfg/good.cfg";
  ASSERT_TRUE(sb::WriteFile(kGoodUpdate, Framed("")));
  struct {
    std::vector<std::string> args;
    int status;
    const char* line;
  } const cases[] = {
      {{"update", kFile, kMissing}, 1, "cfgtool: /tmp/cfg/none.cfg: no such file"},
      {{"update", kFile, kGoodUpdate, kMissing}, 1, "cfgtool: /tmp/cfg/none.cfg: no such file"},
      {{"update", kFile, kUpdate}, 3, "cfgtool: /tmp/cfg/update.cfg: invalid file format (9005)"},
      {{"update", kFile, kGoodUpdate, kUpdate},
       3,
       "cfgtool: /tmp/cfg/update.cfg: invalid file format (9005)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    sb::RunResult r = Cfgtool(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(LastLine(r.err), c.line);
    EXPECT_FALSE(sb::Exists(kMissing));
  }
  ExpectUntouched();
}

TEST_F(CfgtoolTest, RestoreKeepsFlaggedValues) {
  ASSERT_TRUE(sb::WriteFile(kDefaults,
                            Framed("model=VUK-R000\n[network]\nip=192.168.0.100\nhttp_port=80\n")));
  const std::string kKeepIp = Framed("[network]\nip=1\n");
  ASSERT_TRUE(sb::WriteFile(kFlag, kKeepIp));
  ASSERT_TRUE(sb::WriteFile(kDeviceRestoreFlags, kKeepIp));
  const std::string kRestored =
      Written("model=VUK-R000\n\n[network]\nip=192.168.1.88\nhttp_port=80\n");
  // Without FLAG the device's flag file is used.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"restore", kFile, kDefaults, kFlag}, {"restore", kFile, kDefaults}}) {
    SCOPED_TRACE(args.size());
    ASSERT_TRUE(sb::WriteFile(kFile, kCam));
    remove(kBak);
    sb::RunResult r = Cfgtool(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(sb::ReadFileOr(kFile), kRestored);
    EXPECT_EQ(sb::ReadFileOr(kBak), kCam);
  }

  remove(kDeviceRestoreFlags);
  sb::RunResult r = Cfgtool({"restore", kFile, kDefaults});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "cfgtool: /usr/local/etc/Orvik.flag: no such file\n");
  EXPECT_FALSE(sb::Exists(kDeviceRestoreFlags));
}

TEST_F(CfgtoolTest, UsageErrors) {
  struct {
    std::vector<std::string> args;
    const char* err;
  } const cases[] = {
      {{}, "cfgtool: no command (see cfgtool --help)\n"},
      {{"frob", kFile}, "cfgtool: unknown command 'frob' (see cfgtool --help)\n"},
      {{"show"}, "cfgtool: usage: cfgtool show FILE (see cfgtool --help)\n"},
      {{"get", kFile, "system"},
       "cfgtool: usage: cfgtool get FILE SECTION KEY (see cfgtool --help)\n"},
      {{"set", kFile, "system", "model"},
       "cfgtool: usage: cfgtool set FILE SECTION KEY VALUE (see cfgtool --help)\n"},
      {{"update", kFile},
       "cfgtool: usage: cfgtool update FILE UPDATE [FLAG] (see cfgtool --help)\n"},
      {{"restore", kFile, kFile, kFile, kFile},
       "cfgtool: usage: cfgtool restore FILE DEFAULTS [FLAG] (see cfgtool --help)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    sb::RunResult r = Cfgtool(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
  ExpectUntouched();

  sb::RunResult help = Cfgtool({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: cfgtool COMMAND ARGS...\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("Exit status: 0 done; 1 "), std::string::npos);
  EXPECT_EQ(help.err, "");
}

}  // namespace
