// The directory lock of the programs that change configuration files.
#include "plexa/dir_lock.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "plexa/sandbox.h"

namespace sb = plexa::sandbox;

namespace {

// flock locks of two open() calls exclude each other even in one process,
// so one process can play both holders.
TEST(DirLock, ExcludesOtherHoldersOfTheSameDirectoryUntilReleased) {
  ASSERT_TRUE(sb::WriteFile("/tmp/lock/a.cfg", "a"));
  ASSERT_TRUE(sb::MakeDirs("/tmp/other"));
  ASSERT_EQ(symlink("/tmp/lock/a.cfg", "/tmp/other/link.cfg"), 0);
  ASSERT_EQ(symlink("/tmp/lock/later.cfg", "/tmp/other/dangling.cfg"), 0);

  plexa::DirLock holder;
  ASSERT_EQ(holder.Acquire("/tmp/lock/a.cfg", 0), plexa::DirLock::kHeld);

  struct {
    const char* file;
    unsigned int wait_ms;
    plexa::DirLock::Result result;
  } const cases[] = {
      {"/tmp/lock/a.cfg", 0, plexa::DirLock::kBusy},
      {"/tmp/lock/a.cfg", 50, plexa::DirLock::kBusy},         // the wait ends
      {"/tmp/lock/b.cfg", 0, plexa::DirLock::kBusy},          // same directory, missing file
      {"/tmp/other/link.cfg", 0, plexa::DirLock::kBusy},      // where the link points
      {"/tmp/other/dangling.cfg", 0, plexa::DirLock::kBusy},  // also to a file not there yet
      {"/tmp/other/c.cfg", 0, plexa::DirLock::kHeld},
      {"/tmp/none/c.cfg", 0, plexa::DirLock::kUnavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    plexa::DirLock other;
    EXPECT_EQ(other.Acquire(c.file, c.wait_ms), c.result);
  }

  // Saving replaces the file: the lock stays on its directory.
  ASSERT_TRUE(sb::WriteFile("/tmp/lock/new", "b"));
  ASSERT_EQ(rename("/tmp/lock/new", "/tmp/lock/a.cfg"), 0);
  plexa::DirLock after_save;
  EXPECT_EQ(after_save.Acquire("/tmp/lock/a.cfg", 0), plexa::DirLock::kBusy);

  holder.Release();
  plexa::DirLock next;
  EXPECT_EQ(next.Acquire("/tmp/lock/a.cfg", 0), plexa::DirLock::kHeld);
}

// A busy board: while g_bSlowSleeps is set, every sleep of this program
// lasts 40 ms longer than asked, and is counted.
bool g_bSlowSleeps = false;
int g_nSleeps = 0;

}  // namespace

extern "C" int nanosleep(const struct timespec* pWait, struct timespec* pLeft) {
  if (g_bSlowSleeps) {
    ++g_nSleeps;
    const struct timespec kExtra = {0, 40 * 1000 * 1000};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &kExtra, nullptr);
  }
  int nErr = clock_nanosleep(CLOCK_MONOTONIC, 0, pWait, pLeft);
  if (nErr == 0) return 0;
  errno = nErr;
  return -1;
}

namespace {

// The wait is measured on a clock, not counted in sleeps: sleeps that last
// longer than asked end it sooner. (Ten sleeps of 10 ms would fill 100 ms;
// these last 50 ms at least.)
TEST(DirLock, TheWaitIsTimeNotACountOfSleeps) {
  ASSERT_TRUE(sb::WriteFile("/tmp/lock/a.cfg", "a"));
  plexa::DirLock holder;
  ASSERT_EQ(holder.Acquire("/tmp/lock/a.cfg", 0), plexa::DirLock::kHeld);
  plexa::DirLock other;
  g_bSlowSleeps = true;
  plexa::DirLock::Result result = other.Acquire("/tmp/lock/a.cfg", 100);
  g_bSlowSleeps = false;
  EXPECT_EQ(result, plexa::DirLock::kBusy);
  EXPECT_GE(g_nSleeps, 1);
  EXPECT_LE(g_nSleeps, 3);
}

TEST(DirLock, GoesWithItsHolderAndWorksOnReadOnlyMounts) {
  ASSERT_TRUE(sb::MountTmpfs("/tmp/ro"));
  ASSERT_TRUE(sb::WriteFile("/tmp/ro/a.cfg", "a"));
  ASSERT_TRUE(sb::MakeReadOnly("/tmp/ro"));

  // A holder that ends without releasing (as a killed program does).
  int status = sb::RunWithAlarm(60, [] {
    static plexa::DirLock kept;  // never destroyed: the process just ends
    return kept.Acquire("/tmp/ro/a.cfg", 0) == plexa::DirLock::kHeld ? 0 : 1;
  });
  EXPECT_EQ(status, 0);

  plexa::DirLock lock;
  EXPECT_EQ(lock.Acquire("/tmp/ro/a.cfg", 0), plexa::DirLock::kHeld);
}

}  // namespace
