// How a build chooses the model name: built-in rules by mobile library and
// sensor type, the customer's name, and the config.ini override.
#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "ddt_test_util.h"

namespace {

using namespace ddt_test;

constexpr int kStoresNothing = -1000;  // the host's query leaves the type alone

// One build under a set sensor type and pair of library files. In the three-way rows plink alone
// gives "-T" and qx gives "-S", with qx winning when both are there; a two-way row turns to its
// bare name as soon as qx is there.
struct NameCase {
  const char* builder;
  int sensor;  // or kStoresNothing
  bool plink;
  bool qx;
  const char* name;
  int queries;  // calls of QXSys_GetSensorType_EX
};

// Sensor rows come in pairs around the type a board names: Goke_R110 with 2 is VUK-R110-T, with 5
// it is VUK-R111-T. Boards that do not choose by sensor expect 0 queries, so a needless call to
// the host fails the test as a wrong name does.
TEST_F(DeviceTest, BuiltInNames) {
  const NameCase cases[] = {
      // three-way
      {"Goke_R210", 0, false, false, "VUK-R210", 0},
      {"Goke_R210", 0, true, false, "VUK-R210-T", 0},
      {"Goke_R210", 0, false, true, "VUK-R210-S", 0},
      {"Goke_R210", 0, true, true, "VUK-R210-S", 0},
      {"Goke_R112", 0, true, false, "VUK-R112-T", 0},
      {"Goke_R210_T3_EAF", 0, false, true, "VUK-R210-T3-EAF-S", 0},
      // three-way whose bare form drops the "-T"
      {"Goke_R212_T", 0, false, false, "VUK-R212", 0},
      {"Goke_R212_T", 0, true, false, "VUK-R212-T-T", 0},
      {"Goke_R212_T", 0, true, true, "VUK-R212-T-S", 0},
      // two-way: no "-S" form
      {"Hi3518EV2_S131", 0, false, false, "VUK-S131", 0},
      {"Hi3518EV2_S131", 0, true, false, "VUK-S131-T", 0},
      {"Hi3518EV2_S131", 0, false, true, "VUK-S131", 0},
      {"Hi3518EV2_S131", 0, true, true, "VUK-S131", 0},
      // fixed
      {"Goke_R431_AF", 0, true, false, "VUK-R431-AF", 0},
      {"Goke_R450_T3_AF", 0, true, true, "VUK-R450-T3-AF", 0},
      {"Hi3516E_F22_1080P", 0, false, true, "VUK-S511", 0},
      // by sensor type
      {"Goke_R110", 2, true, false, "VUK-R110-T", 1},
      {"Goke_R110", 5, true, false, "VUK-R111-T", 1},
      {"Goke_R110", kStoresNothing, false, false, "VUK-R111", 1},
      {"Goke_R110_WIFI", 2, false, true, "VUK-R110-W-S", 1},
      {"Goke_R110_WIFI", 6, false, false, "VUK-R111", 1},
      {"Goke_R410_AF", 2, true, true, "VUK-R410-AF", 1},
      {"Goke_R410_AF", 3, true, true, "VUK-R411-AF", 1},
      {"Goke_R310", 6, false, true, "VUK-R310-S", 1},
      {"Goke_R310", 2, true, false, "VUK-R310-T", 1},
      {"Goke_R310", kStoresNothing, false, false, "VUK-R310", 1},
  };
  // All rows share one fixture, and the expected query counts are per row, so the device has to be
  // reset inside the loop.
  for (const NameCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.builder << " sensor " << c.sensor << " plink " << c.plink << " qx " << c.qx);
    ResetDevice();
    SetMobileLibs(c.plink, c.qx);
    // The marker is not a sensor type. Handing it to SetSensorType would test a stored value of
    // -1000, not a query that leaves the caller's variable as it was; such a row expects the name
    // for "any other type", as VUK-R111 for Goke_R110.
    if (c.sensor == kStoresNothing) {
      SensorStoresNothing();
    } else {
      SetSensorType(c.sensor);
    }
    // The builder is called directly and not through the lookup, because Goke_R112 has no table id
    // and could not be reached by one.
    const Builder& b = BuilderNamed(c.builder);
    tagDeviceDescription tDD = Filled(0);
    EXPECT_EQ(b.pfnBuild(&tDD, b.nBoardID), 0);
    EXPECT_EQ(NameOf(tDD), c.name);
    EXPECT_EQ(SensorCalls(), c.queries);
  }
}

// The built-in name is copied with its NUL; the bytes behind it stay.
TEST_F(DeviceTest, NameTailKeepsOldBytes) {
  tagDeviceDescription tDD = Filled(0);
  // The filler makes an untouched byte visible: a zeroed field would look the same whether the
  // build cleared the tail or left it.
  memset(tDD.BoardTypeName, 'Z', sizeof tDD.BoardTypeName);
  BuildDeviceDescriptionByID_Goke_R210(&tDD, 0x201a);
  // The length argument takes the field whole, past its NUL. "VUK-R210" is 8 bytes and its NUL one
  // more, so 32 - 9 = 23 filler bytes must be left.
  EXPECT_EQ(std::string(tDD.BoardTypeName, 32),
            std::string("VUK-R210") + '\0' + std::string(23, 'Z'));
}

// A customer name stands instead of the built-in one; the sensor is then not
// asked and the libraries do not matter.
TEST_F(DeviceTest, CustomerNameComesFirst) {
  WriteDeviceFile(kCustomInfo, "[Device]\nDeviceModel=CAM-1\n");
  // With these two settings the built-in rule would name Goke_R110 "VUK-R110-T", so a build that
  // still ran it would show up in the name.
  SetMobileLibs(true, false);
  SetSensorType(2);
  for (const char* builder : {"Goke_R110", "Goke_R210", "Hi3516E_IMX307_1080P"}) {
    SCOPED_TRACE(builder);
    tagDeviceDescription tDD = Filled(0);
    memset(tDD.BoardTypeName, 'Z', sizeof tDD.BoardTypeName);
    const Builder& b = BuilderNamed(builder);
    EXPECT_EQ(b.pfnBuild(&tDD, b.nBoardID), 0);
    // The line feed of the ini line is part of the value: 6 bytes of "CAM-1\n", the NUL and 25
    // filler bytes make 32.
    EXPECT_EQ(std::string(tDD.BoardTypeName, 32),
              std::string("CAM-1\n") + '\0' + std::string(25, 'Z'));
  }
  // Counted over all three builds. Goke_R110 is among them because it does ask the sensor when its
  // built-in rule runs.
  EXPECT_EQ(SensorCalls(), 0);
}

TEST_F(DeviceTest, RefusedCustomerNameFallsBackToBuiltIn) {
  // The 25 letters and the line feed make a value of 26 bytes, which is refused as a whole and not
  // cut short. The built-in rule then runs in full, its one sensor query included.
  WriteDeviceFile(kCustomInfo, "[Device]\nDeviceModel=" + std::string(25, 'c') + "\n");
  SetSensorType(2);
  tagDeviceDescription tDD = Filled(0);
  BuildDeviceDescriptionByID_Goke_R110(&tDD, 0x201f);
  EXPECT_EQ(NameOf(tDD), "VUK-R110");
  EXPECT_EQ(SensorCalls(), 1);
}

// The printed text is compared exactly, so a row with an empty one also checks that the build
// stays silent.
struct OverrideCase {
  const char* what;
  std::string config;   // /usr/local/etc/config.ini
  std::string name;     // BoardTypeName after building board 0x201a
  std::string printed;  // on standard output
};

// With no customer name board 0x201a is "VUK-R210". When the override
// applies, all 32 bytes are cleared before the value goes in.
TEST_F(DeviceTest, ConfigOverride) {
  const std::string kModel = "DeviceModel=CFG\n";
  // The limits count the line feed and the NUL. A model of 30 letters takes 30 + 1 + 1 = 32 bytes
  // and just fits the field; 31 letters would need 33 and leave the name alone. A flag of "1" and
  // 61 blanks takes 1 + 61 + 1 + 1 = 64 bytes and is still read; one blank more and the override
  // is off. An empty model that ends in a line feed keeps the old name, while one at the very end
  // of the file clears it.
  const OverrideCase cases[] = {
      {"0 leaves the name", "[CGI]\nbSupportCGI=0\n" + kModel, "VUK-R210", ""},
      {"1 replaces it", "[CGI]\nbSupportCGI=1\n" + kModel, "CFG\n", ""},
      {"2 replaces it", "[CGI]\nbSupportCGI=2\n" + kModel, "CFG\n", ""},
      {"a blank before the digit", "[CGI]\nbSupportCGI= 1\n" + kModel, "CFG\n", ""},
      {"a sign", "[CGI]\nbSupportCGI=-1\n" + kModel, "CFG\n", ""},
      {"digits then text", "[CGI]\nbSupportCGI=1yes\n" + kModel, "CFG\n", ""},
      {"not a number", "[CGI]\nbSupportCGI=yes\n" + kModel, "VUK-R210", ""},
      {"empty flag", "[CGI]\nbSupportCGI=\n" + kModel, "VUK-R210", ""},
      {"CRLF lines", "[CGI]\r\nbSupportCGI=1\r\nDeviceModel=CFG\r\n", "CFG\r\n", ""},
      {"model in a second CGI section", "[CGI]\nbSupportCGI=1\n[Net]\nA=1\n[CGI]\n" + kModel,
       "CFG\n", ""},
      {"model missing", "[CGI]\nbSupportCGI=1\n", "VUK-R210", "Not Found CGI or DeviceModel\n"},
      {"model empty", "[CGI]\nbSupportCGI=1\nDeviceModel=\n", "VUK-R210", ""},
      {"model at the end without line feed", "[CGI]\nbSupportCGI=1\nDeviceModel=", "", ""},
      {"flag missing", "[CGI]\n" + kModel, "VUK-R210", "Not Found CGI or bSupportCGI\n"},
      {"flag in another section", "[Net]\nbSupportCGI=1\n[CGI]\n" + kModel, "VUK-R210", ""},
      {"model fills the field", "[CGI]\nbSupportCGI=1\nDeviceModel=" + std::string(30, 'm') + "\n",
       std::string(30, 'm') + "\n", ""},
      {"model one byte too long",
       "[CGI]\nbSupportCGI=1\nDeviceModel=" + std::string(31, 'm') + "\n", "VUK-R210", ""},
      {"flag fills the lookup buffer",
       "[CGI]\nbSupportCGI=1" + std::string(61, ' ') + "\n" + kModel, "CFG\n", ""},
      {"flag one byte too long", "[CGI]\nbSupportCGI=1" + std::string(62, ' ') + "\n" + kModel,
       "VUK-R210", ""},
      {"flag far too long", "[CGI]\nbSupportCGI=1" + std::string(1000, ' ') + "\n" + kModel,
       "VUK-R210", ""},
  };
  for (const OverrideCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDeviceFile(kConfig, c.config);
    tagDeviceDescription tDD = Filled(0);
    memset(tDD.BoardTypeName, 'Z', sizeof tDD.BoardTypeName);
    // The capture spans the build alone, so nothing the test itself does can get into the compared
    // text.
    std::string out = CaptureStdout([&] { BuildDeviceDescriptionByID_Goke_R210(&tDD, 0x201a); });
    EXPECT_EQ(out, c.printed);
    std::string field(tDD.BoardTypeName, 32);
    // This name doubles as the sign that the override did not apply, which works because no row
    // configures it as its model. The filler behind the NUL must then have survived.
    if (c.name == "VUK-R210") {
      EXPECT_EQ(field, c.name + '\0' + std::string(23, 'Z'));
    } else {
      // After an override the rest is zero: "CFG\n" is followed by 28 zero bytes, and the empty
      // name expects 32 of them, which tells it apart from a field left alone.
      EXPECT_EQ(field, c.name + std::string(32 - c.name.size(), '\0'));
    }
  }
}

// The override beats the customer name, except on the two Hi3516E boards,
// which keep their customer or built-in name.
TEST_F(DeviceTest, OverridePrecedenceAndTheBoardsWithout) {
  // The config file stays in place for every row; just the customer file comes and goes.
  WriteDeviceFile(kConfig, "[CGI]\nbSupportCGI=1\nDeviceModel=CFG\n");
  struct {
    const char* builder;
    bool customer;
    const char* name;
  } const cases[] = {
      {"Goke_R210", true, "CFG\n"},
      {"Goke_R431_AF", false, "CFG\n"},
      {"Hi3516E_F22_1080P", false, "VUK-S511"},
      {"Hi3516E_IMX307_1080P", false, "VUK-S510"},
      {"Hi3516E_F22_1080P", true, "CAM-1\n"},
      {"Hi3516E_IMX307_1080P", true, "CAM-1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.builder << " customer " << c.customer);
    if (c.customer) {
      WriteDeviceFile(kCustomInfo, "[Device]\nDeviceModel=CAM-1\n");
    } else {
      // The customer file of an earlier row would otherwise name this board too. It may already be
      // gone, as when two rows without a customer follow each other, so ENOENT counts as success.
      ASSERT_TRUE(unlink(kCustomInfo) == 0 || errno == ENOENT);
    }
    const Builder& b = BuilderNamed(c.builder);
    tagDeviceDescription tDD = Filled(0);
    b.pfnBuild(&tDD, b.nBoardID);
    EXPECT_EQ(NameOf(tDD), c.name);
  }
}

}  // namespace
