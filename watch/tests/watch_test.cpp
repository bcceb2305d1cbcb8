// libwatch as the daemon sees it: the messages on the queue, the task ids,
// every answer and every line printed.
#include "watch.h"

#include <errno.h>
#include <limits.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "plexa/sandbox.h"
#include "watch_testing.h"

using watchtest::Capture;
using watchtest::Captured;
using watchtest::ExpectMessage;
using watchtest::PerrorLine;
using watchtest::WatchTest;

// Runs the library's calls against a real System V queue and compares return values, both output
// streams and the messages that arrive. Tables of CallCase rows go through RunCases in order, so a
// row may rely on slots that earlier rows took or freed; the messages they queued are then read
// back in send order. The slots and the queue id belong to the whole process, and the tests expect
// task 0 to be free when they start. Tests about the very first call, before the library is
// initialised, open with WATCH_NEED_OWN_PROCESS.
extern "C" int watch_c_body_size(void);

namespace {

// One row of a table: a call and what it must answer and print. Many calls capture a local id by
// reference, so that variable has to outlive the RunCases run.
struct CallCase {
  const char* what;
  std::function<int()> call;
  int answer;
  std::string out;
  std::string err;
};

// Runs each case, checking its answer and both outputs exactly.
void RunCases(const std::vector<CallCase>& cases) {
  // Rows run strictly in table order. The checks are EXPECTs, so a failing row does not stop the
  // later ones, and the trace names the row that failed.
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.what);
    Captured got = Capture(c.call);
    EXPECT_EQ(got.result, c.answer);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
  }
}

// A message of another sender, to fill the queue.
bool SendFiller(int queue, long type) {
  // The layout msgsnd demands: a long type word, then the body. The body is as long as one of the
  // library's messages.
  struct {
    long type;
    char body[WATCH_MSG_BODY_SIZE];
  } filler;
  memset(&filler, 0, sizeof filler);
  filler.type = type;
  // The size counts the body alone, not the type word, so one filler takes exactly 144 bytes of
  // the queue's limit. IPC_NOWAIT turns a full queue into false instead of a hang.
  return msgsnd(queue, &filler, sizeof filler.body, IPC_NOWAIT) == 0;
}

// Add, remove and keep-alive when every send fails with errno err, task 0
// registered: what each answers and prints (an add would have taken id 1).
std::vector<CallCase> FailingSends(int* id, int err) {
  // The caller must have task 0 registered: otherwise the add would report id 0, and the remove
  // and notify rows would stop at -3 before sending. A failed remove keeps its slot, which is why
  // notify after it still reaches the send. Notify expects nothing on standard error because
  // keep-alives are reported without the system's reason.
  return {
      {"add", [id] { return WATCH_AddTask(5, id, "lost"); }, -5,
       "[WATCH] WATCH_AddTask() err, message send failed, nTaskID = 1\n",
       PerrorLine("[WATCH] WATCH_AddTask() msgsnd", err)},
      {"remove", [] { return WATCH_RemoveTask(0); }, -4,
       "[WATCH] WATCH_RemoveTask() err, message send failed, nTaskID = 0\n",
       PerrorLine("[WATCH] WATCH_RemoveTask() msgsnd", err)},
      {"notify", [] { return WATCH_NotifyTaskLive(0); }, -4,
       "[WATCH] WATCH_NotifyTaskLive() err, message send failed, nTaskID = 0\n", ""},
  };
}

}  // namespace

// The size comes from a C translation unit, so this compares the C view of the struct with the
// wire size: 152 - 8 with an 8-byte long, 148 - 4 with a 4-byte one.
TEST(WatchHeader, BodyIs144BytesInC) { EXPECT_EQ(watch_c_body_size(), 144); }

TEST(WatchVersion, ExportedTexts) {
  // 25 characters and the terminating zero; the array size is part of the exported declaration.
  EXPECT_EQ(sizeof szVersion_WATCH, 26u);
  EXPECT_STREQ(szVersion_WATCH, "1.0.4.4014 Build 20081210");
  EXPECT_STREQ(Ovinta_Ambarella_version_watch, "BuildAmbarella-1_0_0-333-svn111");
}

TEST_F(WatchTest, AddAliveRemoveMessagesByteForByte) {
  // -7 is neither a task id nor an error value the tests expect in its place, so a stored id can
  // be told from an untouched variable.
  int id = -7;
  Captured add = Capture([&] { return WATCH_AddTask(30, &id, "abc"); });
  EXPECT_EQ(add.result, 0);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(add.out, "[WATCH] WATCH_AddTask() ok, TaskID = 0\n");
  EXPECT_EQ(add.err, "");
  int queue = watchtest::FindQueue();
  ASSERT_GE(queue, 0) << "the first call creates the queue";
  ExpectMessage(queue, WATCH_CMD_ADD, 0, 30, "abc");

  Captured alive = Capture([] { return WATCH_NotifyTaskLive(0); });
  EXPECT_EQ(alive.result, 0);
  EXPECT_EQ(alive.out, "");
  ExpectMessage(queue, WATCH_CMD_ALIVE, 0, 0, "");

  Captured remove = Capture([] { return WATCH_RemoveTask(0); });
  EXPECT_EQ(remove.result, 0);
  EXPECT_EQ(remove.out, "[WATCH] WATCH_RemoveTask() ok, nTaskID = 0\n");
  EXPECT_EQ(remove.err, "");
  ExpectMessage(queue, WATCH_CMD_REMOVE, 0, 0, "");

  // Each of the three calls sent exactly one message, and ExpectMessage has taken them all off.
  EXPECT_EQ(watchtest::QueuedCount(queue), 0);
}

TEST_F(WatchTest, OpensTheQueueTheDaemonMade) {
  // With the queue already present, an exclusive create fails and the library's second msgget
  // opens it. The add must therefore show up under this id.
  int queue = watchtest::OpenQueue();
  ASSERT_GE(queue, 0);
  int id = -1;
  ASSERT_EQ(Capture([&] { return WATCH_AddTask(1, &id, "t"); }).result, 0);
  ExpectMessage(queue, WATCH_CMD_ADD, 0, 1, "t");
}

TEST_F(WatchTest, TenIdsThenFullThenFreedIdIsReused) {
  // Time space and name differ per task, so a message carrying another task's values would be
  // noticed. Each message is taken off at once, which leaves the queue empty for the table below.
  for (int i = 0; i < 10; ++i) {
    std::string name = "task" + std::to_string(i);
    int id = -7;
    Captured got = Capture([&] { return WATCH_AddTask(100 + i, &id, name.c_str()); });
    ASSERT_EQ(got.result, 0) << i;
    EXPECT_EQ(id, i);
    EXPECT_EQ(got.out, "[WATCH] WATCH_AddTask() ok, TaskID = " + std::to_string(i) + "\n");
    ExpectMessage(watchtest::FindQueue(), WATCH_CMD_ADD, i, 100 + i, name);
  }
  int queue = watchtest::FindQueue();

  int id = -7;
  // The order matters: the table is full for the first row, and removing 3 leaves it as the only
  // free slot, so the search from 0 stops there. Removing 7 twice shows that the first removal
  // really cleared the slot.
  RunCases({
      {"eleventh task", [&] { return WATCH_AddTask(5, &id, "more"); }, -4,
       "[WATCH] WATCH_AddTask() err, Task full, MaxID = 10\n", ""},
      {"remove 3", [] { return WATCH_RemoveTask(3); }, 0,
       "[WATCH] WATCH_RemoveTask() ok, nTaskID = 3\n", ""},
      {"reuse 3", [&] { return WATCH_AddTask(5, &id, "again"); }, 0,
       "[WATCH] WATCH_AddTask() ok, TaskID = 3\n", ""},
      {"remove 7", [] { return WATCH_RemoveTask(7); }, 0,
       "[WATCH] WATCH_RemoveTask() ok, nTaskID = 7\n", ""},
      {"remove 7 again", [] { return WATCH_RemoveTask(7); }, -3,
       "[WATCH] WATCH_RemoveTask() err, invalid nTaskID = 7\n", ""},
  });
  EXPECT_EQ(id, 3);
  ExpectMessage(queue, WATCH_CMD_REMOVE, 3, 0, "");
  ExpectMessage(queue, WATCH_CMD_ADD, 3, 5, "again");
  ExpectMessage(queue, WATCH_CMD_REMOVE, 7, 0, "");
  EXPECT_EQ(watchtest::QueuedCount(queue), 0) << "no message for the refused calls";
}

TEST_F(WatchTest, ArgumentErrorsSendNothingAndTouchNoSlot) {
  int kept = -1;
  // Occupies slot 0, so the rows below use id 1 as the unregistered one, and a slot changed by a
  // refused call would show in the last table.
  ASSERT_EQ(Capture([&] { return WATCH_AddTask(5, &kept, "kept"); }).result, 0);
  int queue = watchtest::FindQueue();
  watchtest::Drain(queue);

  int id = -7;
  const std::string add = "[WATCH] WATCH_AddTask() err, ";
  const std::string remove = "[WATCH] WATCH_RemoveTask() err, ";
  const std::string notify = "[WATCH] WATCH_NotifyTaskLive() err, ";
  // Rows with two bad arguments pin the order of the checks: (0, NULL) answers -2 and (5, NULL,
  // NULL) answers -3. A null and an empty name share one answer and one text. -1 and 10 are the
  // values just outside the id range.
  RunCases({
      {"time space 0", [&] { return WATCH_AddTask(0, &id, "t"); }, -2,
       add + "nMaxNotifyTimeSpace = 0\n", ""},
      {"time space negative", [&] { return WATCH_AddTask(-7, &id, "t"); }, -2,
       add + "nMaxNotifyTimeSpace = -7\n", ""},
      {"time space tested before id pointer", [] { return WATCH_AddTask(0, NULL, "t"); }, -2,
       add + "nMaxNotifyTimeSpace = 0\n", ""},
      {"null id pointer", [] { return WATCH_AddTask(5, NULL, "t"); }, -3, add + "pnTaskID = 0\n",
       ""},
      {"id pointer tested before name", [] { return WATCH_AddTask(5, NULL, NULL); }, -3,
       add + "pnTaskID = 0\n", ""},
      {"null name", [&] { return WATCH_AddTask(5, &id, NULL); }, -4, add + "szTaskName is NULL\n",
       ""},
      {"empty name", [&] { return WATCH_AddTask(5, &id, ""); }, -4, add + "szTaskName is NULL\n",
       ""},
      {"remove -1", [] { return WATCH_RemoveTask(-1); }, -2,
       remove + "nMaxTaskID = 10, nTaskID = -1\n", ""},
      {"remove 10", [] { return WATCH_RemoveTask(10); }, -2,
       remove + "nMaxTaskID = 10, nTaskID = 10\n", ""},
      {"remove unregistered", [] { return WATCH_RemoveTask(1); }, -3,
       remove + "invalid nTaskID = 1\n", ""},
      {"notify -1", [] { return WATCH_NotifyTaskLive(-1); }, -2,
       notify + "nMaxTaskID = 10, nTaskID = -1\n", ""},
      {"notify 10", [] { return WATCH_NotifyTaskLive(10); }, -2,
       notify + "nMaxTaskID = 10, nTaskID = 10\n", ""},
      {"notify INT_MIN", [] { return WATCH_NotifyTaskLive(INT_MIN); }, -2,
       notify + "nMaxTaskID = 10, nTaskID = -2147483648\n", ""},
      {"notify unregistered is silent", [] { return WATCH_NotifyTaskLive(1); }, -3, "", ""},
  });
  // The id is stored only after a successful send, so no refused add may have written to it.
  EXPECT_EQ(id, -7);
  EXPECT_EQ(watchtest::QueuedCount(queue), 0);

  // Task 0 is still the only one registered.
  RunCases({{"notify kept", [] { return WATCH_NotifyTaskLive(0); }, 0, "", ""},
            {"next add", [&] { return WATCH_AddTask(5, &id, "next"); }, 0,
             "[WATCH] WATCH_AddTask() ok, TaskID = 1\n", ""}});
}

TEST_F(WatchTest, LongNamesAreCutTo127Characters) {
  const std::string name127(127, 'n');
  // The field has 128 bytes and the copy stops at 127, leaving the last byte zero. The rows sit at
  // the limit (127), one over it (128) and far beyond it (500).
  const struct {
    std::string name;
    std::string sent;
  } cases[] = {
      {name127, name127},
      {name127 + "x", name127},
      {std::string(500, 'y'), std::string(127, 'y')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size());
    int id = -1;
    ASSERT_EQ(Capture([&] { return WATCH_AddTask(5, &id, c.name.c_str()); }).result, 0);
    ExpectMessage(watchtest::FindQueue(), WATCH_CMD_ADD, 0, 5, c.sent);
    // Frees slot 0 again, since each case expects its add to get id 0. The drain that follows
    // discards the removal message, which would otherwise be read in place of the next add.
    ASSERT_EQ(Capture([] { return WATCH_RemoveTask(0); }).result, 0);
    watchtest::Drain(watchtest::FindQueue());
  }
}

// A queue whose byte limit holds one message, with another sender's message
// in it: every send fails at once with EAGAIN.
TEST_F(WatchTest, SendFailuresOnAFullQueue) {
  int kept = -1;
  ASSERT_EQ(Capture([&] { return WATCH_AddTask(5, &kept, "kept"); }).result, 0);
  ASSERT_EQ(kept, 0);
  int queue = watchtest::FindQueue();
  watchtest::Drain(queue);
  // The limit equals one message body. With the filler queued, another send would need 288 bytes
  // against 144 and is refused.
  ASSERT_TRUE(watchtest::SetQueueBytes(queue, WATCH_MSG_BODY_SIZE));
  // Type 99 differs from WATCH_MSG_TYPE, so the filler cannot pass for a message of the library.
  ASSERT_TRUE(SendFiller(queue, 99));

  int id = -7;
  RunCases(FailingSends(&id, EAGAIN));
  EXPECT_EQ(id, -7);
  EXPECT_EQ(watchtest::QueuedCount(queue), 1) << "only the filler";

  // Room again: id 1 was left free and task 0 is still registered.
  ASSERT_EQ(watchtest::Drain(queue), 1);
  // The next table queues three messages of 144 bytes before any is read, 432 bytes in all, so the
  // one-message limit has to go first.
  ASSERT_TRUE(watchtest::SetQueueBytes(queue, 0));
  RunCases({
      {"add again", [&] { return WATCH_AddTask(5, &id, "second"); }, 0,
       "[WATCH] WATCH_AddTask() ok, TaskID = 1\n", ""},
      {"notify kept", [] { return WATCH_NotifyTaskLive(0); }, 0, "", ""},
      {"remove kept", [] { return WATCH_RemoveTask(0); }, 0,
       "[WATCH] WATCH_RemoveTask() ok, nTaskID = 0\n", ""},
  });
  ExpectMessage(queue, WATCH_CMD_ADD, 1, 5, "second");
  ExpectMessage(queue, WATCH_CMD_ALIVE, 0, 0, "");
  ExpectMessage(queue, WATCH_CMD_REMOVE, 0, 0, "");
}

// The daemon restarting removes the queue and makes a new one, or leaves
// it gone for a while. Whichever call comes first afterwards reopens the
// queue (making it when it is missing, as the first call does) and sends
// there; the registered task keeps its id, and later calls go to the new
// queue too.
TEST_F(WatchTest, QueueRemovedUnderARegisteredTask) {
  struct Sent {
    int cmd;
    int task_id;
    int time_space;
    const char* name;
  };
  // Declared before the table because the add row captures it by reference.
  int id = -7;
  // next_id is the lowest free slot once the first call is done: after notify only 0 is taken, so
  // 1; after add 0 and 1 are taken, so 2; after remove none is, so 0.
  const struct {
    CallCase first;  // the first call after the removal
    Sent sent;       // what it sends
    int next_id;     // what a registration gets afterwards
  } cases[] = {
      {{"notify", [] { return WATCH_NotifyTaskLive(0); }, 0, "", ""},
       {WATCH_CMD_ALIVE, 0, 0, ""},
       1},
      {{"add", [&] { return WATCH_AddTask(9, &id, "next"); }, 0,
        "[WATCH] WATCH_AddTask() ok, TaskID = 1\n", ""},
       {WATCH_CMD_ADD, 1, 9, "next"},
       2},
      {{"remove", [] { return WATCH_RemoveTask(0); }, 0,
        "[WATCH] WATCH_RemoveTask() ok, nTaskID = 0\n", ""},
       {WATCH_CMD_REMOVE, 0, 0, ""},
       0},
  };
  // The two rounds take different ways through the reopening: with a new queue the exclusive
  // create fails and the plain open succeeds, without one the create itself succeeds.
  for (bool daemon_made_it : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << c.first.what << (daemon_made_it ? ", new queue" : ", no queue"));
      int kept = -1;
      ASSERT_EQ(Capture([&] { return WATCH_AddTask(5, &kept, "kept"); }).result, 0);
      ASSERT_EQ(kept, 0);
      int old_queue = watchtest::FindQueue();
      ASSERT_EQ(watchtest::Drain(old_queue), 1);
      // Removal takes effect at once, while the library still holds the old id. Its next send
      // fails on that id, which is what triggers the reopening.
      ASSERT_EQ(msgctl(old_queue, IPC_RMID, NULL), 0);
      int new_queue = daemon_made_it ? watchtest::OpenQueue() : -1;
      if (daemon_made_it) {
        // If both ids were equal, the library's stale id would still work and the reopening would
        // not be exercised.
        ASSERT_NE(new_queue, old_queue);
      }

      RunCases({c.first});
      // Can only be looked up now, because in this round the call under test is what creates the
      // queue.
      if (!daemon_made_it) new_queue = watchtest::FindQueue();
      ASSERT_GE(new_queue, 0);
      ExpectMessage(new_queue, c.sent.cmd, c.sent.task_id, c.sent.time_space, c.sent.name);

      int next = -1;
      ASSERT_EQ(Capture([&] { return WATCH_AddTask(3, &next, "after"); }).result, 0);
      EXPECT_EQ(next, c.next_id);
      ExpectMessage(new_queue, WATCH_CMD_ADD, c.next_id, 3, "after");
      EXPECT_EQ(watchtest::FindQueue(), new_queue);
      EXPECT_EQ(watchtest::QueuedCount(new_queue), 0);
      // Every task still registered goes, each with its message.
      Capture([] {
        // Ids that are not registered answer -3 and send nothing, so trying all ten is harmless.
        // This empties the slots for the next case, which again expects id 0.
        for (int task = 0; task < WATCH_MAX_TASK; ++task) WATCH_RemoveTask(task);
        return 0;
      });
      // The "after" task filled the lowest gap, so ids 0 to next_id were all registered: 2, 3 and
      // 1 removal messages for the three cases.
      EXPECT_EQ(watchtest::Drain(new_queue), c.next_id + 1);
    }
  }
}

// Removed and no new one can be made (msgmni 0): each call fails as any
// failed send does, and tries again; once a queue can be made, the task is
// still registered under its id.
TEST_F(WatchTest, QueueRemovedAndNoneCanBeMade) {
  const char kMsgmni[] = "/proc/sys/kernel/msgmni";
  int kept = -1;
  ASSERT_EQ(Capture([&] { return WATCH_AddTask(5, &kept, "kept"); }).result, 0);
  ASSERT_EQ(msgctl(watchtest::FindQueue(), IPC_RMID, NULL), 0);
  std::string old_msgmni;
  ASSERT_TRUE(plexa::sandbox::ReadFile(kMsgmni, &old_msgmni));
  ASSERT_TRUE(plexa::sandbox::WriteFile(kMsgmni, "0\n"));

  int id = -7;
  // The reopening ends with a different errno, but SendMsg puts the send's own back before
  // returning, so the printed reason is EINVAL.
  RunCases(FailingSends(&id, EINVAL));
  EXPECT_EQ(id, -7);
  // The failed retries must not have left a queue behind.
  EXPECT_EQ(watchtest::FindQueue(), -1);

  ASSERT_TRUE(plexa::sandbox::WriteFile(kMsgmni, old_msgmni));
  RunCases(
      {{"notify once a queue can be made", [] { return WATCH_NotifyTaskLive(0); }, 0, "", ""}});
  ExpectMessage(watchtest::FindQueue(), WATCH_CMD_ALIVE, 0, 0, "");
}

// No queue can be made while msgmni (per IPC namespace) is 0: the create
// fails with ENOSPC, the plain open with ENOENT.
TEST_F(WatchTest, UnavailableQueueFailsEveryCallUntilItCanBeOpened) {
  // Once initialised, the library skips InitWatch for good, and these -1 answers could no longer
  // occur.
  WATCH_NEED_OWN_PROCESS();
  const char kMsgmni[] = "/proc/sys/kernel/msgmni";
  std::string old_msgmni;
  ASSERT_TRUE(plexa::sandbox::ReadFile(kMsgmni, &old_msgmni));
  ASSERT_TRUE(plexa::sandbox::WriteFile(kMsgmni, "0\n"));

  // The reason printed is that of the second msgget, the plain open; it replaces the ENOSPC of the
  // create.
  const std::string err = PerrorLine("[Watch Daemon] msgget", ENOENT);
  const std::string open_failed = "[Watch Daemon] msgqueue open failed\n";
  // InitWatch prints its line first, then the task call adds its own. Notify adds none, so its
  // rows expect open_failed alone.
  const std::string add = open_failed + "[WATCH] WATCH_AddTask() err, InitWatch() failed\n";
  const std::string remove = open_failed + "[WATCH] WATCH_RemoveTask() err, InitWatch() failed\n";
  int id = -7;
  // Initialisation comes before the argument checks, so bad arguments also answer -1. The
  // initialised flag is set only on success, which makes every row try again and print the full
  // report.
  RunCases({
      {"add", [&] { return WATCH_AddTask(5, &id, "t"); }, -1, add, err},
      {"add, bad arguments", [] { return WATCH_AddTask(0, NULL, NULL); }, -1, add, err},
      {"remove", [] { return WATCH_RemoveTask(0); }, -1, remove, err},
      {"remove, bad id", [] { return WATCH_RemoveTask(-1); }, -1, remove, err},
      {"notify", [] { return WATCH_NotifyTaskLive(0); }, -1, open_failed, err},
      {"notify, bad id", [] { return WATCH_NotifyTaskLive(10); }, -1, open_failed, err},
  });
  EXPECT_EQ(id, -7);
  EXPECT_EQ(watchtest::FindQueue(), -1);

  ASSERT_TRUE(plexa::sandbox::WriteFile(kMsgmni, old_msgmni));
  RunCases({{"add once the queue can be made", [&] { return WATCH_AddTask(5, &id, "t"); }, 0,
             "[WATCH] WATCH_AddTask() ok, TaskID = 0\n", ""}});
  EXPECT_EQ(id, 0);
  ExpectMessage(watchtest::FindQueue(), WATCH_CMD_ADD, 0, 5, "t");
}

// ftok answers -1 when the path is missing; that key is used as it comes.
TEST_F(WatchTest, MissingPathUsesKeyMinusOne) {
  // An already initialised library would go on using the queue id it holds and never compute the
  // key from the missing path.
  WATCH_NEED_OWN_PROCESS();
  ASSERT_EQ(unlink(WATCH_QUEUE_PATH), 0);
  ASSERT_EQ(watchtest::QueueKey(), -1);
  int id = -1;
  ASSERT_EQ(Capture([&] { return WATCH_AddTask(5, &id, "t"); }).result, 0);
  // Without IPC_CREAT this only finds an existing queue, so it succeeds only if the library made
  // one under key -1.
  int queue = msgget(static_cast<key_t>(-1), 0);
  ASSERT_GE(queue, 0);
  ExpectMessage(queue, WATCH_CMD_ADD, 0, 5, "t");
}

TEST(WatchLog, PrintsAtMost299CharactersAndAnswersTheWholeLength) {
  // The buffer holds 299 characters and the terminating zero. The differing last character of s300
  // is the one that must be lost.
  const std::string s299(299, 'a');
  const std::string s300 = s299 + "b";
  const std::string s1000(1000, 'c');
  // The answer is the untruncated length: 300 for s300, and 1001 for 1000 characters plus the
  // newline, which is itself cut off. No fixture is needed, as WATCH_LOG touches neither queue nor
  // slots.
  RunCases({
      {"formatted, no newline added", [] { return WATCH_LOG("%s=%d;", "n", 42); }, 5, "n=42;", ""},
      {"empty", [] { return WATCH_LOG("%s", ""); }, 0, "", ""},
      {"299 fit", [&] { return WATCH_LOG("%s", s299.c_str()); }, 299, s299, ""},
      {"300 cut", [&] { return WATCH_LOG("%s", s300.c_str()); }, 300, s299, ""},
      {"1000 cut", [&] { return WATCH_LOG("%s\n", s1000.c_str()); }, 1001, s1000.substr(0, 299),
       ""},
      {"null format",
       [] {
         // Reading the pointer through volatile keeps the compiler from seeing a constant null in
         // a call whose format it checks, so the null is met at run time.
         const char* volatile format = NULL;
         return WATCH_LOG(format);
       },
       0, "", ""},
  });
}
