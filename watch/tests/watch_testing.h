// Helpers of the libwatch tests: the queue as the daemon sees it, output
// capture, and a fixture that leaves the library as it found it.
//
// ctest runs every test case in a process of its own, in a fresh IPC
// namespace. Run as one binary, the tests share the library's state; the
// fixture then frees every task and empties the queue after each test, and
// the few tests that need a library not yet initialised skip themselves
// unless they are the only test selected (--gtest_filter).
#ifndef WATCH_TESTING_H
#define WATCH_TESTING_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace watchtest {

// The queue's key as the daemon makes it.
int QueueKey();

// Creates the queue's path (an empty file), as the device has it.
bool MakeQueuePath();

// The queue's id, or -1 when it does not exist.
int FindQueue();

// The queue's id, creating the queue as the daemon would when missing.
int OpenQueue();

// Sets the queue's byte limit; 0 restores the namespace's default.
bool SetQueueBytes(int nQueueID, int nBytes);

// Number of messages waiting in the queue, or -1.
int QueuedCount(int nQueueID);

// One message as read back with msgrcv, fields decoded from the body bytes.
struct Received {
  long type = 0;
  int size = -1;  // bytes msgrcv answered: the body size sent
  int cmd = 0;
  int task_id = 0;
  int time_space = 0;
  std::string name_field;  // all 128 bytes
  int reserved = 0;
};

// Takes the next message (any type) without waiting; false when none.
bool Receive(int nQueueID, Received* msg);

// Receives one message and checks every field and byte of it.
void ExpectMessage(int nQueueID, int cmd, int task_id, int time_space, const std::string& name);

// Removes every message from the queue; answers how many there were.
int Drain(int nQueueID);

// A call with its standard output and standard error.
struct Captured {
  int result = 0;
  std::string out;
  std::string err;
};

// Runs fn with standard output and error sent to files, then reads them.
// No other thread may print meanwhile.
Captured Capture(const std::function<int()>& fn);

// The text perror prints for what and errno value err.
std::string PerrorLine(const std::string& what, int err);

// Lines of text (without their newline) that contain needle.
int CountLines(const std::string& text, const std::string& needle);

// True when this is the only test the process runs.
bool OnlyTestInProcess();

// Frees every task and empties the queue after each test; creates the path.
class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace watchtest

// For tests that need a library that has not yet initialised.
#define WATCH_NEED_OWN_PROCESS()                                              \
  do {                                                                        \
    if (!::watchtest::OnlyTestInProcess())                                    \
      GTEST_SKIP() << "needs a process of its own (ctest runs each test so)"; \
  } while (0)

#endif  // WATCH_TESTING_H
