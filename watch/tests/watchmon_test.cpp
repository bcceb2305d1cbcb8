// watchmon as built, reading what libwatch sends.
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "plexa/sandbox.h"
#include "watch.h"
#include "watch_testing.h"

using plexa::sandbox::RunProgram;
using plexa::sandbox::RunProgramWritingTo;
using plexa::sandbox::RunResult;
using watchtest::Capture;
using watchtest::WatchTest;

namespace {

bool SendRaw(int queue, long type, const void* body, size_t size) {
  struct {
    long type;
    char body[512];
  } raw;
  memset(&raw, 0, sizeof raw);
  raw.type = type;
  memcpy(raw.body, body, size);
  return msgsnd(queue, &raw, size, IPC_NOWAIT) == 0;
}

}  // namespace

TEST_F(WatchTest, WatchmonPrintsEachMessageOnOneLine) {
  int id = -1;
  ASSERT_EQ(Capture([&] { return WATCH_AddTask(30, &id, "abc"); }).result, 0);
  int queue = watchtest::FindQueue();
  ASSERT_GE(queue, 0);
  // Not for the daemon: another type stays queued.
  ASSERT_TRUE(SendRaw(queue, 11, "x", 1));
  ASSERT_EQ(Capture([&] { return WATCH_AddTask(7, &id, "a\"b\\c\x01 d"); }).result, 0);
  ASSERT_EQ(Capture([] { return WATCH_NotifyTaskLive(0); }).result, 0);
  ASSERT_EQ(Capture([] { return WATCH_RemoveTask(0); }).result, 0);
  ASSERT_TRUE(SendRaw(queue, WATCH_MSG_TYPE, "short", 5));
  int odd_cmd[WATCH_MSG_BODY_SIZE / sizeof(int)] = {9, 4, 2};
  ASSERT_TRUE(SendRaw(queue, WATCH_MSG_TYPE, odd_cmd, sizeof odd_cmd));

  RunResult r = RunProgram(WATCHMON_PATH, {"--count", "6", "--timeout", "30"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "ADD id=0 timespace=30 name=\"abc\"\n"
            "ADD id=1 timespace=7 name=\"a\\\"b\\\\c\\x01 d\"\n"
            "ALIVE id=0 timespace=0 name=\"\"\n"
            "REMOVE id=0 timespace=0 name=\"\"\n"
            "BAD size=5\n"
            "CMD(9) id=4 timespace=2 name=\"\"\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(watchtest::QueuedCount(queue), 1) << "the type-11 message is left";
}

TEST_F(WatchTest, WatchmonStartedFirstMakesTheQueueTheClientUses) {
  RunResult r;
  std::thread monitor([&] { r = RunProgram(WATCHMON_PATH, {"--count", "1", "--timeout", "60"}); });
  // Wait for the monitor to make the queue (bounded: it may be emulated).
  for (int i = 0; i < 6000 && watchtest::FindQueue() < 0; ++i) usleep(10 * 1000);
  EXPECT_GE(watchtest::FindQueue(), 0);
  int id = -1;
  int answer = Capture([&] { return WATCH_AddTask(12, &id, "late"); }).result;
  monitor.join();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ADD id=0 timespace=12 name=\"late\"\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(WatchTest, WatchmonTimeout) {
  // Nothing comes: a plain timeout is a normal end.
  RunResult idle = RunProgram(WATCHMON_PATH, {"--timeout", "1"});
  EXPECT_EQ(idle.status, 0);
  EXPECT_EQ(idle.out, "");

  // Fewer messages than asked for: status 1.
  int id = -1;
  ASSERT_EQ(Capture([&] { return WATCH_AddTask(3, &id, "one"); }).result, 0);
  RunResult short_run = RunProgram(WATCHMON_PATH, {"--count", "2", "--timeout", "1"});
  EXPECT_EQ(short_run.status, 1);
  EXPECT_EQ(short_run.out, "ADD id=0 timespace=3 name=\"one\"\n");
}

// Lines that cannot be written (a full disk) make the run fail.
TEST_F(WatchTest, WatchmonOutputNotWritten) {
  int id = -1;
  ASSERT_EQ(Capture([&] { return WATCH_AddTask(30, &id, "abc"); }).result, 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--count", "1", "--timeout", "30"},
        std::vector<std::string>{"--help"}}) {
    SCOPED_TRACE(args[0]);
    RunResult r = RunProgramWritingTo("/dev/full", WATCHMON_PATH, args);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err.rfind("watchmon: cannot write standard output", 0), 0u) << r.err;
  }
  EXPECT_EQ(watchtest::QueuedCount(watchtest::FindQueue()), 0) << "the message was taken";
}

TEST(Watchmon, HelpAndBadArguments) {
  RunResult help = RunProgram(WATCHMON_PATH, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: watchmon [--count N] [--timeout S] [--help]\n", 0), 0u);
  EXPECT_NE(help.out.find("compete"), std::string::npos) << help.out;

  const std::vector<std::vector<std::string>> bad = {
      {"--count"}, {"--count", "0"}, {"--timeout", "-1"}, {"--count", "2x"}, {"extra"}};
  for (const auto& args : bad) {
    SCOPED_TRACE(args.back());
    RunResult r = RunProgram(WATCHMON_PATH, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage: watchmon"), std::string::npos);
  }
}
