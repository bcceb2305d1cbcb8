// A save interrupted at any moment (the process killed, as by a power cut)
// leaves the file and its backup loadable, with the old or the new content,
// and what it leaves besides goes with the next save.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "cfs_test_util.h"
#include "plexa/sandbox.h"

namespace sb = plexa::sandbox;

namespace {

const char kDir[] = "/usr/local/etc";
const char kPath[] = "/usr/local/etc/Orvik.cfg";
const char kBak[] = "/usr/local/etc/Orvik.cfg-bak";
const int kSections = 30;
const int kKeys = 20;
const int kKills = 60;

std::string DeviceFile() {
  std::string middle = "[counter]\nn=0\n";
  for (int s = 0; s < kSections; ++s) {
    middle += "[section" + std::to_string(s) + "]\n";
    for (int k = 0; k < kKeys; ++k) middle += "key" + std::to_string(k) + "=value " + std::to_string(k) + "\n";
  }
  return cfstest::Framed(middle);
}

// The file loads with 0 and is a whole device file, never the skeleton.
void ExpectWholeDeviceFile(const char* path) {
  SCOPED_TRACE(path);
  CConfig cfg;
  ASSERT_EQ(cfg.LoadFile(path), 0);
  EXPECT_EQ(cfg.m_nSectionCount, kSections + 3);
  char buf[32];
  EXPECT_NE(cfg.InternalGetValue("counter", "n", "missing", buf, sizeof buf), nullptr);
  EXPECT_STRNE(buf, "missing");
  EXPECT_STREQ(cfg.InternalGetValue("section29", "key19", "missing", buf, sizeof buf), "value 19");
}

}  // namespace

TEST(PowerCut, KilledSaverLeavesLoadableFileAndBackup) {
  ASSERT_TRUE(sb::MountTmpfs(kDir));
  ASSERT_TRUE(sb::WriteFile(kPath, DeviceFile()));
  {
    CConfig cfg;
    ASSERT_EQ(cfg.LoadFile(kPath), 0);
    ASSERT_EQ(cfg.SaveFile(), 0);  // so that a backup exists from the start
  }
  std::mt19937 rng(20261216);
  long last_seen = -1;
  for (int round = 0; round < kKills; ++round) {
    // A program of its own, as the device runs it (and as the emulator of a
    // cross build can start it).
    int out = -1;
    pid_t pid = sb::StartProgram(CFGSTORE_SAVER, {kPath}, &out);
    ASSERT_GT(pid, 0);
    char first = 0;
    ASSERT_EQ(read(out, &first, 1), 1) << "the saver never completed a save";
    usleep(rng() % 15000);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(out);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped by itself: " << status;
    ExpectWholeDeviceFile(kPath);
    ExpectWholeDeviceFile(kBak);
    CConfig cfg;
    ASSERT_EQ(cfg.LoadFile(kPath), 0);
    long n = cfg.GetValue("counter", "n", -1);
    EXPECT_GT(n, last_seen);  // saves went forward, never back to an older file
    last_seen = n;
  }
  EXPECT_GT(last_seen, 0);
  // The killed savers' temporaries, swept by one clean save.
  printf("left by %d kills: %zu files\n", kKills, cfstest::ListDir(kDir).size() - 2);
  CConfig cfg;
  ASSERT_EQ(cfg.LoadFile(kPath), 0);
  ASSERT_EQ(cfg.SaveFile(), 0);
  EXPECT_EQ(cfstest::ListDir(kDir), (std::vector<std::string>{"Orvik.cfg", "Orvik.cfg-bak"}));
}

TEST(PowerCut, SaversAtOnceLeaveOnlyTheFileAndItsBackup) {
  ASSERT_TRUE(sb::MountTmpfs(kDir));
  ASSERT_TRUE(sb::WriteFile(kPath, DeviceFile()));
  const int kSavers = 4;
  std::vector<pid_t> savers;
  std::vector<int> outputs;
  for (int i = 0; i < kSavers; ++i) {
    int out = -1;
    pid_t pid = sb::StartProgram(CFGSTORE_SAVER, {kPath, "40"}, &out);
    ASSERT_GT(pid, 0);
    savers.push_back(pid);
    outputs.push_back(out);
  }
  for (int i = 0; i < kSavers; ++i) {
    char buf[64];
    while (read(outputs[i], buf, sizeof buf) > 0) {
    }
    close(outputs[i]);
    int status = 0;
    ASSERT_EQ(waitpid(savers[i], &status, 0), savers[i]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(cfstest::ListDir(kDir), (std::vector<std::string>{"Orvik.cfg", "Orvik.cfg-bak"}));
  ExpectWholeDeviceFile(kPath);
  ExpectWholeDeviceFile(kBak);
}
