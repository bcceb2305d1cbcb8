// Many threads on one library: ids are never shared, and the daemon sees a
// consistent story for every id.
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plexa/sandbox.h"
#include "watch.h"
#include "watch_testing.h"

using watchtest::Capture;
using watchtest::WatchTest;

namespace {

// Holds threads until all have started, then lets them go at once.
class StartLine {
 public:
  explicit StartLine(int count) : waiting_(count) {}
  void Arrive() {
    waiting_.fetch_sub(1);
    while (waiting_.load() > 0) std::this_thread::yield();
  }

 private:
  std::atomic<int> waiting_;
};

}  // namespace

// Twelve threads for ten ids: registrations also meet a full table.
TEST_F(WatchTest, ThreadsRegisterNotifyAndRemoveWithoutSharingIds) {
  const int kThreads = 12;
  const int kRounds = 40;
  // Room for every message of the run, so no send meets a full queue. Above
  // the namespace's msgmnb a queue's limit needs CAP_SYS_RESOURCE, so raise it.
  const char kMsgmnb[] = "/proc/sys/kernel/msgmnb";
  std::string old_msgmnb;
  ASSERT_TRUE(plexa::sandbox::ReadFile(kMsgmnb, &old_msgmnb));
  ASSERT_TRUE(plexa::sandbox::WriteFile(kMsgmnb, "1048576\n"));
  int queue = watchtest::OpenQueue();
  ASSERT_GE(queue, 0);
  bool raised = watchtest::SetQueueBytes(queue, 1 << 20);
  ASSERT_TRUE(plexa::sandbox::WriteFile(kMsgmnb, old_msgmnb));
  ASSERT_TRUE(raised);

  std::atomic<int> owner[WATCH_MAX_TASK] = {};  // thread holding each id, 0: none
  std::atomic<int> shared_ids{0}, bad_answers{0}, adds{0}, alives{0}, removes{0}, full{0};
  StartLine start(kThreads);

  watchtest::Captured run = Capture([&] {
    std::vector<std::thread> threads;
    for (int t = 1; t <= kThreads; ++t) {
      threads.emplace_back([&, t] {
        std::string name = "worker" + std::to_string(t);
        start.Arrive();
        for (int round = 0; round < kRounds; ++round) {
          int id = -1;
          int rc = WATCH_AddTask(t, &id, name.c_str());
          if (rc == -4) {
            ++full;
            std::this_thread::yield();
            continue;
          }
          if (rc != 0 || id < 0 || id >= WATCH_MAX_TASK) {
            ++bad_answers;
            continue;
          }
          ++adds;
          int expected = 0;
          if (!owner[id].compare_exchange_strong(expected, t)) ++shared_ids;
          for (int i = 0; i < 2; ++i) {
            if (WATCH_NotifyTaskLive(id) == 0) {
              ++alives;
            } else {
              ++bad_answers;
            }
          }
          // Given up before the remove, which lets another thread take it.
          expected = t;
          if (!owner[id].compare_exchange_strong(expected, 0)) ++shared_ids;
          if (WATCH_RemoveTask(id) == 0) {
            ++removes;
          } else {
            ++bad_answers;
          }
        }
      });
    }
    for (auto& thread : threads) thread.join();
    return 0;
  });

  EXPECT_EQ(shared_ids.load(), 0);
  EXPECT_EQ(bad_answers.load(), 0);
  EXPECT_GT(adds.load(), 0);
  EXPECT_EQ(adds.load() + full.load(), kThreads * kRounds);
  EXPECT_EQ(removes.load(), adds.load());
  EXPECT_EQ(watchtest::CountLines(run.out, "[WATCH] WATCH_AddTask() ok, TaskID = "), adds.load());
  EXPECT_EQ(watchtest::CountLines(run.out, "Task full, MaxID = 10"), full.load());
  EXPECT_EQ(run.err, "");

  // The queue order is the lock order: per id, add, keep-alives, remove.
  bool registered[WATCH_MAX_TASK] = {};
  int counts[4] = {};
  watchtest::Received msg;
  while (watchtest::Receive(queue, &msg)) {
    ASSERT_EQ(msg.size, WATCH_MSG_BODY_SIZE);
    ASSERT_GE(msg.task_id, 0);
    ASSERT_LT(msg.task_id, WATCH_MAX_TASK);
    ASSERT_GE(msg.cmd, WATCH_CMD_ADD);
    ASSERT_LE(msg.cmd, WATCH_CMD_ALIVE);
    bool& reg = registered[msg.task_id];
    EXPECT_EQ(reg, msg.cmd != WATCH_CMD_ADD) << "cmd " << msg.cmd << " id " << msg.task_id;
    if (msg.cmd != WATCH_CMD_ALIVE) reg = msg.cmd == WATCH_CMD_ADD;
    ++counts[msg.cmd];
  }
  EXPECT_EQ(counts[WATCH_CMD_ADD], adds.load());
  EXPECT_EQ(counts[WATCH_CMD_ALIVE], alives.load());
  EXPECT_EQ(counts[WATCH_CMD_REMOVE], removes.load());
}

// The first calls of a process come from ten threads at once: the library
// initialises once and hands out each id once.
TEST_F(WatchTest, FirstCallsFromManyThreadsInitialiseOnce) {
  WATCH_NEED_OWN_PROCESS();
  ASSERT_EQ(watchtest::FindQueue(), -1);
  int ids[WATCH_MAX_TASK];
  int answers[WATCH_MAX_TASK];
  StartLine start(WATCH_MAX_TASK);
  watchtest::Captured run = Capture([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < WATCH_MAX_TASK; ++t) {
      threads.emplace_back([&, t] {
        start.Arrive();
        ids[t] = -1;
        answers[t] = WATCH_AddTask(5, &ids[t], "first");
      });
    }
    for (auto& thread : threads) thread.join();
    return 0;
  });
  std::set<int> distinct;
  for (int t = 0; t < WATCH_MAX_TASK; ++t) {
    EXPECT_EQ(answers[t], 0);
    distinct.insert(ids[t]);
  }
  EXPECT_EQ(distinct, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(run.err, "");
  int queue = watchtest::FindQueue();
  ASSERT_GE(queue, 0);
  EXPECT_EQ(watchtest::QueuedCount(queue), WATCH_MAX_TASK);
}

namespace {

// This program's msgsnd, in place of the C library's for the library too:
// a gate inside the send, where a task call holds the library's lock.
plexa::sandbox::CallGate g_gate;

}  // namespace

extern "C" __attribute__((visibility("default"))) int msgsnd(int nQueueID, const void* pMsg,
                                                             size_t nSize, int nFlags) {
  typedef int (*Msgsnd)(int, const void*, size_t, int);
  static const Msgsnd pfnNext = reinterpret_cast<Msgsnd>(dlsym(RTLD_NEXT, "msgsnd"));
  g_gate.Pass();
  return pfnNext(nQueueID, pMsg, nSize, nFlags);
}

// A process forks while another of its threads is inside a task call: the
// child's calls do not wait for ever on the lock that thread held.
TEST_F(WatchTest, AChildForkedDuringACallCanCallToo) {
  int id = -1;
  ASSERT_EQ(Capture([&] { return WATCH_AddTask(30, &id, "forker"); }).result, 0);
  int status = plexa::sandbox::ForkDuringCall(
      g_gate, [&] { WATCH_NotifyTaskLive(id); },
      [&] { return WATCH_NotifyTaskLive(id) == 0 ? 0 : 1; });
  EXPECT_EQ(status, 0);
  int queue = watchtest::FindQueue();
  ASSERT_GE(queue, 0);
  watchtest::ExpectMessage(queue, WATCH_CMD_ADD, id, 30, "forker");
  watchtest::ExpectMessage(queue, WATCH_CMD_ALIVE, id, 0, "");
  watchtest::ExpectMessage(queue, WATCH_CMD_ALIVE, id, 0, "");
}
