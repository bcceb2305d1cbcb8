// The sandbox itself: fixed system paths are writable, private, and vanish
// with the test; the machine's directories stay read-only.
#include <gtest/gtest.h>
#include <errno.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include "plexa/sandbox.h"

namespace sb = plexa::sandbox;

// The paths cover the different kinds of writable place: /usr is the overlay, /tmp has its own
// tmpfs, and the others lie on the sandbox root's tmpfs.
TEST(Sandbox, SystemPathsAreWritable) {
  for (const char* path : {"/usr/local/etc/Orvik.cfg", "/custom/info/custominfo.ini",
                           "/usr/lib/libqxmobile.so", "/usb/sd/cfg.ini",
                           "/linux/msgqueue/farrow/WatchTask", "/tmp/sandbox-probe"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(sb::WriteFile(path, "x\n"));
    EXPECT_EQ(sb::ReadFileOr(path), "x\n");
  }
}

TEST(Sandbox, MachineDirectoriesAreReadOnly) {
  EXPECT_FALSE(sb::WriteFile("/etc/plexa-sandbox-probe", "x"));
  // The tests run as root, so file permissions would not stop the write; EROFS shows that the
  // mount did.
  EXPECT_EQ(errno, EROFS);
}

TEST(Sandbox, BuildTreeIsWritable) {
  std::string path = sb::BinaryDir() + "/sandbox-probe.txt";
  EXPECT_TRUE(sb::WriteFile(path, "x"));
  // The build tree is the machine's own, so this probe would outlast the sandbox if it were not
  // removed.
  EXPECT_EQ(unlink(path.c_str()), 0);
}

TEST(Sandbox, TinyTmpfsFillsUp) {
  ASSERT_TRUE(sb::MountTmpfs("/usb/sd", 8192));
  // 64 KiB cannot fit into the 8192 bytes of the mount.
  EXPECT_FALSE(sb::WriteFile("/usb/sd/big", std::string(64 * 1024, 'x')));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_TRUE(sb::Unmount("/usb/sd"));
}

TEST(Sandbox, ReadOnlyMountAndNobody) {
  ASSERT_TRUE(sb::MountTmpfs("/custom/info"));
  ASSERT_TRUE(sb::MakeReadOnly("/custom/info"));
  EXPECT_FALSE(sb::WriteFile("/custom/info/a", "x"));
  // An exit status keeps eight bits, so user 65534 comes back as 254.
  EXPECT_EQ(sb::RunAsNobody([] { return static_cast<int>(getuid()); }), 65534 & 0xff);
}

TEST(Sandbox, PrivateIpcNamespaceStartsEmpty) {
  ASSERT_TRUE(sb::WriteFile("/linux/msgqueue/farrow/WatchTask", ""));
  key_t key = ftok("/linux/msgqueue/farrow/WatchTask", 'a');
  // Without IPC_CREAT msgget only looks for a queue, so ENOENT means that none has this key.
  EXPECT_EQ(msgget(key, 0), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(Sandbox, RunProgramCollectsOutput) {
  // One script covers standard input, both outputs and the exit status.
  sb::RunResult r = sb::RunProgram("/bin/sh", {"-c", "cat; echo err >&2; exit 3"}, "in\n");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "in\n");
  EXPECT_EQ(r.err, "err\n");
}
