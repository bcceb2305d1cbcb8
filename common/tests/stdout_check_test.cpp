// The exit check of programs that print: standard output written or not.
#include "plexa/stdout_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "plexa/sandbox.h"

namespace sb = plexa::sandbox;

namespace {

// Runs CheckStdout in a child whose standard output is path and whose
// standard error goes to a file; answers its status and what it said.
int CheckIn(const char* path, const char* text, std::string* said) {
  const char kErr[] = "/tmp/stdout-check-err";
  int status = sb::RunWithAlarm(60, [&] {
    int out = open(path, O_WRONLY);
    int err = open(kErr, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) return 99;
    fputs(text, stdout);
    return plexa::CheckStdout("prog", 5);
  });
  *said = sb::ReadFileOr(kErr);
  return status;
}

TEST(StdoutCheck, StatusKeptWhenWrittenFailureWhenNot) {
  ASSERT_TRUE(sb::Active());
  std::string said;
  EXPECT_EQ(CheckIn("/dev/null", "text\n", &said), 5);
  EXPECT_EQ(said, "");
  EXPECT_EQ(CheckIn("/dev/full", "text\n", &said), plexa::kStdoutFailed);
  EXPECT_EQ(said, "prog: cannot write standard output: No space left on device\n");
  EXPECT_EQ(CheckIn("/dev/full", "", &said), 5) << "nothing printed, nothing lost";
}

}  // namespace
