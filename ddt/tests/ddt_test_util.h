// Helpers shared by the libddt tests: the host's sensor query, the device
// files on their fixed paths (inside the sandbox), and output capture.
#ifndef DDT_TEST_UTIL_H
#define DDT_TEST_UTIL_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ddt.h"

namespace ddt_test {

constexpr char kCustomInfo[] = "/custom/info/custominfo.ini";
constexpr char kConfig[] = "/usr/local/etc/config.ini";
constexpr char kPlinkLib[] = "/usr/lib/libplinkmobile.so";
constexpr char kQxLib[] = "/usr/lib/libqxmobile.so";

// The test program's QXSys_GetSensorType_EX stores this type, or nothing.
void SetSensorType(int nType);
void SensorStoresNothing();
int SensorCalls();

// Removes the four device files and resets the sensor query (type 0).
void ResetDevice();
// Puts or removes the two mobile libraries.
void SetMobileLibs(bool bPlink, bool bQx);
// Writes a file at a device path (in the sandbox); failing fails the test.
void WriteDeviceFile(const std::string& path, const std::string& content);

// What fn printed on standard output.
std::string CaptureStdout(const std::function<void()>& fn);

// The model name up to its NUL.
std::string NameOf(const tagDeviceDescription& tDD);
// A record with every byte set to byt.
tagDeviceDescription Filled(unsigned char byt);

// The 30 builders, told from the header, each with the id of its board.
struct Builder {
  const char* pszName;  // after "BuildDeviceDescriptionByID_"
  int (*pfnBuild)(tagDeviceDescription*, unsigned long);
  unsigned int nBoardID;  // 0 for Goke_R112, which has no id
};
const std::vector<Builder>& Builders();
const Builder& BuilderNamed(const std::string& name);

// The expected dump of a builder in the golden directory.
std::string Golden(const std::string& name);

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetDevice(); }
};

}  // namespace ddt_test

#endif  // DDT_TEST_UTIL_H
