/*
 * Builds the disk the crash tests start from: a fresh tmpfs with the device's file and, on
 * request, its backup, plus a helper that joins failure texts for a message.
 */
#include "fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "cfs_test_util.h"
#include "plexa/sandbox.h"

namespace crash {

const std::string kCurrentText =
    "; camera\n" +
    cfstest::Framed("[network]\nip=192.168.1.88\nhttp_port=80\n[video]\nmain_fps=25\n");
const std::string kOlderText = cfstest::Framed("[network]\nip=192.168.1.10\n");

void PrepareDevice(bool withBackup) {
  namespace sb = plexa::sandbox;
  // The mount comes first: a tmpfs mounted later would hide files already written there.
  ASSERT_TRUE(sb::MountTmpfs(cfstest::kDeviceDir));
  ASSERT_TRUE(sb::WriteFile(cfstest::kDeviceFile, kCurrentText));
  ASSERT_EQ(chmod(cfstest::kDeviceFile.c_str(), 0600), 0);
  if (withBackup) {
    ASSERT_TRUE(sb::WriteFile(cfstest::kDeviceBackup, kOlderText));
  }
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace crash
