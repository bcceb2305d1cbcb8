// watchmon: reads the watch queue and prints every message on one line.
// Run "watchmon --help" for the usage.
//
// Opens the queue that libwatch sends on (same key; created if missing, so it
// can start before the client), says which queue it is on a first line, and
// prints each type-10 message decoded, as text or as JSON. The queue is never
// removed. On a device the real watch daemon reads the same queue: the two
// compete, and each message reaches only one of them.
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

#include "plexa/json_text.h"
#include "plexa/stdout_check.h"
#include "plexa/version.h"
#include "watch.h"

namespace {

const char kUsageLine[] = "usage: watchmon [--count N] [--timeout S] [--json] [--help] [--version]";

const char kHelp[] =
    "Prints each type-10 message on the watch queue, the one keyed by\n"
    "ftok(\"" WATCH_QUEUE_PATH
    "\", 'a'), on one line, after a\n"
    "first line naming the queue:\n"
    "  QUEUE key=0xKKKKKKKK id=N created|existing\n"
    "  ADD|REMOVE|ALIVE id=N timespace=N name=\"...\"\n"
    "(CMD(N) for an unknown command, BAD size=N for a body of the wrong size).\n"
    "\n"
    "Options:\n"
    "  --count N    stop after N messages\n"
    "  --timeout S  stop after S seconds without a message; says so on standard\n"
    "               error\n"
    "  --json       one JSON object a line instead: first {\"time\", \"queue_key\",\n"
    "               \"queue_id\", \"created\"}, then for each message {\"time\", \"cmd\",\n"
    "               \"code\", \"id\", \"timespace\", \"name\"} ({\"time\", \"cmd\": \"BAD\",\n"
    "               \"size\"} for a wrong size); time is seconds since 1970 (UTC),\n"
    "               to the microsecond\n"
    "  -h, --help   print this text\n"
    "  --version    print the release\n"
    "\n"
    "Warning: watchmon takes the messages it prints off the queue. On a device the\n"
    "watch daemon reads the same queue: each message reaches only one of the two,\n"
    "so watchmon misses what the daemon takes, and what watchmon takes never\n"
    "reaches the daemon, which may then think a task dead. Use it for tests and\n"
    "field checks only. It warns on start when the queue existed already.\n"
    "Creates the queue if missing and never removes it.\n"
    "\n"
    "Exit status:\n"
    "  0  done: --count messages came, or the timeout fell without --count\n"
    "  1  the timeout fell before --count messages came\n"
    "  2  usage error\n"
    "  3  standard output could not be written\n"
    "  4  the queue could not be opened or read\n";

// Exit statuses besides 0, 2 and plexa::kStdoutFailed.
constexpr int kTimedOut = 1;
constexpr int kQueueFailed = 4;

// A received message: room for more than a body, so that a wrong-sized one
// is reported rather than left blocking the queue.
struct tagRawMsg {
  // cppcheck-suppress unusedStructMember ; written by msgrcv, read by memcpy
  long lMsgType;
  char bytBody[1024];
};

struct Options {
  int nCount;    // 0: no limit
  int nTimeout;  // 0: wait for ever
  bool bJson;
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

// The first member of every JSON line: the time of the wall clock.
void PrintJsonTime() {
  struct timeval stNow;
  gettimeofday(&stNow, NULL);
  printf("{\"time\":%lld.%06ld", static_cast<long long>(stNow.tv_sec),
         static_cast<long>(stNow.tv_usec));
}

// The task name up to its zero, at most the field: escaped for text (quotes,
// backslashes and unprintable bytes) or as a JSON string.
void PrintName(const tagWatchMsg& stMsg, bool bJson) {
  size_t nLen = strnlen(stMsg.szTaskName, sizeof stMsg.szTaskName);
  if (bJson) {
    plexa::WriteJsonString(stdout, stMsg.szTaskName, nLen);
    return;
  }
  putchar('"');
  for (size_t i = 0; i < nLen; ++i) {
    unsigned char byt = static_cast<unsigned char>(stMsg.szTaskName[i]);
    if (byt == '"' || byt == '\\') {
      printf("\\%c", byt);
    } else if (byt < 0x20 || byt >= 0x7f) {
      printf("\\x%02x", byt);
    } else {
      putchar(byt);
    }
  }
  putchar('"');
}

// Prints one message on one line.
void PrintMsg(const tagRawMsg& stRaw, ssize_t nSize, bool bJson) {
  if (bJson) PrintJsonTime();
  if (nSize != WATCH_MSG_BODY_SIZE) {
    printf(bJson ? ",\"cmd\":\"BAD\",\"size\":%ld}\n" : "BAD size=%ld\n", static_cast<long>(nSize));
    return;
  }
  tagWatchMsg stMsg;
  memcpy(&stMsg, &stRaw, sizeof stMsg);
  char szCmd[32];
  const char* pszCmd = CmdName(stMsg.nCmd);
  if (pszCmd != NULL) {
    snprintf(szCmd, sizeof szCmd, "%s", pszCmd);
  } else {
    snprintf(szCmd, sizeof szCmd, "CMD(%d)", stMsg.nCmd);
  }
  if (bJson) {
    printf(",\"cmd\":\"%s\",\"code\":%d,\"id\":%d,\"timespace\":%d,\"name\":", szCmd, stMsg.nCmd,
           stMsg.nTaskID, stMsg.nMaxNotifyTimeSpace);
    PrintName(stMsg, true);
    puts("}");
  } else {
    printf("%s id=%d timespace=%d name=", szCmd, stMsg.nTaskID, stMsg.nMaxNotifyTimeSpace);
    PrintName(stMsg, false);
    putchar('\n');
  }
}

// The first line: which queue, and whether this run made it.
void PrintHeader(key_t nKey, int nQueueID, bool bCreated, bool bJson) {
  if (bJson) {
    PrintJsonTime();
    printf(",\"queue_key\":%ld,\"queue_id\":%d,\"created\":%s}\n", static_cast<long>(nKey),
           nQueueID, bCreated ? "true" : "false");
  } else {
    printf("QUEUE key=0x%08lx id=%d %s\n", static_cast<unsigned long>(nKey) & 0xffffffffUL,
           nQueueID, bCreated ? "created" : "existing");
  }
}

// A queue this run did not make may have another reader: the daemon.
void WarnOfOtherReaders(int nQueueID) {
  struct msqid_ds stInfo;
  memset(&stInfo, 0, sizeof stInfo);
  char szLast[48] = "";
  if (msgctl(nQueueID, IPC_STAT, &stInfo) == 0 && stInfo.msg_lrpid != 0) {
    snprintf(szLast, sizeof szLast, " (last read by pid %ld)", static_cast<long>(stInfo.msg_lrpid));
  }
  fprintf(stderr,
          "watchmon: warning: the queue existed already; another reader (the watch daemon)"
          " may take messages before watchmon sees them%s\n",
          szLast);
}

// Parses the arguments into *pOptions: -1 to go on, else the exit status
// (help and version printed, or a usage error reported).
int ParseArgs(int argc, char** argv, Options* pOptions) {
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      printf("%s\n%s", kUsageLine, kHelp);
      return 0;
    }
    if (strcmp(argv[i], "--version") == 0) {
      printf("watchmon %s\n", PLEXA_VERSION);
      return 0;
    }
    if (strcmp(argv[i], "--json") == 0) {
      pOptions->bJson = true;
      continue;
    }
    bool bCount = strcmp(argv[i], "--count") == 0;
    bool bTimeout = strcmp(argv[i], "--timeout") == 0;
    if ((bCount || bTimeout) && i + 1 < argc &&
        ParsePositive(argv[i + 1], bCount ? &pOptions->nCount : &pOptions->nTimeout)) {
      ++i;
      continue;
    }
    fprintf(stderr, "watchmon: bad argument \"%s\"; %s\n", argv[i], kUsageLine);
    return 2;
  }
  return -1;
}

// Everything but the final check of the output: the exit status.
int Run(int argc, char** argv) {
  Options tOptions = {0, 0, false};
  int nStatus = ParseArgs(argc, argv, &tOptions);
  if (nStatus >= 0) return nStatus;

  // Lines reach a pipe reader as they are printed.
  setvbuf(stdout, NULL, _IOLBF, 0);

  key_t nKey = ftok(WATCH_QUEUE_PATH, WATCH_QUEUE_PROJ_ID);
  int nQueueID = msgget(nKey, IPC_CREAT | IPC_EXCL | 0666);
  bool bCreated = nQueueID != -1;
  if (!bCreated) nQueueID = msgget(nKey, IPC_EXCL | 0666);
  if (nQueueID == -1) {
    perror("watchmon: msgget");
    return kQueueFailed;
  }
  PrintHeader(nKey, nQueueID, bCreated, tOptions.bJson);
  if (!bCreated) WarnOfOtherReaders(nQueueID);

  // No SA_RESTART: the alarm interrupts a waiting msgrcv.
  struct sigaction stAction;
  memset(&stAction, 0, sizeof stAction);
  stAction.sa_handler = OnAlarm;
  sigemptyset(&stAction.sa_mask);
  sigaction(SIGALRM, &stAction, NULL);

  int nReceived = 0;
  while (tOptions.nCount == 0 || nReceived < tOptions.nCount) {
    // The alarm repeats each second after the first, so one that fires just
    // before msgrcv starts waiting is followed by another that ends the wait.
    g_bTimedOut = 0;
    SetAlarm(tOptions.nTimeout);
    tagRawMsg stRaw;
    ssize_t nSize = -1;
    errno = EINTR;
    if (!g_bTimedOut) {
      nSize = msgrcv(nQueueID, &stRaw, sizeof stRaw.bytBody, WATCH_MSG_TYPE, MSG_NOERROR);
    }
    int nError = errno;
    SetAlarm(0);
    if (nSize < 0 && nError == EINTR && g_bTimedOut) {
      fflush(stdout);
      fprintf(stderr, "watchmon: timeout: no message for %d s; %d", tOptions.nTimeout, nReceived);
      if (tOptions.nCount > 0) fprintf(stderr, " of %d", tOptions.nCount);
      fprintf(stderr, " received\n");
      return tOptions.nCount == 0 ? 0 : kTimedOut;
    }
    if (nSize < 0 && nError == EINTR) continue;
    if (nSize < 0) {
      errno = nError;
      perror("watchmon: msgrcv");
      return kQueueFailed;
    }
    PrintMsg(stRaw, nSize, tOptions.bJson);
    ++nReceived;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return plexa::CheckStdout("watchmon", Run(argc, argv)); }
