// What the store leaves beside a file: after a save, the file and its
// "-bak" only, whatever failed; the temporaries that killed savers left are
// swept by the next save.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cfs_test_util.h"
#include "plexa/sandbox.h"

namespace sb = plexa::sandbox;
using cfstest::Framed;
using cfstest::kDeviceDir;
using cfstest::kDeviceFile;
using cfstest::ListDir;

namespace {

const std::vector<std::string> kFileAndBackup = {"Orvik.cfg", "Orvik.cfg-bak"};

class Leftovers : public cfstest::DeviceDocumentTest {
 protected:
  Leftovers() : DeviceDocumentTest(Framed("[net]\nip=1\n")) {}
};

// This boot's tag in the names of temporaries: the first 8 hex digits of
// the kernel's boot id.
std::string BootTag() {
  std::string id;
  EXPECT_TRUE(sb::ReadFile("/proc/sys/kernel/random/boot_id", &id));
  return id.substr(0, 8);
}

// The id of a process that has ended.
pid_t EndedProcess() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return pid;
}

}  // namespace

TEST_F(Leftovers, BackupOntoTheSameFileLeavesNoTemporary) {
  // The second backup finds the "-bak" already a link to the file, as a
  // power cut between backup and write leaves it too.
  EXPECT_EQ(CConfig::BackupFile(kDeviceFile.c_str()), 0);
  EXPECT_EQ(CConfig::BackupFile(kDeviceFile.c_str()), 0);
  EXPECT_EQ(ListDir(kDeviceDir), kFileAndBackup);
}

TEST(LeftoversOnAFullDisk, RepeatedFailedSavesLeaveNothing) {
  // The file fits on the tiny file system once, its new text beside it
  // does not: every save fails, after a backup that finds the "-bak" is
  // already the file.
  ASSERT_TRUE(sb::MountTmpfs(kDeviceDir, 16 * 1024));
  std::string middle;
  for (int i = 0; i < 40; ++i)
    middle += "[s" + std::to_string(i) + "]\nk=" + std::string(200, 'a') + "\n";
  ASSERT_TRUE(sb::WriteFile(kDeviceFile, Framed(middle)));
  CConfig cfg;
  ASSERT_EQ(cfg.LoadFile(kDeviceFile.c_str()), 0);
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(cfg.SetValue(("s" + std::to_string(i)).c_str(), "k2", std::string(250, 'b').c_str()),
              0);
  }
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(cfg.SaveFile(), 22);
    EXPECT_EQ(ListDir(kDeviceDir), kFileAndBackup);
  }
  EXPECT_EQ(sb::ReadFileOr(kDeviceFile), Framed(middle));
}

// Whichever call of a save fails (the codes are the saving tests'), the
// backup's temporary and the file's go with the failure.
TEST_F(Leftovers, EveryFailureRemovesWhatItMade) {
  ASSERT_EQ(cfg.SetValue("net", "ip", "2"), 0);
  for (const char* call : {"open", "write", "fsync", "close", "rename", "link"}) {
    SCOPED_TRACE(call);
    cfstest::FailFileCall fail(call, EIO);
    cfg.SaveFile();
    for (const std::string& name : ListDir(kDeviceDir)) {
      EXPECT_TRUE(name == "Orvik.cfg" || name == "Orvik.cfg-bak") << name;
    }
  }
}

// A save sweeps the temporaries of its own file and of its "-bak" that no
// living process owns: those of ended processes and of earlier boots.
TEST_F(Leftovers, SaveSweepsTemporariesNoLivingProcessOwns) {
  const std::string boot = BootTag();
  char earlier[9];
  snprintf(earlier, sizeof earlier, "%08lx", std::stoul(boot, nullptr, 16) ^ 1UL);
  const std::string ended = std::to_string(EndedProcess());
  const std::string self = std::to_string(getpid());
  const struct {
    std::string name;
    bool swept;
  } kCases[] = {
      {"Orvik.cfg.tmp-" + boot + "-" + ended + "-1", true},
      {"Orvik.cfg-bak.tmp-" + boot + "-" + ended + "-2", true},
      {"Orvik.cfg.tmp-" + std::string(earlier) + "-1-3", true},  // pid 1 lives now
      {"Orvik.cfg.tmp-" + std::string(earlier) + "-" + self + "-4", true},
      {"Orvik.cfg.tmp-00000000-" + ended + "-5", true},  // no boot id: by its process
      {"Orvik.cfg.tmp-00000000-1-6", false},
      {"Orvik.cfg.tmp-" + boot + "-1-7", false},              // a living process's
      {"Orvik.cfg.tmp-" + boot + "-" + self + "-8", false},   // another thread's
      {"Other.cfg.tmp-" + boot + "-" + ended + "-9", false},  // another file's
      {"Orvik.cfg.tmp-" + boot + "-" + ended, false},         // not a temporary's name
      {"Orvik.cfg.tmp-" + boot + "-" + ended + "-1x", false},
      {"Orvik.cfg.tmp-" + boot.substr(0, 7) + "g-" + ended + "-1", false},
      {"Orvik.cfg.tmp-" + boot + "-0-1", false},
      {"Orvik.cfg.tmp-" + boot + "--" + ended + "-1", false},
  };
  std::vector<std::string> expected = kFileAndBackup;
  for (const auto& c : kCases) {
    ASSERT_TRUE(sb::WriteFile(kDeviceDir + "/" + c.name, "left over"));
    if (!c.swept) expected.push_back(c.name);
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(cfg.SaveFile(), 0);
  EXPECT_EQ(ListDir(kDeviceDir), expected);
}

// The temporaries of a file reached through a symbolic link lie beside the
// file itself; the "-bak" and its temporaries beside the link.
TEST_F(Leftovers, SweepFollowsWhereTheTemporariesAre) {
  ASSERT_TRUE(sb::MountTmpfs("/custom/store"));
  ASSERT_TRUE(sb::WriteFile("/custom/store/Orvik.cfg", Framed("[net]\nip=1\n")));
  ASSERT_EQ(unlink(kDeviceFile.c_str()), 0);
  ASSERT_EQ(symlink("/custom/store/Orvik.cfg", kDeviceFile.c_str()), 0);
  const std::string dead = BootTag() + "-" + std::to_string(EndedProcess()) + "-1";
  ASSERT_TRUE(sb::WriteFile("/custom/store/Orvik.cfg.tmp-" + dead, ""));
  ASSERT_TRUE(sb::WriteFile(kDeviceDir + "/Orvik.cfg-bak.tmp-" + dead, ""));
  ASSERT_EQ(cfg.LoadFile(kDeviceFile.c_str()), 0);
  EXPECT_EQ(cfg.SaveFile(), 0);
  EXPECT_EQ(ListDir("/custom/store"), std::vector<std::string>{"Orvik.cfg"});
  EXPECT_EQ(ListDir(kDeviceDir), kFileAndBackup);
}

// A directory whose listing takes many readings: leftovers made before and
// after a crowd of long-named neighbours are swept wherever they come.
TEST_F(Leftovers, SweepReadsACrowdedDirectoryToItsEnd) {
  const std::string dead = BootTag() + "-" + std::to_string(EndedProcess());
  std::vector<std::string> expected = kFileAndBackup;
  ASSERT_TRUE(sb::WriteFile(kDeviceDir + "/Orvik.cfg.tmp-" + dead + "-1", ""));
  for (int i = 0; i < 300; ++i) {
    const std::string name = "neighbour-" + std::to_string(i) + "-" + std::string(200, 'n');
    ASSERT_TRUE(sb::WriteFile(kDeviceDir + "/" + name, ""));
    expected.push_back(name);
  }
  ASSERT_TRUE(sb::WriteFile(kDeviceDir + "/Orvik.cfg.tmp-" + dead + "-2", ""));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(cfg.SaveFile(), 0);
  EXPECT_EQ(ListDir(kDeviceDir), expected);
}
