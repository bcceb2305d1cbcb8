/*
 * Plays the part of the board for libddt: it answers the library's sensor query from process-wide
 * atomics, puts and removes the device files at their fixed paths, and captures what gets printed.
 * ResetDevice brings atomics and files back to a known state, and the fixture runs it before each
 * test, so a test sets up just what differs. Builders() is the table the tests loop over and pair
 * with the golden dumps by name.
 */
#include "ddt_test_util.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "plexa/sandbox.h"

namespace sb = plexa::sandbox;

namespace {
// Atomics, because builds in several threads may reach the sensor query at the same time.
std::atomic<int> g_nSensorType{0};
std::atomic<bool> g_bStores{true};
std::atomic<int> g_nCalls{0};
}  // namespace

// The host function libddt calls.
int QXSys_GetSensorType_EX(int* pnSensorType) {
  ++g_nCalls;
  // With storing off the caller still gets 0, so it sees success and a variable left as it was.
  if (g_bStores) *pnSensorType = g_nSensorType;
  return 0;
}

namespace ddt_test {

void SetSensorType(int nType) {
  g_nSensorType = nType;
  g_bStores = true;
}
void SensorStoresNothing() { g_bStores = false; }
int SensorCalls() { return g_nCalls; }

void ResetDevice() {
  // Checked before the first unlink, because outside the sandbox these paths belong to the real
  // system.
  ASSERT_TRUE(sb::Active()) << "device files are touched only inside the sandbox";
  for (const char* path : {kCustomInfo, kConfig, kPlinkLib, kQxLib}) {
    ASSERT_TRUE(unlink(path) == 0 || errno == ENOENT) << path;
  }
  g_nSensorType = 0;
  g_bStores = true;
  g_nCalls = 0;
}

void WriteDeviceFile(const std::string& path, const std::string& content) {
  ASSERT_TRUE(sb::Active());
  ASSERT_TRUE(sb::WriteFile(path, content)) << path;
}

void SetMobileLibs(bool bPlink, bool bQx) {
  for (auto [path, bWanted] : {std::pair{kPlinkLib, bPlink}, std::pair{kQxLib, bQx}}) {
    if (bWanted) {
      // The file is empty, so its presence alone has to steer the name.
      WriteDeviceFile(path, "");
    } else {
      ASSERT_TRUE(unlink(path) == 0 || errno == ENOENT) << path;
    }
  }
}

std::string CaptureStdout(const std::function<void()>& fn) {
  // Text buffered earlier has to leave first, or it would end up in the capture.
  fflush(stdout);
  char path[] = "/tmp/ddt-stdout-XXXXXX";
  int fd = mkstemp(path);
  int saved = dup(1);
  if (fd < 0 || saved < 0 || dup2(fd, 1) < 0) {
    ADD_FAILURE() << "cannot redirect standard output";
    return "<no capture>";
  }
  fn();
  // Flushed while descriptor 1 still points at the file; after the dup2 below, the rest would go
  // to the real output.
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(fd);
  std::string out = sb::ReadFileOr(path);
  unlink(path);
  return out;
}

std::string NameOf(const tagDeviceDescription& tDD) {
  return std::string(tDD.BoardTypeName, strnlen(tDD.BoardTypeName, sizeof tDD.BoardTypeName));
}

tagDeviceDescription Filled(unsigned char byt) {
  tagDeviceDescription tDD;
  memset(&tDD, byt, sizeof tDD);
  return tDD;
}

// BUILDER(Goke_R210, 0x201a) makes both the string and the function name from one word, so they
// cannot drift apart.
#define BUILDER(name, id) \
  { #name, BuildDeviceDescriptionByID_##name, id }

const std::vector<Builder>& Builders() {
  // The order is that of the rows of ddtinfo --list, and Goke_R112 has to stay last: the list test
  // pairs entries with lines by index.
  static const std::vector<Builder> kBuilders = {
      BUILDER(Goke_R210, 0x201a),
      BUILDER(Goke_R110, 0x201f),
      BUILDER(Goke_R310, 0x202f),
      BUILDER(Goke_R131, 0x2020),
      BUILDER(Goke_R132, 0x2021),
      BUILDER(Goke_S130, 0x2022),
      BUILDER(Goke_R213, 0x202a),
      BUILDER(Goke_R110_WIFI, 0x202b),
      BUILDER(Goke_R311, 0x202c),
      BUILDER(Goke_R331, 0x202d),
      BUILDER(Goke_R330, 0x2030),
      BUILDER(Goke_R210_T3, 0x2032),
      BUILDER(Goke_R212, 0x2033),
      BUILDER(Goke_R133, 0x2034),
      BUILDER(Goke_R410_AF, 0x2035),
      BUILDER(Goke_R431_AF, 0x2037),
      BUILDER(Goke_R430_AF, 0x2036),
      BUILDER(Goke_R130, 0x2038),
      BUILDER(Goke_R211, 0x2039),
      BUILDER(Goke_R131_EAF, 0x203a),
      BUILDER(Goke_R211_EAF, 0x203b),
      BUILDER(Goke_R210_T3_EAF, 0x203c),
      BUILDER(Goke_R212_T, 0x2045),
      BUILDER(Goke_R450_T3_AF, 0x2047),
      BUILDER(Goke_S210, 0x2048),
      BUILDER(Hi3518EV2_S131, 0x2052),
      BUILDER(Hi3518EV2_S211, 0x2053),
      BUILDER(Hi3516E_F22_1080P, 0x205e),
      BUILDER(Hi3516E_IMX307_1080P, 0x205f),
      BUILDER(Goke_R112, 0),
  };
  return kBuilders;
}

const Builder& BuilderNamed(const std::string& name) {
  const std::vector<Builder>& builders = Builders();
  auto it = std::find_if(builders.begin(), builders.end(),
                         [&](const Builder& b) { return name == b.pszName; });
  if (it != builders.end()) return *it;
  ADD_FAILURE() << "no builder " << name;
  return builders.front();
}

std::string Golden(const std::string& name) {
  return sb::ReadFileOr(std::string(DDT_GOLDEN_DIR) + "/" + name + ".txt");
}

}  // namespace ddt_test
