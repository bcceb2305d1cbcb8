// watchmon: reads the watch queue and prints every message on one line, or
// (--stat) the queue's state without taking anything. Run "watchmon --help"
// for the usage.
//
// Opens the queue that libwatch sends on (same key, or the one --key names;
// created if missing, so it can start before the client), says which queue
// it is on a first line, and prints each type-10 message decoded, as text or
// as JSON, each line with its time. The queue is never removed. On a device
// the real watch daemon reads the same queue: the two compete, and each
// message reaches only one of them.
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "plexa/json_text.h"
#include "plexa/stdout_check.h"
#include "plexa/version.h"
#include "watch.h"

namespace {

const char kUsageLine[] =
    "usage: watchmon [--count N] [--timeout S] [--json] [--key KEY] [--stat] [--help] "
    "[--version]";

const char kHelp[] =
    "Prints each type-10 message on the watch queue, the one keyed by\n"
    "ftok(\"" WATCH_QUEUE_PATH
    "\", 'a'), on one line, after a\n"
    "first line naming the queue, each line starting with its time (UTC):\n"
    "  2025-06-01T12:00:00.000Z QUEUE key=0xKKKKKKKK id=N created|existing\n"
    "  2025-06-01T12:00:00.000Z ADD id=N timespace=N name=\"...\"\n"
    "  2025-06-01T12:00:00.000Z ALIVE|REMOVE id=N timespace=N name=\"\" added=\"...\"\n"
    "(CMD(N) for an unknown command, BAD size=N for a body of the wrong size).\n"
    "ALIVE and REMOVE carry no name: added= is the name of the last ADD seen for\n"
    "that id, from any process (ids are per process), when there was one.\n"
    "\n"
    "Options:\n"
    "  --count N    stop after N messages\n"
    "  --timeout S  stop after S seconds without a message; says so on standard\n"
    "               error\n"
    "  --json       one JSON object a line instead: first {\"time\", \"queue_key\",\n"
    "               \"queue_id\", \"created\"}, then for each message {\"time\", \"cmd\",\n"
    "               \"code\", \"id\", \"timespace\", \"name\"} (and \"added\", a string or\n"
    "               null, for ALIVE and REMOVE; {\"time\", \"cmd\": \"BAD\", \"size\"} for\n"
    "               a wrong size); time is seconds since 1970 (UTC), to the\n"
    "               microsecond\n"
    "  --key KEY    the queue with this key (C notation, as the ipcs listing shows\n"
    "               it: 0x61010203) instead of the one the path gives; without it,\n"
    "               a missing path is an error\n"
    "  --stat       print the queue's state instead and take nothing: after the\n"
    "               first line, STAT messages=N bytes=N max_bytes=N\n"
    "               last_send_pid=N last_send=TIME last_receive_pid=N\n"
    "               last_receive=TIME changed=TIME (TIME to the second, or never;\n"
    "               --json: one object with those names, times in seconds since\n"
    "               1970 or null); a missing queue is an error\n"
    "  -h, --help   print this text\n"
    "  --version    print the release\n"
    "\n"
    "Warning: watchmon takes the messages it prints off the queue. On a device the\n"
    "watch daemon reads the same queue: each message reaches only one of the two,\n"
    "so watchmon misses what the daemon takes, and what watchmon takes never\n"
    "reaches the daemon, which may then think a task dead. Use it for tests and\n"
    "field checks only (--stat takes nothing). It warns on start when the queue\n"
    "existed already. Creates the queue if missing and never removes it.\n"
    "\n"
    "Exit status:\n"
    "  0  done: --count messages came, or the timeout fell without --count\n"
    "  1  the timeout fell before --count messages came\n"
    "  2  usage error\n"
    "  3  standard output could not be written\n"
    "  4  the queue's key could not be made (its path is missing), or the queue\n"
    "     could not be opened or read (--stat: it is missing)\n";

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
  bool bStat;
  bool bKey;  // nKey given
  key_t nKey;
};

// The name of the last ADD seen for each task id (ids are per process: the
// process may differ), to show with ALIVE and REMOVE, which carry none.
struct AddedNames {
  bool abSeen[WATCH_MAX_TASK];
  char aszName[WATCH_MAX_TASK][WATCH_TASK_NAME_SIZE];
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

// A queue key in C notation, 32 bits, not IPC_PRIVATE; false on anything
// else.
bool ParseKey(const char* pszText, key_t* pnKey) {
  if (pszText[0] < '0' || pszText[0] > '9') return false;
  char* pszEnd = NULL;
  errno = 0;
  unsigned long nValue = strtoul(pszText, &pszEnd, 0);
  if (errno != 0 || *pszEnd != '\0' || nValue > 0xffffffffUL || nValue == IPC_PRIVATE) {
    return false;
  }
  *pnKey = static_cast<key_t>(static_cast<unsigned int>(nValue));
  return true;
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

// A time in seconds since 1970 as text, UTC: "2025-06-01T12:00:00" (and
// nMillis as ".123" when not negative) and "Z".
void PrintUtc(time_t nTime, long nMillis) {
  struct tm stTm;
  char szTime[32] = "?";
  if (gmtime_r(&nTime, &stTm) != NULL) strftime(szTime, sizeof szTime, "%Y-%m-%dT%H:%M:%S", &stTm);
  fputs(szTime, stdout);
  if (nMillis >= 0) printf(".%03ld", nMillis);
  putchar('Z');
}

// The start of every line: the time of the wall clock, as the first member
// of a JSON object or before the words of a text line.
void PrintLineTime(bool bJson) {
  struct timeval stNow;
  gettimeofday(&stNow, NULL);
  if (bJson) {
    printf("{\"time\":%lld.%06ld", static_cast<long long>(stNow.tv_sec),
           static_cast<long>(stNow.tv_usec));
    return;
  }
  PrintUtc(stNow.tv_sec, static_cast<long>(stNow.tv_usec / 1000));
  putchar(' ');
}

// A task name up to its zero, at most the field: escaped for text (quotes,
// backslashes and unprintable bytes) or as a JSON string.
void PrintName(const char* pszName, bool bJson) {
  size_t nLen = strnlen(pszName, WATCH_TASK_NAME_SIZE);
  if (bJson) {
    plexa::WriteJsonString(stdout, pszName, nLen);
    return;
  }
  putchar('"');
  for (size_t i = 0; i < nLen; ++i) {
    unsigned char byt = static_cast<unsigned char>(pszName[i]);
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

// The name of the last ADD for the message's id: kept for an ADD, shown
// for ALIVE and REMOVE (null: none seen, or an id no task has).
const char* AddedName(const tagWatchMsg& stMsg, AddedNames* pNames) {
  if (stMsg.nTaskID < 0 || stMsg.nTaskID >= WATCH_MAX_TASK) return NULL;
  int nID = stMsg.nTaskID;
  if (stMsg.nCmd == WATCH_CMD_ADD) {
    memcpy(pNames->aszName[nID], stMsg.szTaskName, sizeof stMsg.szTaskName);
    pNames->abSeen[nID] = true;
  }
  return pNames->abSeen[nID] ? pNames->aszName[nID] : NULL;
}

// Prints one message on one line.
void PrintMsg(const tagRawMsg& stRaw, ssize_t nSize, bool bJson, AddedNames* pNames) {
  PrintLineTime(bJson);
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
  const char* pszAdded = AddedName(stMsg, pNames);
  bool bShowAdded = stMsg.nCmd == WATCH_CMD_ALIVE || stMsg.nCmd == WATCH_CMD_REMOVE;
  if (bJson) {
    printf(",\"cmd\":\"%s\",\"code\":%d,\"id\":%d,\"timespace\":%d,\"name\":", szCmd, stMsg.nCmd,
           stMsg.nTaskID, stMsg.nMaxNotifyTimeSpace);
    PrintName(stMsg.szTaskName, true);
    if (bShowAdded) {
      fputs(",\"added\":", stdout);
      if (pszAdded != NULL) {
        PrintName(pszAdded, true);
      } else {
        fputs("null", stdout);
      }
    }
    puts("}");
  } else {
    printf("%s id=%d timespace=%d name=", szCmd, stMsg.nTaskID, stMsg.nMaxNotifyTimeSpace);
    PrintName(stMsg.szTaskName, false);
    if (bShowAdded && pszAdded != NULL) {
      fputs(" added=", stdout);
      PrintName(pszAdded, false);
    }
    putchar('\n');
  }
}

// The first line: which queue, and whether this run made it.
void PrintHeader(key_t nKey, int nQueueID, bool bCreated, bool bJson) {
  PrintLineTime(bJson);
  if (bJson) {
    printf(",\"queue_key\":%ld,\"queue_id\":%d,\"created\":%s}\n", static_cast<long>(nKey),
           nQueueID, bCreated ? "true" : "false");
  } else {
    printf("QUEUE key=0x%08lx id=%d %s\n", static_cast<unsigned long>(nKey) & 0xffffffffUL,
           nQueueID, bCreated ? "created" : "existing");
  }
}

// One time of the queue's state: seconds since 1970, 0 for never.
void PrintStatTime(const char* pszName, time_t nTime, bool bJson) {
  if (bJson) {
    if (nTime == 0) {
      printf(",\"%s\":null", pszName);
    } else {
      printf(",\"%s\":%lld", pszName, static_cast<long long>(nTime));
    }
    return;
  }
  printf(" %s=", pszName);
  if (nTime == 0) {
    fputs("never", stdout);
  } else {
    PrintUtc(nTime, -1);
  }
}

// --stat: the queue's state as msgctl gives it, after the first line.
int PrintStat(key_t nKey, bool bJson) {
  int nQueueID = msgget(nKey, 0);
  struct msqid_ds stInfo;
  memset(&stInfo, 0, sizeof stInfo);
  if (nQueueID == -1 || msgctl(nQueueID, IPC_STAT, &stInfo) != 0) {
    int nErr = errno;
    fprintf(stderr, "watchmon: queue key=0x%08lx: %s\n",
            static_cast<unsigned long>(nKey) & 0xffffffffUL,
            nErr == ENOENT ? "no such queue" : strerror(nErr));
    return kQueueFailed;
  }
  PrintHeader(nKey, nQueueID, false, bJson);
  PrintLineTime(bJson);
  printf(bJson ? ",\"messages\":%lu,\"bytes\":%lu,\"max_bytes\":%lu,\"last_send_pid\":%ld"
               : "STAT messages=%lu bytes=%lu max_bytes=%lu last_send_pid=%ld",
         static_cast<unsigned long>(stInfo.msg_qnum), static_cast<unsigned long>(stInfo.msg_cbytes),
         static_cast<unsigned long>(stInfo.msg_qbytes), static_cast<long>(stInfo.msg_lspid));
  PrintStatTime(bJson ? "last_send_time" : "last_send", stInfo.msg_stime, bJson);
  printf(bJson ? ",\"last_receive_pid\":%ld" : " last_receive_pid=%ld",
         static_cast<long>(stInfo.msg_lrpid));
  PrintStatTime(bJson ? "last_receive_time" : "last_receive", stInfo.msg_rtime, bJson);
  PrintStatTime(bJson ? "change_time" : "changed", stInfo.msg_ctime, bJson);
  puts(bJson ? "}" : "");
  return 0;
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
    if (strcmp(argv[i], "--stat") == 0) {
      pOptions->bStat = true;
      continue;
    }
    if (strcmp(argv[i], "--key") == 0 && i + 1 < argc && ParseKey(argv[i + 1], &pOptions->nKey)) {
      pOptions->bKey = true;
      ++i;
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
  if (pOptions->bStat && (pOptions->nCount > 0 || pOptions->nTimeout > 0)) {
    fprintf(stderr, "watchmon: --stat reads no message: no --count or --timeout with it; %s\n",
            kUsageLine);
    return 2;
  }
  return -1;
}

// Everything but the final check of the output: the exit status.
int Run(int argc, char** argv) {
  Options tOptions = {0, 0, false, false, false, 0};
  int nStatus = ParseArgs(argc, argv, &tOptions);
  if (nStatus >= 0) return nStatus;

  // Lines reach a pipe reader as they are printed.
  setvbuf(stdout, NULL, _IOLBF, 0);

  // Without the path, ftok answers -1, a key no daemon uses.
  key_t nKey = tOptions.bKey ? tOptions.nKey : ftok(WATCH_QUEUE_PATH, WATCH_QUEUE_PROJ_ID);
  if (!tOptions.bKey && nKey == -1) {
    fprintf(stderr, "watchmon: the queue's key comes from %s: %s (--key KEY names a queue)\n",
            WATCH_QUEUE_PATH, strerror(errno));
    return kQueueFailed;
  }
  if (tOptions.bStat) return PrintStat(nKey, tOptions.bJson);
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

  AddedNames tNames;
  memset(&tNames, 0, sizeof tNames);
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
    PrintMsg(stRaw, nSize, tOptions.bJson, &tNames);
    ++nReceived;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return plexa::CheckStdout("watchmon", Run(argc, argv)); }
