// Builds of different records in several threads at once: the library keeps
// no state, so each thread gets exactly what a lone build gets.
#include <string.h>

#include <thread>

#include "ddt_test_util.h"

namespace {

using namespace ddt_test;

TEST_F(DeviceTest, ParallelBuildsAgree) {
  WriteDeviceFile(kConfig, "[CGI]\nbSupportCGI=0\nDeviceModel=CFG\n");
  SetMobileLibs(true, false);
  SetSensorType(2);

  // What each board builds alone.
  std::vector<tagDeviceDescription> expected;
  for (const Builder& b : Builders()) {
    tagDeviceDescription tDD = Filled(0);
    b.pfnBuild(&tDD, b.nBoardID);
    expected.push_back(tDD);
  }

  constexpr int kThreads = 4;
  constexpr int kRounds = 20;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (size_t i = t; i < Builders().size(); i += kThreads) {
          tagDeviceDescription tDD = Filled(0);
          const Builder& b = Builders()[i];
          int nResult = b.nBoardID != 0 ? ORVIKS_DDT_GetDeviceDescriptionByID(&tDD, b.nBoardID)
                                        : b.pfnBuild(&tDD, 0);
          if (nResult != 0 || memcmp(&tDD, &expected[i], sizeof tDD) != 0) ++mismatches[t];
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
