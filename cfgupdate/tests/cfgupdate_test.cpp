// cfgupdate as built, run in the sandbox on the device's fixed paths.
//
// Expected files are written by hand in the store's writer form: "\n[name]\n"
// per section, "key=value\n" per key.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "plexa/sandbox.h"

namespace {

namespace sb = plexa::sandbox;

const char kCfg[] = "/usr/local/etc/Orvik.cfg";
const char kBak[] = "/usr/local/etc/Orvik.cfg-bak";
const char kUpdate[] = "/usr/local/etc/update.cfg";
const char kFlag[] = "/usr/local/etc/update.flag";

// The program's own lines, through libKEL ("<module> <level>: <text>").
const std::string kStartLog =
    "[update] 1: [UPDATE] VERSION: 1.0.0.3123 Build 20100812\n"
    "[update] 1: ----updating thread is running\n";
const std::string kMergeLog =
    "[update] 1: [Update]......reset_update_progress (update_end)........\n";
const std::string kQuietRunLog = kStartLog + kMergeLog;

// As a person would write it: comments and blank lines, which a save drops.
const char kOrvik[] =
    "; camera settings\n"
    "[system]\n"
    "dvr=plexa9000\n"
    "model=VUK-R210\n"
    "\n"
    "[network]\n"
    "ip=192.168.1.88\n"
    "http_port=80\n"
    "\n"
    "[video]\n"
    "main_fps=25\n"
    "\n"
    "[end]\n"
    "dvr=plexa9000\n";

// kOrvik as the writer puts it back.
const char kOrvikSaved[] =
    "\n[system]\n"
    "dvr=plexa9000\n"
    "model=VUK-R210\n"
    "\n[network]\n"
    "ip=192.168.1.88\n"
    "http_port=80\n"
    "\n[video]\n"
    "main_fps=25\n"
    "\n[end]\n"
    "dvr=plexa9000\n";

class CfgupdateTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sb::MakeDirs("/usr/local/etc"));
    for (const char* path : {kCfg, kBak, kUpdate, kFlag}) remove(path);
  }

  static sb::RunResult Run(const std::vector<std::string>& args = {}) {
    return sb::RunProgram(CFGUPDATE_PATH, args);
  }

  static void ExpectUpdateFilesGone() {
    EXPECT_FALSE(sb::Exists(kUpdate));
    EXPECT_FALSE(sb::Exists(kFlag));
  }
};

TEST_F(CfgupdateTest, WithoutUpdateFileRewritesTheConfiguration) {
  ASSERT_TRUE(sb::WriteFile(kCfg, kOrvik));

  sb::RunResult r = Run();

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kQuietRunLog);
  EXPECT_EQ(sb::ReadFileOr(kCfg), kOrvikSaved);
  EXPECT_EQ(sb::ReadFileOr(kBak), kOrvik);
  ExpectUpdateFilesGone();
}

// No flag file: every key is taken, the signature sections' keys included;
// a new key goes to the end of its section, a new section before the last.
TEST_F(CfgupdateTest, WithoutFlagFileMergesEveryKey) {
  ASSERT_TRUE(sb::WriteFile(kCfg, kOrvik));
  ASSERT_TRUE(sb::WriteFile(kUpdate,
                            "[system]\n"
                            "dvr=plexa9000\n"
                            "model=VUK-R210W\n"
                            "[network]\n"
                            "http_port=8080\n"
                            "rtsp_port=554\n"
                            "[audio]\n"
                            "enable=1\n"
                            "[end]\n"
                            "dvr=plexa9000\n"));
  const char kMerged[] =
      "\n[system]\n"
      "dvr=plexa9000\n"
      "model=VUK-R210W\n"
      "\n[network]\n"
      "ip=192.168.1.88\n"
      "http_port=8080\n"
      "rtsp_port=554\n"
      "\n[video]\n"
      "main_fps=25\n"
      "\n[audio]\n"
      "enable=1\n"
      "\n[end]\n"
      "dvr=plexa9000\n";

  sb::RunResult r = Run();

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kQuietRunLog);
  EXPECT_EQ(sb::ReadFileOr(kCfg), kMerged);
  // The final save backs up the file the merge had just written.
  EXPECT_EQ(sb::ReadFileOr(kBak), kMerged);
  // The flag file the merge created empty while looking for it is gone too.
  ExpectUpdateFilesGone();
}

TEST_F(CfgupdateTest, FlagFileAppliesOnlyKeysMarkedExactlyOne) {
  ASSERT_TRUE(sb::WriteFile(kCfg, kOrvik));
  ASSERT_TRUE(sb::WriteFile(kUpdate,
                            "[system]\n"
                            "dvr=plexa9000\n"
                            "model=VUK-R210W\n"
                            "[network]\n"
                            "ip=10.1.1.5\n"
                            "http_port=8080\n"
                            "rtsp_port=554\n"
                            "[video]\n"
                            "main_fps=30\n"
                            "main_bitrate=4096\n"
                            "sub_fps=15\n"
                            "main_codec=h265\n"
                            "[end]\n"
                            "dvr=plexa9000\n"));
  // model has no flag; "1 " carries a trailing blank.
  ASSERT_TRUE(sb::WriteFile(kFlag,
                            "[system]\n"
                            "dvr=plexa9000\n"
                            "[network]\n"
                            "ip=0\n"
                            "http_port=1\n"
                            "rtsp_port=01\n"
                            "[video]\n"
                            "main_fps=10\n"
                            "main_bitrate=1 \n"
                            "sub_fps=true\n"
                            "main_codec=1\n"
                            "[end]\n"
                            "dvr=plexa9000\n"));
  const char kMerged[] =
      "\n[system]\n"
      "dvr=plexa9000\n"
      "model=VUK-R210\n"
      "\n[network]\n"
      "ip=192.168.1.88\n"
      "http_port=8080\n"
      "\n[video]\n"
      "main_fps=25\n"
      "main_codec=h265\n"
      "\n[end]\n"
      "dvr=plexa9000\n";

  sb::RunResult r = Run();

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kQuietRunLog);
  EXPECT_EQ(sb::ReadFileOr(kCfg), kMerged);
  EXPECT_EQ(sb::ReadFileOr(kBak), kMerged);
  ExpectUpdateFilesGone();
}

// Updates that cannot be applied are consumed all the same; the main file
// is written back unchanged (its previous text kept as the backup).
TEST_F(CfgupdateTest, UnusableUpdateIsDeletedWithoutChange) {
  struct {
    const char* name;
    const char* update;
    const char* flag;  // null: no flag file
    std::string library_log;
  } const cases[] = {
      {"malformed update", "[system]\ndvr=plexa9000\nbroken line\n[end]\ndvr=plexa9000\n", nullptr,
       "CFS 2: [CConfig line 2150] Invalid File Format, No \"=\" operator Follow KeyName, "
       "Error Line = 3\n"
       "CFS 2: [CConfig line 511] [UpdateCfg]ERR:Load Update Config File "
       "/usr/local/etc/update.cfg failed\n"},
      {"update without sections", "; nothing yet\n", nullptr, ""},
      {"flag file without tail", "[system]\ndvr=plexa9000\nmodel=X\n[end]\ndvr=plexa9000\n",
       "[system]\ndvr=plexa9000\nmodel=1\n",
       "CFS 2: [CConfig line 1517] Invalid File Format, [end] Section Error, "
       "At or Before Line = 3\n"
       "CFS 2: [CConfig line 535] [UpdateCfg]ERR:Load Flag Config File "
       "/usr/local/etc/update.flag failed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* path : {kCfg, kBak, kUpdate, kFlag}) remove(path);
    ASSERT_TRUE(sb::WriteFile(kCfg, kOrvik));
    ASSERT_TRUE(sb::WriteFile(kUpdate, c.update));
    if (c.flag != nullptr) {
      ASSERT_TRUE(sb::WriteFile(kFlag, c.flag));
    }

    sb::RunResult r = Run();

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, kQuietRunLog + c.library_log);
    EXPECT_EQ(sb::ReadFileOr(kCfg), kOrvikSaved);
    EXPECT_EQ(sb::ReadFileOr(kBak), kOrvik);
    ExpectUpdateFilesGone();
  }
}

// A main file that does not load leaves the instance without a file: nothing
// is merged or written, and the update is still consumed.
TEST_F(CfgupdateTest, InvalidConfigurationIsLeftAloneAndUpdateDeleted) {
  const char kSingleSection[] = "[system]\ndvr=plexa9000\nmodel=VUK-R210\n";
  ASSERT_TRUE(sb::WriteFile(kCfg, kSingleSection));
  ASSERT_TRUE(sb::WriteFile(kUpdate, "[system]\ndvr=plexa9000\nmodel=X\n[end]\ndvr=plexa9000\n"));
  ASSERT_TRUE(sb::WriteFile(kFlag, "[system]\ndvr=plexa9000\nmodel=1\n[end]\ndvr=plexa9000\n"));

  sb::RunResult r = Run();

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kStartLog +
                       "CFS 2: [CConfig line 1517] Invalid File Format, [end] Section Error, "
                       "At or Before Line = 3\n" +
                       kMergeLog +
                       "CFS 2: [CConfig line 1772] Invalid Parameter, pszFileName = NULL\n");
  EXPECT_EQ(sb::ReadFileOr(kCfg), kSingleSection);
  EXPECT_FALSE(sb::Exists(kBak));
  ExpectUpdateFilesGone();
}

// A missing main file is created and starts from the store's skeleton; the
// update's sections land before the skeleton's tail.
TEST_F(CfgupdateTest, MissingConfigurationIsCreatedFromTheUpdate) {
  ASSERT_TRUE(sb::WriteFile(kUpdate,
                            "[system]\n"
                            "dvr=plexa9000\n"
                            "model=VUK-R210\n"
                            "[network]\n"
                            "http_port=8080\n"
                            "[end]\n"
                            "dvr=plexa9000\n"));
  const char kCreated[] =
      "\n[oxlen]\n"
      "device=oxlentech\n"
      "\n[system]\n"
      "dvr=plexa9000\n"
      "model=VUK-R210\n"
      "\n[network]\n"
      "http_port=8080\n"
      "\n[end]\n"
      "dvr=plexa9000\n"
      "\n[tail]\n"
      "device=oxlentech\n";

  sb::RunResult r = Run();

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kQuietRunLog);
  EXPECT_EQ(sb::ReadFileOr(kCfg), kCreated);
  EXPECT_EQ(sb::ReadFileOr(kBak), kCreated);
  ExpectUpdateFilesGone();
}

TEST_F(CfgupdateTest, ArgumentsAreIgnored) {
  ASSERT_TRUE(sb::WriteFile(kCfg, kOrvik));
  ASSERT_TRUE(sb::WriteFile(kUpdate,
                            "[system]\ndvr=plexa9000\n[video]\nmain_fps=30\n"
                            "[end]\ndvr=plexa9000\n"));

  sb::RunResult r = Run({"--help", "/tmp/other.cfg"});

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kQuietRunLog);
  EXPECT_NE(sb::ReadFileOr(kCfg).find("main_fps=30\n"), std::string::npos);
  ExpectUpdateFilesGone();
}

// Nothing can be written or deleted: the run still ends with 0 and leaves
// every file as it was.
TEST_F(CfgupdateTest, ReadOnlyDirectoryStillExitsZero) {
  ASSERT_TRUE(sb::MountTmpfs("/usr/local/etc"));
  ASSERT_TRUE(sb::WriteFile(kCfg, kOrvik));
  const char kPending[] = "[system]\ndvr=plexa9000\nmodel=X\n[end]\ndvr=plexa9000\n";
  ASSERT_TRUE(sb::WriteFile(kUpdate, kPending));
  ASSERT_TRUE(sb::MakeReadOnly("/usr/local/etc"));

  sb::RunResult r = Run();

  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.rfind(kStartLog, 0), 0u) << r.err;
  EXPECT_EQ(sb::ReadFileOr(kCfg), kOrvik);
  EXPECT_EQ(sb::ReadFileOr(kUpdate), kPending);
  EXPECT_FALSE(sb::Exists(kBak));
  EXPECT_FALSE(sb::Exists(kFlag));
}

}  // namespace
