// The directory lock of the programs that change configuration files.
#include "plexa/dir_lock.h"

#include <gtest/gtest.h>
#include <stdio.h>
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

  plexa::DirLock holder;
  ASSERT_EQ(holder.Acquire("/tmp/lock/a.cfg", 0), plexa::DirLock::kHeld);

  struct {
    const char* file;
    unsigned int wait_ms;
    plexa::DirLock::Result result;
  } const cases[] = {
      {"/tmp/lock/a.cfg", 0, plexa::DirLock::kBusy},
      {"/tmp/lock/a.cfg", 50, plexa::DirLock::kBusy},     // the wait ends
      {"/tmp/lock/b.cfg", 0, plexa::DirLock::kBusy},      // same directory, missing file
      {"/tmp/other/link.cfg", 0, plexa::DirLock::kBusy},  // where the link points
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
