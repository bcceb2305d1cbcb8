// Every builder and every lookup row against the expected dumps in golden/,
// written from the board table by hand (golden/make_golden.py), with no
// device files, neither mobile library and sensor type 0.
#include <string.h>

#include "ddt_test_util.h"

namespace {

using namespace ddt_test;

// A build overwrites every field except the name's tail, which must keep the
// bytes it had: start from 0xff everywhere.
void ExpectFullyBuilt(const tagDeviceDescription& tDD) {
  EXPECT_EQ(tDD.bytReserved0, 0);
  size_t nName = strlen(tDD.BoardTypeName);
  for (size_t i = nName + 1; i < sizeof tDD.BoardTypeName; ++i) {
    EXPECT_EQ(static_cast<unsigned char>(tDD.BoardTypeName[i]), 0xff) << "name byte " << i;
  }
}

TEST_F(DeviceTest, EveryBuilderDumpsItsGolden) {
  ASSERT_EQ(Builders().size(), 30u);
  for (const Builder& b : Builders()) {
    SCOPED_TRACE(b.pszName);
    tagDeviceDescription tDD = Filled(0xff);
    int nResult = -99;
    std::string out = CaptureStdout([&] {
      nResult = b.pfnBuild(&tDD, b.nBoardID);
      DumpDeviceInfo(&tDD);
    });
    EXPECT_EQ(nResult, 0);
    EXPECT_EQ(out, Golden(b.pszName));
    ExpectFullyBuilt(tDD);
  }
}

TEST_F(DeviceTest, EveryLookupRowBuildsItsOwnBoard) {
  int nRows = 0;
  for (const Builder& b : Builders()) {
    if (b.nBoardID == 0) continue;  // Goke_R112 has no row
    SCOPED_TRACE(b.pszName);
    ++nRows;
    tagDeviceDescription tDD = Filled(0xff);
    int nResult = -99;
    std::string out = CaptureStdout([&] {
      nResult = ORVIKS_DDT_GetDeviceDescriptionByID(&tDD, b.nBoardID);
      DumpDeviceInfo(&tDD);
    });
    EXPECT_EQ(nResult, 0);
    EXPECT_EQ(out, Golden(b.pszName));
    ExpectFullyBuilt(tDD);
  }
  EXPECT_EQ(nRows, 29);
}

}  // namespace
