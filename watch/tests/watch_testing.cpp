/*
 * Gives the tests their own view of the message queue through raw System V calls, and catches what
 * a call prints. The key comes from the queue's path, so that file must exist before a lookup;
 * SetUp creates it. Receive decodes one body by byte offset, and ExpectMessage and Drain build on
 * it. TearDown restores the byte limit, empties the queue, removes the tasks, then empties it
 * again.
 */
#include "watch_testing.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include "plexa/sandbox.h"
#include "watch.h"

namespace watchtest {

int QueueKey() { return ftok(WATCH_QUEUE_PATH, WATCH_QUEUE_PROJ_ID); }

bool MakeQueuePath() { return plexa::sandbox::WriteFile(WATCH_QUEUE_PATH, ""); }

int FindQueue() { return msgget(QueueKey(), 0); }

int OpenQueue() { return msgget(QueueKey(), IPC_CREAT | 0666); }

bool SetQueueBytes(int nQueueID, int nBytes) {
  if (nBytes == 0) {
    std::string text = plexa::sandbox::ReadFileOr("/proc/sys/kernel/msgmnb", "16384");
    nBytes = atoi(text.c_str());
  }
  struct msqid_ds stInfo;
  // IPC_SET writes the owner and mode along with the limit, so the present values are read first
  // and sent back unchanged.
  if (msgctl(nQueueID, IPC_STAT, &stInfo) != 0) return false;
  stInfo.msg_qbytes = static_cast<msglen_t>(nBytes);
  return msgctl(nQueueID, IPC_SET, &stInfo) == 0;
}

int QueuedCount(int nQueueID) {
  struct msqid_ds stInfo;
  if (msgctl(nQueueID, IPC_STAT, &stInfo) != 0) return -1;
  return static_cast<int>(stInfo.msg_qnum);
}

namespace {

int ReadInt(const unsigned char* p) {
  int n;
  memcpy(&n, p, sizeof n);
  return n;
}

std::string ReadAll(int fd) {
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  return text;
}

int TempFile() {
  char path[] = "/tmp/watch-capture-XXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0) unlink(path);
  return fd;
}

}  // namespace

bool Receive(int nQueueID, Received* msg) {
  struct {
    long type;
    unsigned char body[512];
  } raw;
  // Bytes the message does not fill stay 0xee, so a short body cannot pass for one with zero
  // fields.
  memset(&raw, 0xee, sizeof raw);
  // Without MSG_NOERROR a body over 512 bytes fails and stays queued instead of being cut.
  ssize_t n = msgrcv(nQueueID, &raw, sizeof raw.body, 0, IPC_NOWAIT);
  if (n < 0) return false;
  msg->type = raw.type;
  msg->size = static_cast<int>(n);
  msg->cmd = ReadInt(raw.body + 0);
  msg->task_id = ReadInt(raw.body + 4);
  msg->time_space = ReadInt(raw.body + 8);
  msg->name_field.assign(reinterpret_cast<const char*>(raw.body + 12), WATCH_TASK_NAME_SIZE);
  msg->reserved = ReadInt(raw.body + 140);
  return true;
}

void ExpectMessage(int nQueueID, int cmd, int task_id, int time_space, const std::string& name) {
  Received msg;
  ASSERT_TRUE(Receive(nQueueID, &msg)) << "no message for cmd " << cmd << " id " << task_id;
  EXPECT_EQ(msg.type, 10);
  EXPECT_EQ(msg.size, 144);
  EXPECT_EQ(msg.cmd, cmd);
  EXPECT_EQ(msg.task_id, task_id);
  EXPECT_EQ(msg.time_space, time_space);
  std::string want_field = name;
  // Padding with NULs makes the comparison cover the bytes after the name too.
  want_field.resize(WATCH_TASK_NAME_SIZE, '\0');
  EXPECT_EQ(msg.name_field, want_field);
  EXPECT_EQ(msg.reserved, 0);
}

int Drain(int nQueueID) {
  int count = 0;
  Received msg;
  while (Receive(nQueueID, &msg)) ++count;
  return count;
}

Captured Capture(const std::function<int()>& fn) {
  Captured captured;
  int out_fd = TempFile();
  int err_fd = TempFile();
  // Text still buffered from before would otherwise end up in the capture files.
  fflush(stdout);
  fflush(stderr);
  int saved_out = dup(1);
  int saved_err = dup(2);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  captured.result = fn();
  fflush(stdout);
  fflush(stderr);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  captured.out = ReadAll(out_fd);
  captured.err = ReadAll(err_fd);
  close(out_fd);
  close(err_fd);
  return captured;
}

std::string PerrorLine(const std::string& what, int err) {
  return what + ": " + strerror(err) + "\n";
}

int CountLines(const std::string& text, const std::string& needle) {
  int count = 0;
  size_t start = 0;
  // A final newline adds no empty line: "a\nb\n" has two. An empty needle matches each line.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.substr(start, end - start).find(needle) != std::string::npos) ++count;
    start = end + 1;
  }
  return count;
}

bool OnlyTestInProcess() { return ::testing::UnitTest::GetInstance()->test_to_run_count() == 1; }

void WatchTest::SetUp() { ASSERT_TRUE(MakeQueuePath()); }

void WatchTest::TearDown() {
  int queue = FindQueue();
  if (queue < 0) return;
  // The limit comes first because removing a task can send a message, which needs room; the second
  // Drain takes those messages.
  SetQueueBytes(queue, 0);
  Drain(queue);
  Capture([] {
    for (int id = 0; id < WATCH_MAX_TASK; ++id) WATCH_RemoveTask(id);
    return 0;
  });
  Drain(queue);
}

}  // namespace watchtest
