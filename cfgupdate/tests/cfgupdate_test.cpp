// cfgupdate as built, run in the sandbox on the device's fixed paths.
//
// Expected files are written by hand in the store's writer form (see
// cfs_texts.h).
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "cfs_texts.h"
#include "plexa/dir_lock.h"
#include "plexa/sandbox.h"
#include "plexa/version.h"

namespace {

namespace sb = plexa::sandbox;
using cfstest::Framed;
using cfstest::Written;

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
const std::string kOrvikSaved = Written(
    "model=VUK-R210\n"
    "\n[network]\n"
    "ip=192.168.1.88\n"
    "http_port=80\n"
    "\n[video]\n"
    "main_fps=25\n");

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

  // Runs cfgupdate, which ends with status 0 and the log given, leaving
  // the main file and its backup holding the texts given and the update
  // files gone.
  static sb::RunResult RunExpecting(const std::string& file, const std::string& backup,
                                    const std::string& log = kQuietRunLog) {
    sb::RunResult r = Run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, log);
    EXPECT_EQ(sb::ReadFileOr(kCfg), file);
    EXPECT_EQ(sb::ReadFileOr(kBak), backup);
    ExpectUpdateFilesGone();
    return r;
  }
};

TEST_F(CfgupdateTest, WithoutUpdateFileRewritesTheConfiguration) {
  ASSERT_TRUE(sb::WriteFile(kCfg, kOrvik));

  EXPECT_EQ(RunExpecting(kOrvikSaved, kOrvik).out, "");
}

// A run that changes nothing writes nothing: with no update pending (every
// boot), or with an update the file holds already (the next boot's run
// after one cut short between its save and the removal of update.cfg),
// the file and its "-bak" stay the same files, and the "-bak" keeps the
// way back from the last real change.
TEST_F(CfgupdateTest, ARunThatChangesNothingKeepsTheBackup) {
  const std::string kOlder = Written("model=VUK-R200\n");
  const struct {
    const char* what;
    const char* update;  // null: none pending
  } kCases[] = {
      {"no update pending", nullptr},
      {"an update the file holds already", "[network]\nhttp_port=80\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    for (const char* path : {kCfg, kBak, kUpdate, kFlag}) remove(path);
    ASSERT_TRUE(sb::WriteFile(kCfg, kOrvikSaved));
    ASSERT_TRUE(sb::WriteFile(kBak, kOlder));
    if (c.update != nullptr) {
      ASSERT_TRUE(sb::WriteFile(kUpdate, Framed(c.update)));
    }
    struct stat file;
    struct stat backup;
    ASSERT_EQ(stat(kCfg, &file), 0);
    ASSERT_EQ(stat(kBak, &backup), 0);

    RunExpecting(kOrvikSaved, kOlder);
    struct stat after;
    ASSERT_EQ(stat(kCfg, &after), 0);
    EXPECT_EQ(after.st_ino, file.st_ino);
    ASSERT_EQ(stat(kBak, &after), 0);
    EXPECT_EQ(after.st_ino, backup.st_ino);
  }
}

// No flag file: every key is taken, the signature sections' keys included;
// a new key goes to the end of its section, a new section before the last.
TEST_F(CfgupdateTest, WithoutFlagFileMergesEveryKey) {
  ASSERT_TRUE(sb::WriteFile(kCfg, kOrvik));
  ASSERT_TRUE(sb::WriteFile(kUpdate, Framed("model=VUK-R210W\n"
                                            "[network]\n"
                                            "http_port=8080\n"
                                            "rtsp_port=554\n"
                                            "[audio]\n"
                                            "enable=1\n")));
  const std::string kMerged = Written(
      "model=VUK-R210W\n"
      "\n[network]\n"
      "ip=192.168.1.88\n"
      "http_port=8080\n"
      "rtsp_port=554\n"
      "\n[video]\n"
      "main_fps=25\n"
      "\n[audio]\n"
      "enable=1\n");

  // The merge saved the result and kept the file from before it as the
  // backup, which no second save replaces. The flag file the merge created
  // empty while looking for it is gone too.
  RunExpecting(kMerged, kOrvik);
}

TEST_F(CfgupdateTest, FlagFileAppliesOnlyKeysMarkedExactlyOne) {
  ASSERT_TRUE(sb::WriteFile(kCfg, kOrvik));
  ASSERT_TRUE(sb::WriteFile(kUpdate, Framed("model=VUK-R210W\n"
                                            "[network]\n"
                                            "ip=10.1.1.5\n"
                                            "http_port=8080\n"
                                            "rtsp_port=554\n"
                                            "[video]\n"
                                            "main_fps=30\n"
                                            "main_bitrate=4096\n"
                                            "sub_fps=15\n"
                                            "main_codec=h265\n")));
  // model has no flag; "1 " carries a trailing blank.
  ASSERT_TRUE(sb::WriteFile(kFlag, Framed("[network]\n"
                                          "ip=0\n"
                                          "http_port=1\n"
                                          "rtsp_port=01\n"
                                          "[video]\n"
                                          "main_fps=10\n"
                                          "main_bitrate=1 \n"
                                          "sub_fps=true\n"
                                          "main_codec=1\n")));
  const std::string kMerged = Written(
      "model=VUK-R210\n"
      "\n[network]\n"
      "ip=192.168.1.88\n"
      "http_port=8080\n"
      "\n[video]\n"
      "main_fps=25\n"
      "main_codec=h265\n");

  RunExpecting(kMerged, kOrvik);
}

// Updates that cannot be applied are consumed all the same; the main file
// is written back unchanged (its previous text kept as the backup).
TEST_F(CfgupdateTest, UnusableUpdateIsDeletedWithoutChange) {
  struct {
    const char* name;
    std::string update;
    const char* flag;  // null: no flag file
    std::string library_log;
  } const cases[] = {
      {"malformed update", Framed("broken line\n"), nullptr,
       "CFS 2: [CConfig line 2150] Invalid File Format, No \"=\" operator Follow KeyName, "
       "Error Line = 3\n"
       "CFS 2: [CConfig line 511] [UpdateCfg]ERR:Load Update Config File "
       "/usr/local/etc/update.cfg failed\n"},
      {"update without sections", "; nothing yet\n", nullptr, ""},
      {"flag file without tail", Framed("model=X\n"), "[system]\ndvr=plexa9000\nmodel=1\n",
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

    RunExpecting(kOrvikSaved, kOrvik, kQuietRunLog + c.library_log);
  }
}

// A main file that does not load leaves the instance without a file: nothing
// is merged or written, and the update is still consumed.
TEST_F(CfgupdateTest, InvalidConfigurationIsLeftAloneAndUpdateDeleted) {
  const char kSingleSection[] = "[system]\ndvr=plexa9000\nmodel=VUK-R210\n";
  ASSERT_TRUE(sb::WriteFile(kCfg, kSingleSection));
  ASSERT_TRUE(sb::WriteFile(kUpdate, Framed("model=X\n")));
  ASSERT_TRUE(sb::WriteFile(kFlag, Framed("model=1\n")));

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
// update's sections land before the skeleton's tail. A good "-bak" from
// before is the way back to the lost configuration: it stays as it was.
TEST_F(CfgupdateTest, MissingConfigurationIsCreatedFromTheUpdate) {
  // The update's sections inside the skeleton's.
  const std::string kCreated = "\n[oxlen]\ndevice=oxlentech\n" +
                               Written(
                                   "model=VUK-R210\n"
                                   "\n[network]\n"
                                   "http_port=8080\n") +
                               "\n[tail]\ndevice=oxlentech\n";
  struct {
    const char* what;
    const char* backup_before;  // null: none
    std::string backup_after;   // "" also for none
  } const cases[] = {
      {"no backup", nullptr, ""},
      {"a good backup", kOrvikSaved.c_str(), kOrvikSaved},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* path : {kCfg, kBak}) remove(path);
    ASSERT_TRUE(sb::WriteFile(kUpdate, Framed("model=VUK-R210\n"
                                              "[network]\n"
                                              "http_port=8080\n")));
    if (c.backup_before != nullptr) {
      ASSERT_TRUE(sb::WriteFile(kBak, c.backup_before));
    }

    sb::RunResult r = Run();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, kQuietRunLog);
    EXPECT_EQ(sb::ReadFileOr(kCfg), kCreated);
    EXPECT_EQ(sb::ReadFileOr(kBak, ""), c.backup_after);
    ExpectUpdateFilesGone();
  }
}

// As a board's boot script runs it: a read-only root where
// /usr/local/etc/Orvik.cfg is a link into a writable partition, a pending
// update, "cfgupdate start". The update reaches the file the link names,
// also on the first boot, when that file is not there yet; the link stays
// a link, and a file that was there keeps its owner and mode.
TEST_F(CfgupdateTest, BootScriptOnALinkIntoAnotherPartition) {
  const char kFlash[] = "/custom/flash";
  const std::string kTarget = std::string(kFlash) + "/Orvik.cfg";
  const std::string kPending = Framed("model=VUK-R210\n[network]\nhttp_port=8080\n");
  struct {
    const char* what;
    const char* before;  // null: not there yet
    std::string after;
    std::string backup;
  } const cases[] = {
      {"first boot", nullptr,
       "\n[oxlen]\ndevice=oxlentech\n" + Written("model=VUK-R210\n\n[network]\nhttp_port=8080\n") +
           "\n[tail]\ndevice=oxlentech\n",
       ""},
      {"a daemon's file", kOrvik,
       Written("model=VUK-R210\n\n[network]\nip=192.168.1.88\nhttp_port=8080\n"
               "\n[video]\nmain_fps=25\n"),
       kOrvik},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sb::MountTmpfs(kFlash));
    ASSERT_EQ(symlink(kTarget.c_str(), kCfg), 0);
    if (c.before != nullptr) {
      ASSERT_TRUE(sb::WriteFile(kTarget, c.before));
      ASSERT_EQ(chown(kTarget.c_str(), 65534, 65534), 0);
      ASSERT_EQ(chmod(kTarget.c_str(), 0600), 0);
    }
    ASSERT_TRUE(sb::WriteFile(kUpdate, kPending));

    sb::RunResult r = Run({"start"});

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "cfgupdate: ignoring arguments: start\n" + kQuietRunLog);
    EXPECT_EQ(sb::ReadFileOr(kTarget), c.after);
    struct stat st;
    ASSERT_EQ(lstat(kCfg, &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(sb::ReadFileOr(kBak, ""), c.backup);
    if (c.before != nullptr) {
      ASSERT_EQ(stat(kTarget.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, 65534u);
      EXPECT_EQ(st.st_gid, 65534u);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    ExpectUpdateFilesGone();
    for (const char* path : {kCfg, kBak}) remove(path);
    ASSERT_TRUE(sb::Unmount(kFlash));
  }
}

// --help and --version (as the first argument) print and touch no file.
TEST_F(CfgupdateTest, HelpAndVersionTouchNothing) {
  const std::string kPending = Framed("[video]\nmain_fps=30\n");
  struct {
    std::vector<std::string> args;
    std::string out;  // its first line
  } const cases[] = {
      {{"--help"}, "usage: cfgupdate [--help | --version]\n"},
      {{"-h"}, "usage: cfgupdate [--help | --version]\n"},
      {{"--help", "/tmp/other.cfg"}, "usage: cfgupdate [--help | --version]\n"},
      {{"--version"}, std::string("cfgupdate ") + PLEXA_VERSION + " (1.0.0.3123 Build 20100812)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ASSERT_TRUE(sb::WriteFile(kCfg, kOrvik));
    ASSERT_TRUE(sb::WriteFile(kUpdate, kPending));
    sb::RunResult r = Run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(sb::ReadFileOr(kCfg), kOrvik);
    EXPECT_EQ(sb::ReadFileOr(kUpdate), kPending);
    EXPECT_FALSE(sb::Exists(kBak));
    EXPECT_FALSE(sb::Exists(kFlag));
  }
}

// Boot scripts call it as "cfgupdate start", or with a path: any other
// argument is named on stderr and passed over, and the update applied.
TEST_F(CfgupdateTest, OtherArgumentsAreIgnored) {
  const std::string kMerged = Written(
      "model=VUK-R210\n"
      "\n[network]\n"
      "ip=192.168.1.88\n"
      "http_port=80\n"
      "\n[video]\n"
      "main_fps=30\n");
  struct {
    std::vector<std::string> args;
    std::string named;
  } const cases[] = {
      {{"start"}, " start"},
      {{"/tmp/other.cfg"}, " /tmp/other.cfg"},
      {{"start", "--help"}, " start --help"},
      {{"--frob"}, " --frob"},
      {{""}, " "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    ASSERT_TRUE(sb::WriteFile(kCfg, kOrvik));
    remove(kBak);
    ASSERT_TRUE(sb::WriteFile(kUpdate, Framed("[video]\nmain_fps=30\n")));
    sb::RunResult r = Run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "cfgupdate: ignoring arguments:" + c.named + "\n" + kQuietRunLog);
    EXPECT_EQ(sb::ReadFileOr(kCfg), kMerged);
    EXPECT_EQ(sb::ReadFileOr(kBak), kOrvik);
    ExpectUpdateFilesGone();
  }
}

TEST_F(CfgupdateTest, UnwrittenStandardOutputFailsTheRun) {
  for (const char* arg : {"--help", "--version"}) {
    SCOPED_TRACE(arg);
    sb::RunResult r = sb::RunProgramWritingTo("/dev/full", CFGUPDATE_PATH, {arg});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err.rfind("cfgupdate: cannot write standard output", 0), 0u) << r.err;
  }
}

// The run waits while cfgtool (here: the test) changes a file in the
// directory, then applies the update.
TEST_F(CfgupdateTest, WaitsForTheLockOfTheDirectory) {
  ASSERT_TRUE(sb::WriteFile(kCfg, kOrvik));
  const std::string kPending = Framed("[video]\nmain_fps=30\n");
  ASSERT_TRUE(sb::WriteFile(kUpdate, kPending));
  auto holder = std::make_unique<plexa::DirLock>();
  ASSERT_EQ(holder->Acquire(kCfg, 0), plexa::DirLock::kHeld);

  int out = -1;
  pid_t pid = sb::StartProgram(CFGUPDATE_PATH, {}, &out);
  ASSERT_GT(pid, 0);
  close(out);
  // However long this takes, the run cannot have touched a file yet.
  struct timespec pause = {0, 300 * 1000 * 1000};
  nanosleep(&pause, nullptr);
  EXPECT_EQ(sb::ReadFileOr(kUpdate), kPending);
  EXPECT_EQ(sb::ReadFileOr(kCfg), kOrvik);
  holder.reset();

  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(sb::ReadFileOr(kCfg).find("main_fps=30\n"), std::string::npos);
  EXPECT_EQ(sb::ReadFileOr(kBak), kOrvik);
  ExpectUpdateFilesGone();
}

// A lock held for the whole wait (10 s): nothing is done, the update stays
// pending, and the log says why.
TEST_F(CfgupdateTest, GivesUpAfterTheWaitLeavingTheUpdatePending) {
  ASSERT_TRUE(sb::WriteFile(kCfg, kOrvik));
  const std::string kPending = Framed("[video]\nmain_fps=30\n");
  ASSERT_TRUE(sb::WriteFile(kUpdate, kPending));
  plexa::DirLock holder;
  ASSERT_EQ(holder.Acquire(kCfg, 0), plexa::DirLock::kHeld);

  sb::RunResult r = Run();

  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, kStartLog +
                       "[update] 1: another program kept /usr/local/etc locked for 10 s; the "
                       "update stays pending\n");
  EXPECT_EQ(sb::ReadFileOr(kCfg), kOrvik);
  EXPECT_EQ(sb::ReadFileOr(kUpdate), kPending);
  EXPECT_FALSE(sb::Exists(kBak));
  EXPECT_FALSE(sb::Exists(kFlag));
}

// Nothing can be written or deleted: the run still ends with 0 and leaves
// every file as it was.
TEST_F(CfgupdateTest, ReadOnlyDirectoryStillExitsZero) {
  ASSERT_TRUE(sb::MountTmpfs("/usr/local/etc"));
  ASSERT_TRUE(sb::WriteFile(kCfg, kOrvik));
  const std::string kPending = Framed("model=X\n");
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
