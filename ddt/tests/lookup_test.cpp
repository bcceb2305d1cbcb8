// The plain-named entry points: result codes, what is written and what not.
#include <string.h>

#include <set>

#include "ddt_test_util.h"

namespace {

using namespace ddt_test;

TEST_F(DeviceTest, LookupFillsTheRecord) {
  tagDeviceDescription tDD = Filled(0);
  EXPECT_EQ(ORVIKS_DDT_GetDeviceDescriptionByID(&tDD, 0x201a), 0);
  EXPECT_EQ(tDD.BoardID, 0x201au);
  EXPECT_EQ(NameOf(tDD), "VUK-R210");
}

TEST_F(DeviceTest, ZeroIdOrNullRecordIsRejected) {
  tagDeviceDescription tDD = Filled(0x5a);
  const tagDeviceDescription tBefore = tDD;
  EXPECT_EQ(ORVIKS_DDT_GetDeviceDescriptionByID(&tDD, 0), -2);
  EXPECT_EQ(memcmp(&tDD, &tBefore, sizeof tDD), 0);
  EXPECT_EQ(ORVIKS_DDT_GetDeviceDescriptionByID(nullptr, 0x201a), -2);
  EXPECT_EQ(ORVIKS_DDT_GetDeviceDescriptionByID(nullptr, 0), -2);
}

// Exactly the table's ids answer; every other id, between two of them or far
// off, answers -3 and leaves the record as it was, byte for byte. No id
// reaches Goke_R112.
TEST_F(DeviceTest, OnlyTableIdsAnswer) {
  std::set<unsigned int> tableIDs;
  for (const Builder& b : Builders()) {
    if (b.nBoardID != 0) tableIDs.insert(b.nBoardID);
  }
  std::vector<unsigned int> ids;
  for (unsigned int n = 0x1f00; n <= 0x2100; ++n) ids.push_back(n);
  ids.insert(ids.end(), {0x1u, 0x1201au, 0x201a0000u, 0x8000201au, 0xffffffffu});

  for (unsigned int nID : ids) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << nID);
    tagDeviceDescription tDD = Filled(0x5a);
    const tagDeviceDescription tBefore = tDD;
    int nResult = ORVIKS_DDT_GetDeviceDescriptionByID(&tDD, nID);
    if (tableIDs.count(nID) != 0) {
      EXPECT_EQ(nResult, 0);
      EXPECT_EQ(tDD.BoardID, nID);
      EXPECT_NE(NameOf(tDD).find("VUK-"), std::string::npos);
      EXPECT_EQ(NameOf(tDD).find("R112"), std::string::npos);
    } else {
      EXPECT_EQ(nResult, -3);
      EXPECT_EQ(memcmp(&tDD, &tBefore, sizeof tDD), 0);
    }
  }
}

// 0x2037 stands before 0x2036 in the table; each still gets its own board.
TEST_F(DeviceTest, NeighbouringRowsOutOfOrder) {
  tagDeviceDescription tDD = Filled(0);
  ASSERT_EQ(ORVIKS_DDT_GetDeviceDescriptionByID(&tDD, 0x2036), 0);
  EXPECT_EQ(NameOf(tDD), "VUK-R430-AF");
  ASSERT_EQ(ORVIKS_DDT_GetDeviceDescriptionByID(&tDD, 0x2037), 0);
  EXPECT_EQ(NameOf(tDD), "VUK-R431-AF");
}

TEST_F(DeviceTest, UnprovidedEntryPoints) {
  tagDeviceDescription tDD = Filled(0x5a);
  const tagDeviceDescription tBefore = tDD;
  ORVIKS_DDT_EnumDeviceDescriptionTableStop();  // any order, any number of times
  ORVIKS_DDT_EnumDeviceDescriptionTableStart();
  ORVIKS_DDT_EnumDeviceDescriptionTableStart();
  EXPECT_EQ(ORVIKS_DDT_GetDeviceDescriptionByName(&tDD, "VUK-R210"), -4);
  EXPECT_EQ(ORVIKS_DDT_GetDeviceDescriptionByName(nullptr, nullptr), -4);
  EXPECT_EQ(ORVIKS_DDT_EnumDeviceDescripiontTable(&tDD, 0), -4);
  EXPECT_EQ(ORVIKS_DDT_EnumDeviceDescripiontTable(nullptr, 28), -4);
  ORVIKS_DDT_EnumDeviceDescriptionTableStop();
  EXPECT_EQ(memcmp(&tDD, &tBefore, sizeof tDD), 0);
  EXPECT_EQ(ORVIKS_DDT_GetDeviceDescriptionByID(&tDD, 0x201a), 0);
}

// A direct call stores the id it is given, whatever board it builds.
TEST_F(DeviceTest, BuilderStoresTheIdAsGiven) {
  tagDeviceDescription tDD = Filled(0);
  EXPECT_EQ(BuildDeviceDescriptionByID_Goke_R210(&tDD, 0x2048), 0);
  EXPECT_EQ(tDD.BoardID, 0x2048u);
  EXPECT_EQ(tDD.bytMainVideoSreamResolutionCap[0], 0x4400u);
  EXPECT_EQ(BuildDeviceDescriptionByID_Goke_R112(&tDD, 0x12345678), 0);
  EXPECT_EQ(tDD.BoardID, 0x12345678u);
  EXPECT_EQ(NameOf(tDD), "VUK-R112");
}

TEST(Version, ExportedTexts) {
  EXPECT_EQ(sizeof szVersion_DDT_20080603, 28u);
  EXPECT_STREQ(szVersion_DDT_20080603, "1.0.0.941 Build Jan 31 2018");
  EXPECT_STREQ(Ovinta__version_ddt, "Build-1_0_0-333-svn111");
}

extern "C" int DdtFromC(tagDeviceDescription* pDD, unsigned int nBoardID);
extern "C" const char* DdtVersionFromC(void);

// The record, the entry points and the version data are usable from C.
TEST_F(DeviceTest, HeaderServesC) {
  tagDeviceDescription tDD = Filled(0);
  EXPECT_EQ(DdtFromC(&tDD, 0x205f), 0);
  EXPECT_EQ(NameOf(tDD), "VUK-S510");
  EXPECT_STREQ(DdtVersionFromC(), "Build-1_0_0-333-svn111");
}

}  // namespace
