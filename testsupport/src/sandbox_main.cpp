// main() of every test program: enter the sandbox, then run the tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "plexa/sandbox.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Test discovery only lists names; it needs no sandbox.
  if (!GTEST_FLAG_GET(list_tests)) {
    std::string why;
    if (!plexa::sandbox::Enter(&why)) {
      std::printf("SKIPPED: no test sandbox here (%s); these tests use the device's fixed paths\n",
                  why.c_str());
      return 77;
    }
  }
  return RUN_ALL_TESTS();
}
