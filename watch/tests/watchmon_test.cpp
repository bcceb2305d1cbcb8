// watchmon as built, reading what libwatch sends.
#include <stdio.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/time.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plexa/json_lines.h"
#include "plexa/sandbox.h"
#include "plexa/version.h"
#include "watch.h"
#include "watch_testing.h"

using plexa::sandbox::RunProgram;
using plexa::sandbox::RunProgramWritingTo;
using plexa::sandbox::RunResult;
using watchtest::Capture;
using watchtest::WatchTest;
namespace json = plexa::json;

namespace {

// Sends a body past the library, so a test can choose types, sizes and commands freely. The size
// counts the body alone, without the leading type, and may be at most 512. IPC_NOWAIT makes a full
// queue answer false instead of hanging the test.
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

// The first line of the text output for the queue as the test sees it.
std::string Header(int queue, const char* how) {
  char line[96];
  snprintf(line, sizeof line, "QUEUE key=0x%08x id=%d %s\n",
           static_cast<unsigned>(watchtest::QueueKey()), queue, how);
  return line;
}

// Has no newline: the tests append one, or first the " (last read by pid N)" part that watchmon
// adds when the queue has had a reader.
const char kExisted[] =
    "watchmon: warning: the queue existed already; another reader (the watch daemon) may take "
    "messages before watchmon sees them";

// Every kind of message: three from the library (one name with odd bytes),
// a type the daemon does not read, a body of the wrong size, an unknown
// command.
void SendEveryKind(int* queue) {
  int id = -1;
  // This must come first: FindQueue only looks for a queue, so the library has to have made it by
  // then. The task must also get id 0, since the calls below and the expected lines name it by
  // that number.
  ASSERT_EQ(Capture([&] { return WATCH_AddTask(30, &id, "abc"); }).result, 0);
  *queue = watchtest::FindQueue();
  ASSERT_GE(*queue, 0);
  // Sits between messages that watchmon reads, which shows that it passes over other types without
  // stopping, counting or removing them.
  ASSERT_TRUE(SendRaw(*queue, 11, "x", 1));
  // The space after \x01 ends the hex escape; a d right behind it would be read as a third digit.
  // The name thus holds a quote, a backslash, a control byte and a byte above ASCII.
  ASSERT_EQ(Capture([&] { return WATCH_AddTask(7, &id, "a\"b\\c\x01 d\xe9"); }).result, 0);
  ASSERT_EQ(Capture([] { return WATCH_NotifyTaskLive(0); }).result, 0);
  ASSERT_EQ(Capture([] { return WATCH_RemoveTask(0); }).result, 0);
  ASSERT_TRUE(SendRaw(*queue, WATCH_MSG_TYPE, "short", 5));
  // Command 9, id 4, timespace 2; the remaining ints are zero, so the name is empty. The size is
  // right, so only the command is unknown.
  int odd_cmd[WATCH_MSG_BODY_SIZE / sizeof(int)] = {9, 4, 2};
  ASSERT_TRUE(SendRaw(*queue, WATCH_MSG_TYPE, odd_cmd, sizeof odd_cmd));
}

// A message's JSON object without its time.
json::Object Message(const char* cmd, int code, int id, int timespace, const std::string& name) {
  return {{"cmd", json::String(cmd)},
          {"code", json::Number(std::to_string(code))},
          {"id", json::Number(std::to_string(id))},
          {"timespace", json::Number(std::to_string(timespace))},
          {"name", json::String(name)}};
}

double Now() {
  struct timeval now;
  gettimeofday(&now, nullptr);
  return static_cast<double>(now.tv_sec) + now.tv_usec / 1e6;
}

// A time as text lines show it, "2025-06-01T12:00:00[.123]Z": seconds since
// 1970, or -1 when it is not one.
double TextTime(const std::string& text) {
  static const std::regex kTime(R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(\.\d{3})?Z)");
  std::smatch m;
  if (!std::regex_match(text, m, kTime)) return -1;
  struct tm tm = {};
  // struct tm counts years from 1900 and months from 0, so 2025-06 becomes 125 and 5.
  tm.tm_year = std::stoi(m[1]) - 1900;
  tm.tm_mon = std::stoi(m[2]) - 1;
  tm.tm_mday = std::stoi(m[3]);
  tm.tm_hour = std::stoi(m[4]);
  tm.tm_min = std::stoi(m[5]);
  tm.tm_sec = std::stoi(m[6]);
  // timegm reads the fields as UTC, as the Z says, whatever the local time zone is. Group 7
  // includes its dot, so ".123" converts straight to 0.123.
  return static_cast<double>(timegm(&tm)) + (m[7].matched ? std::stod(m[7]) : 0);
}

// Text output without the time that starts each line; each time must be
// the wall clock's between before and after, to the millisecond, and
// never go back.
std::string WithoutTimes(const std::string& out, double before, double after) {
  std::string rest;
  double last = 0;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    size_t blank = line.find(' ');
    double time = TextTime(line.substr(0, blank));
    // The date and time up to the seconds take 19 characters, so the dot of the milliseconds must
    // be at index 19.
    EXPECT_EQ(line.find('.'), 19u) << line << ": to the millisecond";
    // A printed time cut to milliseconds can lie just below the clock reading: 10.0007 shows as
    // 10.000. The margin of 0.001 allows for that. A malformed time gives -1 and fails here.
    EXPECT_GE(time, before - 0.001) << line;
    EXPECT_LE(time, after + 0.001) << line;
    EXPECT_GE(time, last) << line;
    last = time;
    rest += (blank == std::string::npos ? "" : line.substr(blank + 1)) + "\n";
  }
  return rest;
}

// watchmon as built, its text lines without their times.
RunResult RunWatchmon(const std::vector<std::string>& args) {
  double before = Now();
  RunResult r = RunProgram(WATCHMON_PATH, args);
  // The second Now() is read after the run has ended, so the two readings enclose the times it
  // printed. This suits text output only, as JSON lines do not start with a time.
  r.out = WithoutTimes(r.out, before, Now());
  return r;
}

}  // namespace

TEST_F(WatchTest, WatchmonPrintsEachMessageOnOneLine) {
  int queue = -1;
  // An ASSERT inside the helper only returns from the helper; this macro makes its failure end the
  // test as well.
  ASSERT_NO_FATAL_FAILURE(SendEveryKind(&queue));

  // Seven messages are queued, but the one of type 11 does not count, so six end the run well
  // before the timeout. The malformed and the unknown one do count.
  RunResult r = RunWatchmon({"--count", "6", "--timeout", "30"});
  EXPECT_EQ(r.status, 0);
  // The literals double the backslashes: watchmon puts one before a quote or a backslash in a
  // name, and writes other odd bytes as \x with two hex digits.
  EXPECT_EQ(r.out, Header(queue, "existing") +
                       "ADD id=0 timespace=30 name=\"abc\"\n"
                       "ADD id=1 timespace=7 name=\"a\\\"b\\\\c\\x01 d\\xe9\"\n"
                       "ALIVE id=0 timespace=0 name=\"\" added=\"abc\"\n"
                       "REMOVE id=0 timespace=0 name=\"\" added=\"abc\"\n"
                       "BAD size=5\n"
                       "CMD(9) id=4 timespace=2 name=\"\"\n");
  EXPECT_EQ(r.err, std::string(kExisted) + "\n");
  EXPECT_EQ(watchtest::QueuedCount(queue), 1) << "the type-11 message is left";
}

// The same messages as JSON lines: a header object, then one object per
// message, every name byte given back by a JSON parser, wall-clock times.
TEST_F(WatchTest, WatchmonJson) {
  int queue = -1;
  ASSERT_NO_FATAL_FAILURE(SendEveryKind(&queue));

  double before = Now();
  RunResult r = RunProgram(WATCHMON_PATH, {"--json", "--count", "6", "--timeout", "30"});
  double after = Now();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, std::string(kExisted) + "\n");
  json::Parsed parsed = json::ParseLines(r.out);
  ASSERT_TRUE(parsed.ok) << parsed.error << r.out;
  // The header object and six messages.
  ASSERT_EQ(parsed.objects.size(), 7u);

  using Keys = std::vector<std::string>;
  const Keys kMessage = {"time", "cmd", "code", "id", "timespace", "name"};
  const Keys kNamedMessage = {"time", "cmd", "code", "id", "timespace", "name", "added"};
  json::Object alive = Message("ALIVE", 3, 0, 0, "");
  json::Object remove = Message("REMOVE", 2, 0, 0, "");
  alive["added"] = remove["added"] = json::String("abc");
  const Keys expected_keys[] = {
      {"time", "queue_key", "queue_id", "created"},
      kMessage,
      kMessage,
      kNamedMessage,
      kNamedMessage,
      {"time", "cmd", "size"},
      kMessage,
  };
  const json::Object expected[] = {
      {{"queue_key", json::Number(std::to_string(watchtest::QueueKey()))},
       {"queue_id", json::Number(std::to_string(queue))},
       {"created", json::Value{'b', "false"}}},
      Message("ADD", 1, 0, 30, "abc"),
      Message("ADD", 1, 1, 7, "a\"b\\c\x01 d\xe9"),
      alive,
      remove,
      {{"cmd", json::String("BAD")}, {"size", json::Number("5")}},
      Message("CMD(9)", 9, 4, 2, ""),
  };
  double last = 0;
  for (size_t i = 0; i < parsed.objects.size(); ++i) {
    SCOPED_TRACE(i);
    json::Object object = parsed.objects[i];
    // The order of the keys is checked here, apart from their values, which are compared below
    // once the time is gone.
    EXPECT_EQ(parsed.keys[i], expected_keys[i]);
    // Must stop the test, since std::stod on a text that is not a number would throw.
    ASSERT_EQ(object["time"].kind, 'n');
    double time = std::stod(object["time"].text);
    EXPECT_GE(time, last) << "times never go back";
    EXPECT_GE(time, before - 1) << "seconds since 1970";
    EXPECT_LE(time, after + 1);
    last = time;
    object.erase("time");
    EXPECT_EQ(object, expected[i]);
  }
}

TEST_F(WatchTest, WatchmonStartedFirstMakesTheQueueTheClientUses) {
  // Written by the monitor thread, so it may be read only after the join.
  RunResult r;
  std::thread monitor([&] { r = RunWatchmon({"--count", "1", "--timeout", "60"}); });
  // Wait for the monitor to make the queue (bounded: it may be emulated).
  for (int i = 0; i < 6000 && watchtest::FindQueue() < 0; ++i) usleep(10 * 1000);
  int queue = watchtest::FindQueue();
  // Not an ASSERT: returning before the join would destroy a running std::thread, which ends the
  // whole process.
  EXPECT_GE(queue, 0);
  int id = -1;
  int answer = Capture([&] { return WATCH_AddTask(12, &id, "late"); }).result;
  monitor.join();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Header(queue, "created") + "ADD id=0 timespace=12 name=\"late\"\n");
  EXPECT_EQ(r.err, "") << "a queue it made has no other reader yet";
}

// A queue that existed gets the warning, naming the last reader when there
// was one; the end of a wait is one line, and the status tells whether
// --count was reached.
TEST_F(WatchTest, WatchmonWarningsAndTimeouts) {
  // The reader named is this test process, because Drain below is what takes the message.
  const std::string kLastRead = " (last read by pid " + std::to_string(getpid()) + ")";
  struct {
    const char* what;
    int queued;  // messages sent before the run; -1: no queue
    bool read_here;
    std::vector<std::string> args;
    // A timeout is a normal end, status 0, when no --count was given; it gives 1 when --count was
    // not reached.
    int status;
    int lines;  // of standard output, the header included
    std::string err;
  } const cases[] = {
      {"no queue, nothing comes",
       -1,
       false,
       {"--timeout", "1"},
       0,
       1,
       "watchmon: timeout: no message for 1 s; 0 received\n"},
      {"fewer than --count",
       1,
       false,
       {"--count", "2", "--timeout", "1"},
       1,
       2,
       std::string(kExisted) + "\nwatchmon: timeout: no message for 1 s; 1 of 2 received\n"},
      {"--count reached",
       2,
       false,
       {"--count", "2", "--timeout", "1"},
       0,
       3,
       std::string(kExisted) + "\n"},
      {"read before by another process",
       1,
       true,
       {"--timeout", "1", "--json"},
       0,
       2,
       std::string(kExisted) + kLastRead + "\nwatchmon: timeout: no message for 1 s; 1 received\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int queue = watchtest::FindQueue();
    if (queue >= 0) {
      // Each case starts without a queue, since a leftover one would bring its messages, its last
      // reader and the warning into the next case.
      ASSERT_EQ(msgctl(queue, IPC_RMID, nullptr), 0);
    }
    if (c.queued >= 0) {
      queue = watchtest::OpenQueue();
      ASSERT_GE(queue, 0);
      // Only the command is set; id, timespace and name are zero.
      int body[WATCH_MSG_BODY_SIZE / sizeof(int)] = {WATCH_CMD_ALIVE};
      // One extra message is sent and taken back, which records this process as the last reader.
      // It is gone before the run, so it is not part of queued.
      if (c.read_here) {
        ASSERT_TRUE(SendRaw(queue, WATCH_MSG_TYPE, body, sizeof body));
        ASSERT_EQ(watchtest::Drain(queue), 1);
      }
      for (int i = 0; i < c.queued; ++i) {
        ASSERT_TRUE(SendRaw(queue, WATCH_MSG_TYPE, body, sizeof body));
      }
    }
    RunResult r = RunProgram(WATCHMON_PATH, c.args);
    EXPECT_EQ(r.status, c.status);
    // The empty needle matches each line, so this counts them all: two queued messages and the
    // header give 3.
    EXPECT_EQ(watchtest::CountLines(r.out, ""), c.lines) << r.out;
    EXPECT_EQ(r.err, c.err);
  }
}

// A queue it may not open: status 4 and the reason, as an unprivileged user
// (root opens every queue).
TEST_F(WatchTest, WatchmonQueueNotOpened) {
  // The mode takes effect only if this call creates the queue; 0600 then shuts out users other
  // than the owner.
  ASSERT_GE(msgget(watchtest::QueueKey(), IPC_CREAT | 0600), 0);
  const char kErr[] = "/tmp/watchmon-err";
  int status = plexa::sandbox::RunAsNobody([&] {
    RunResult r = RunProgram(WATCHMON_PATH, {"--timeout", "1"});
    // The callback can answer only a number, so the error text goes through a file. 99 differs
    // from the expected 4, so a failed write or unexpected output fails the check below.
    if (!plexa::sandbox::WriteFile(kErr, r.err) || !r.out.empty()) return 99;
    return r.status;
  });
  EXPECT_EQ(status, 4);
  EXPECT_EQ(plexa::sandbox::ReadFileOr(kErr), "watchmon: msgget: Permission denied\n");
}

// Lines that cannot be written (a full disk) make the run fail.
TEST_F(WatchTest, WatchmonOutputNotWritten) {
  int id = -1;
  // One message is enough: only the first of the three runs reads the queue.
  ASSERT_EQ(Capture([&] { return WATCH_AddTask(30, &id, "abc"); }).result, 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--count", "1", "--timeout", "30"},
        std::vector<std::string>{"--help"}, std::vector<std::string>{"--version"}}) {
    SCOPED_TRACE(args[0]);
    // Writing to /dev/full fails with "No space left on device", so it acts as a full disk.
    RunResult r = RunProgramWritingTo("/dev/full", WATCHMON_PATH, args);
    EXPECT_EQ(r.status, 3);
    // Searched for rather than compared whole, since the first run also prints the warning about
    // an existing queue.
    EXPECT_NE(r.err.find("watchmon: cannot write standard output"), std::string::npos) << r.err;
  }
  // The message leaves the queue before its line is written, so a failed write does not put it
  // back.
  EXPECT_EQ(watchtest::QueuedCount(watchtest::FindQueue()), 0) << "the message was taken";
}

TEST(Watchmon, HelpVersionAndBadArguments) {
  RunResult help = RunProgram(WATCHMON_PATH, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // rfind with position 0 can match only at the start, so 0 means that the text begins with the
  // usage line.
  EXPECT_EQ(
      help.out.rfind("usage: watchmon [--count N] [--timeout S] [--json] [--key KEY] [--stat] "
                     "[--help] [--version]\n",
                     0),
      0u);
  for (const char* text : {"Warning: watchmon takes the messages", "--json",
                           "Exit status:", "  1  the timeout fell before --count messages came"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(RunProgram(WATCHMON_PATH, {"-h"}).out, help.out);

  RunResult version = RunProgram(WATCHMON_PATH, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "watchmon " PLEXA_VERSION "\n");

  // 0x100000000 is 2^32, one more than the largest key that fits, 4294967295. Key 0 is
  // IPC_PRIVATE, which would make a new queue instead of naming one. "2x" and "0x1g" begin as
  // numbers but end in other characters.
  const std::vector<std::vector<std::string>> bad = {{"--count"},         {"--count", "0"},
                                                     {"--timeout", "-1"}, {"--count", "2x"},
                                                     {"extra"},           {"--key"},
                                                     {"--key", "0"},      {"--key", "-1"},
                                                     {"--key", "0x1g"},   {"--key", "0x100000000"}};
  for (const auto& args : bad) {
    SCOPED_TRACE(args.back());
    RunResult r = RunProgram(WATCHMON_PATH, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The message names the first argument, not the value: "--count" "2x" is reported as
    // "--count". The trace above shows the value, which tells such cases apart.
    EXPECT_EQ(r.err, "watchmon: bad argument \"" + args.front() +
                         "\"; usage: watchmon [--count N] [--timeout S] [--json] [--key KEY] "
                         "[--stat] [--help] [--version]\n");
  }
  // Each option is valid alone; the pair is refused, with a message that gives the reason instead
  // of naming an argument.
  RunResult stat = RunProgram(WATCHMON_PATH, {"--stat", "--count", "1"});
  EXPECT_EQ(stat.status, 2);
  EXPECT_EQ(stat.err.rfind("watchmon: --stat reads no message: no --count or --timeout with it; "
                           "usage: watchmon ",
                           0),
            0u)
      << stat.err;
}

namespace {

// A message body as the library lays it out.
struct Body {
  int cmd;
  int id;
  int timespace;
  char name[WATCH_TASK_NAME_SIZE];
  int reserved;
};
// Bodies are sent as raw bytes, so padding or a changed field size would shift what the reader
// decodes. The fields take 12 + 128 + 4 = 144 bytes.
static_assert(sizeof(Body) == WATCH_MSG_BODY_SIZE, "the body of a message");

}  // namespace

// ALIVE and REMOVE carry no name: each line shows the name of the last ADD
// seen for its id (from whichever process), marked added=.
TEST_F(WatchTest, WatchmonNamesTheLastAddOfAnId) {
  // The order matters, as the cases form one sequence. Id 0 is "cam" until the second ADD makes it
  // "osd", and REMOVE does not forget the name, so the ALIVE after it still shows "osd". Ids 3 and
  // 42 had no ADD and show no added=.
  struct {
    Body body;
    std::string line;
  } const cases[] = {
      {{WATCH_CMD_ADD, 0, 30, "cam", 0}, "ADD id=0 timespace=30 name=\"cam\""},
      {{WATCH_CMD_ALIVE, 0, 0, "", 0}, "ALIVE id=0 timespace=0 name=\"\" added=\"cam\""},
      {{WATCH_CMD_ADD, 0, 5, "osd", 0}, "ADD id=0 timespace=5 name=\"osd\""},  // another process
      {{WATCH_CMD_REMOVE, 0, 0, "", 0}, "REMOVE id=0 timespace=0 name=\"\" added=\"osd\""},
      {{WATCH_CMD_ALIVE, 0, 0, "", 0}, "ALIVE id=0 timespace=0 name=\"\" added=\"osd\""},
      {{WATCH_CMD_ALIVE, 3, 0, "", 0}, "ALIVE id=3 timespace=0 name=\"\""},  // no ADD seen
      {{WATCH_CMD_REMOVE, 42, 0, "", 0}, "REMOVE id=42 timespace=0 name=\"\""},
  };
  int queue = watchtest::OpenQueue();
  ASSERT_GE(queue, 0);
  std::string expected = Header(queue, "existing");
  for (const auto& c : cases) {
    ASSERT_TRUE(SendRaw(queue, WATCH_MSG_TYPE, &c.body, sizeof c.body));
    expected += c.line + "\n";
  }
  // All messages are queued before the start, so the header says "existing" and the count ends the
  // run without waiting for the timeout.
  RunResult r = RunWatchmon({"--count", std::to_string(std::size(cases)), "--timeout", "30"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, expected);
}

// Without the path the key comes from, watchmon says so and stops, unless
// --key names the queue.
TEST_F(WatchTest, WatchmonNeedsTheKeyPathOrAKey) {
  // SetUp has just made the file. With it gone, FindQueue in TearDown finds no queue and the
  // clean-up ends early, which is enough here because no task was added.
  ASSERT_EQ(unlink(WATCH_QUEUE_PATH), 0);
  const std::string kNoPath = "watchmon: the queue's key comes from " WATCH_QUEUE_PATH
                              ": No such file or directory (--key KEY names a queue)\n";
  // The third case expects id=0, which the kernel gives to the first queue of an IPC namespace, so
  // no queue may have been made there before. The last case shows that --stat does not create a
  // missing queue.
  struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } const cases[] = {
      {{"--timeout", "1"}, 4, "", kNoPath},
      {{"--stat"}, 4, "", kNoPath},
      {{"--key", "0x61010203", "--timeout", "1"},
       0,
       "QUEUE key=0x61010203 id=0 created\n",
       "watchmon: timeout: no message for 1 s; 0 received\n"},
      {{"--key", "4294967295", "--stat"}, 4, "", "watchmon: queue key=0xffffffff: no such queue\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    RunResult r = RunWatchmon(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  // ftok answers -1 for a missing path, which as a key is 0xffffffff. Passing that on to msgget
  // with IPC_CREAT would have left a queue under this key.
  EXPECT_EQ(msgget(static_cast<key_t>(0xffffffff), 0), -1) << "no queue made for a missing path";
}

// --stat prints what msgctl says of the queue and takes nothing from it.
TEST_F(WatchTest, WatchmonStatTakesNothing) {
  int id = -1;
  ASSERT_EQ(Capture([&] { return WATCH_AddTask(30, &id, "abc"); }).result, 0);
  ASSERT_EQ(Capture([&] { return WATCH_NotifyTaskLive(id); }).result, 0);
  int queue = watchtest::FindQueue();
  ASSERT_GE(queue, 0);
  struct msqid_ds info;
  // Taken before watchmon runs, after the last send, so its limit and times are what both reports
  // must show.
  ASSERT_EQ(msgctl(queue, IPC_STAT, &info), 0);
  const std::string pid = std::to_string(getpid());
  const std::string max_bytes = std::to_string(info.msg_qbytes);

  RunResult text = RunWatchmon({"--stat"});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.err, "");
  // Two bodies of 144 bytes make 288. This process sent both, so its pid is the last sender.
  // Receive pid 0 and "never" hold only for a queue that nobody has read from yet.
  std::regex stat("STAT messages=2 bytes=288 max_bytes=" + max_bytes + " last_send_pid=" + pid +
                  " last_send=(\\S+) last_receive_pid=0 last_receive=never changed=(\\S+)\n");
  const std::string header = Header(queue, "existing");
  ASSERT_EQ(text.out.rfind(header, 0), 0u) << text.out;
  std::smatch m;
  // regex_match must cover the whole text, so the header is cut off first and anything after the
  // STAT line fails.
  std::string rest = text.out.substr(header.size());
  ASSERT_TRUE(std::regex_match(rest, m, stat)) << rest;
  // The queue keeps whole seconds, so these times have no milliseconds, a form TextTime accepts
  // too.
  EXPECT_EQ(TextTime(m[1]), static_cast<double>(info.msg_stime));
  EXPECT_EQ(TextTime(m[2]), static_cast<double>(info.msg_ctime));

  // Names the same queue by its key in decimal, so --key is tried on a queue that exists.
  RunResult js = RunProgram(WATCHMON_PATH,
                            {"--stat", "--json", "--key", std::to_string(watchtest::QueueKey())});
  EXPECT_EQ(js.status, 0);
  json::Parsed parsed = json::ParseLines(js.out);
  ASSERT_TRUE(parsed.ok) << parsed.error << js.out;
  ASSERT_EQ(parsed.objects.size(), 2u);
  // Object 0 is the header. Here the times are plain seconds, and the receive time, "never" in the
  // text form, is null.
  json::Object object = parsed.objects[1];
  object.erase("time");
  EXPECT_EQ(object, (json::Object{{"messages", json::Number("2")},
                                  {"bytes", json::Number("288")},
                                  {"max_bytes", json::Number(max_bytes)},
                                  {"last_send_pid", json::Number(pid)},
                                  {"last_send_time", json::Number(std::to_string(info.msg_stime))},
                                  {"last_receive_pid", json::Number("0")},
                                  {"last_receive_time", json::Value{'z', "null"}},
                                  {"change_time", json::Number(std::to_string(info.msg_ctime))}}));
  EXPECT_EQ(watchtest::QueuedCount(queue), 2) << "nothing taken";
}
