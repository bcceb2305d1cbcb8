// watchmon: reads the watch queue and prints every message on one line.
//
//   watchmon [--count N] [--timeout S]
//
// Opens the queue that libwatch sends on (same key; created if missing, so it
// can start before the client) and prints each type-10 message decoded:
//
//   ADD id=0 timespace=30 name="abc"
//   ALIVE id=0 timespace=0 name=""
//   REMOVE id=0 timespace=0 name=""
//
// --count N stops after N messages, --timeout S after S seconds without one.
// The queue is never removed. On a device the real watch daemon reads the
// same queue: the two compete, and each message reaches only one of them.
//
// Exit status: 0 when done (count reached, or timeout without --count), 1
// when the timeout fell before --count messages came or the queue failed,
// 2 for a usage error, 3 when standard output could not be written.
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/time.h>
#include <unistd.h>

#include "plexa/stdout_check.h"
#include "watch.h"

namespace {

const char kUsage[] =
    "usage: watchmon [--count N] [--timeout S] [--help]\n"
    "Prints each type-10 message on the watch queue (ftok of " WATCH_QUEUE_PATH
    ", 'a')\non one line:\n"
    "  ADD|REMOVE|ALIVE id=N timespace=N name=\"...\"\n"
    "  --count N    stop after N messages\n"
    "  --timeout S  stop after S seconds without a message\n"
    "Creates the queue if missing and never removes it. On a device the real watch\n"
    "daemon reads the same queue: the two compete, each message reaches only one.\n"
    "Exit: 0 done, 1 timeout before --count messages or queue error, 2 usage,\n"
    "3 standard output not written.\n";

// A received message: room for more than a body, so that a wrong-sized one
// is reported rather than left blocking the queue.
struct tagRawMsg {
  // cppcheck-suppress unusedStructMember ; written by msgrcv, read by memcpy
  long lMsgType;
  char bytBody[1024];
};

volatile sig_atomic_t g_bTimedOut = 0;

void OnAlarm(int) { g_bTimedOut = 1; }

// Arms SIGALRM for nSeconds, then every second; 0 disarms.
void SetAlarm(int nSeconds) {
  struct itimerval stTimer;
  memset(&stTimer, 0, sizeof stTimer);
  if (nSeconds > 0) {
    stTimer.it_value.tv_sec = nSeconds;
    stTimer.it_interval.tv_sec = 1;
  }
  setitimer(ITIMER_REAL, &stTimer, NULL);
}

// Parses a positive int; false on anything else.
bool ParsePositive(const char* pszText, int* pnValue) {
  char* pszEnd = NULL;
  errno = 0;
  long lValue = strtol(pszText, &pszEnd, 10);
  if (errno != 0 || pszEnd == pszText || *pszEnd != '\0' || lValue <= 0 || lValue > INT_MAX) {
    return false;
  }
  *pnValue = static_cast<int>(lValue);
  return true;
}

const char* CmdName(int nCmd) {
  switch (nCmd) {
    case WATCH_CMD_ADD:
      return "ADD";
    case WATCH_CMD_REMOVE:
      return "REMOVE";
    case WATCH_CMD_ALIVE:
      return "ALIVE";
    default:
      return NULL;
  }
}

// Prints one message; the name up to its zero (at most the field), with
// quotes, backslashes and unprintable bytes escaped.
void PrintMsg(const tagRawMsg& stRaw, ssize_t nSize) {
  if (nSize != WATCH_MSG_BODY_SIZE) {
    printf("BAD size=%ld\n", static_cast<long>(nSize));
    return;
  }
  tagWatchMsg stMsg;
  memcpy(&stMsg, &stRaw, sizeof stMsg);
  const char* pszCmd = CmdName(stMsg.nCmd);
  if (pszCmd != NULL) {
    printf("%s", pszCmd);
  } else {
    printf("CMD(%d)", stMsg.nCmd);
  }
  printf(" id=%d timespace=%d name=\"", stMsg.nTaskID, stMsg.nMaxNotifyTimeSpace);
  for (size_t i = 0; i < sizeof stMsg.szTaskName && stMsg.szTaskName[i] != '\0'; ++i) {
    unsigned char byt = static_cast<unsigned char>(stMsg.szTaskName[i]);
    if (byt == '"' || byt == '\\') {
      printf("\\%c", byt);
    } else if (byt < 0x20 || byt >= 0x7f) {
      printf("\\x%02x", byt);
    } else {
      putchar(byt);
    }
  }
  puts("\"");
}

// Everything but the final check of the output: the exit status.
int Run(int argc, char** argv) {
  int nCount = 0;    // 0: no limit
  int nTimeout = 0;  // 0: wait for ever
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--help") == 0) {
      fputs(kUsage, stdout);
      return 0;
    }
    bool bCount = strcmp(argv[i], "--count") == 0;
    bool bTimeout = strcmp(argv[i], "--timeout") == 0;
    if ((bCount || bTimeout) && i + 1 < argc &&
        ParsePositive(argv[i + 1], bCount ? &nCount : &nTimeout)) {
      ++i;
      continue;
    }
    fprintf(stderr, "watchmon: bad argument \"%s\"\n", argv[i]);
    fputs(kUsage, stderr);
    return 2;
  }

  // Lines reach a pipe reader as they are printed.
  setvbuf(stdout, NULL, _IOLBF, 0);

  key_t nKey = ftok(WATCH_QUEUE_PATH, WATCH_QUEUE_PROJ_ID);
  int nQueueID = msgget(nKey, IPC_CREAT | IPC_EXCL | 0666);
  if (nQueueID == -1) nQueueID = msgget(nKey, IPC_EXCL | 0666);
  if (nQueueID == -1) {
    perror("watchmon: msgget");
    return 1;
  }

  // No SA_RESTART: the alarm interrupts a waiting msgrcv.
  struct sigaction stAction;
  memset(&stAction, 0, sizeof stAction);
  stAction.sa_handler = OnAlarm;
  sigemptyset(&stAction.sa_mask);
  sigaction(SIGALRM, &stAction, NULL);

  int nReceived = 0;
  while (nCount == 0 || nReceived < nCount) {
    // The alarm repeats each second after the first, so one that fires just
    // before msgrcv starts waiting is followed by another that ends the wait.
    g_bTimedOut = 0;
    SetAlarm(nTimeout);
    tagRawMsg stRaw;
    ssize_t nSize = -1;
    errno = EINTR;
    if (!g_bTimedOut) {
      nSize = msgrcv(nQueueID, &stRaw, sizeof stRaw.bytBody, WATCH_MSG_TYPE, MSG_NOERROR);
    }
    int nError = errno;
    SetAlarm(0);
    if (nSize < 0) {
      if (nError == EINTR && g_bTimedOut) return nCount == 0 ? 0 : 1;
      if (nError == EINTR) continue;
      errno = nError;
      perror("watchmon: msgrcv");
      return 1;
    }
    PrintMsg(stRaw, nSize);
    ++nReceived;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return plexa::CheckStdout("watchmon", Run(argc, argv)); }
