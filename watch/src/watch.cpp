// The watch client: task slots and the messages to the watch daemon.
#include "watch.h"

#include <errno.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include "plexa/fork_safe.h"
#include "plexa/mutex_hold.h"

char szVersion_WATCH[26] = "1.0.4.4014 Build 20081210";
const char* Ovinta_Ambarella_version_watch = "BuildAmbarella-1_0_0-333-svn111";

namespace {

// msgget flags: create exclusively, else open the existing queue; read and
// write for everybody, so processes of any user share it.
const int kCreateFlags = IPC_CREAT | IPC_EXCL | 0666;  // 03666
const int kOpenFlags = IPC_EXCL | 0666;                // 02666, no create: opens
static_assert(kCreateFlags == 1974 && kOpenFlags == 1462, "daemon's queue flags");

// Guards the slot flags, the queue id and every send. Statically
// initialised and never destroyed, so a fork can take it at any time.
pthread_mutex_t g_mtxWatch = PTHREAD_MUTEX_INITIALIZER;
int g_nMsgQueueID;
unsigned char g_bTaskUsed[WATCH_MAX_TASK];
// Read without a lock by every task call, so accessed atomically.
int g_bWatchInited;

// Serialises InitWatch itself; taken before g_mtxWatch, never while it is
// held.
pthread_mutex_t g_mtxInit = PTHREAD_MUTEX_INITIALIZER;

// Both locks, safe across fork (plexa/fork_safe.h): a child forked while
// another thread sends does not wait for ever on its first call.
const plexa::ForkSafeMutex kForkSafeMutexes[] = {
    {&g_mtxInit, plexa::FreshDefaultMutex},
    {&g_mtxWatch, plexa::FreshDefaultMutex},
};

__attribute__((constructor)) void MakeLocksForkSafe() {
  plexa::ForkSafety<kForkSafeMutexes,
                    sizeof kForkSafeMutexes / sizeof kForkSafeMutexes[0]>::Register();
}

// The daemon's queue: created exclusively, else the existing one opened.
// Its id, or -1 (errno says why).
int OpenQueue() {
  key_t nKey = ftok(WATCH_QUEUE_PATH, WATCH_QUEUE_PROJ_ID);
  int nQueueID = msgget(nKey, kCreateFlags);
  if (nQueueID == -1) nQueueID = msgget(nKey, kOpenFlags);
  return nQueueID;
}

// Opens (or creates) the queue, with every slot free. Caller holds
// g_mtxInit.
int InitWatch() {
  g_nMsgQueueID = 0;
  memset(g_bTaskUsed, 0, sizeof g_bTaskUsed);

  int nQueueID = OpenQueue();
  if (nQueueID == -1) {
    perror("[Watch Daemon] msgget");
    puts("[Watch Daemon] msgqueue open failed");
    return -1;
  }
  g_nMsgQueueID = nQueueID;
  __atomic_store_n(&g_bWatchInited, 1, __ATOMIC_RELEASE);
  return 0;
}

// InitWatch once, however many threads make their first call together.
int EnsureInited() {
  if (__atomic_load_n(&g_bWatchInited, __ATOMIC_ACQUIRE)) return 0;
  plexa::MutexHold hold(g_mtxInit);
  if (__atomic_load_n(&g_bWatchInited, __ATOMIC_RELAXED)) return 0;
  return InitWatch();
}

// Whether nTaskID can be a task id; prints the range error of the call
// pszCall when not.
bool CheckTaskID(const char* pszCall, int nTaskID) {
  if (nTaskID >= 0 && nTaskID < WATCH_MAX_TASK) return true;
  printf("[WATCH] %s() err, nMaxTaskID = %d, nTaskID = %d\n", pszCall, WATCH_MAX_TASK, nTaskID);
  return false;
}

// Sends one message without waiting. When the queue is gone (the daemon
// removed it on a restart) the queue is opened afresh, created if need be,
// and the message sent once more: the tasks and their ids stay, and the new
// queue gets every later message. 0, or -1 with errno from the last
// attempt. Caller holds g_mtxWatch.
int SendMsg(int nCmd, int nTaskID, int nMaxNotifyTimeSpace, const char* szTaskName) {
  tagWatchMsg stMsg;
  memset(&stMsg, 0, sizeof stMsg);
  stMsg.lMsgType = WATCH_MSG_TYPE;
  stMsg.nCmd = nCmd;
  stMsg.nTaskID = nTaskID;
  stMsg.nMaxNotifyTimeSpace = nMaxNotifyTimeSpace;
  if (szTaskName != NULL) {
    // Longer names are cut; the last byte of the field stays zero.
    strncpy(stMsg.szTaskName, szTaskName, sizeof stMsg.szTaskName - 1);
  }
  if (msgsnd(g_nMsgQueueID, &stMsg, WATCH_MSG_BODY_SIZE, IPC_NOWAIT) == 0) return 0;
  // A removed queue answers EIDRM, or EINVAL once its id is gone.
  if (errno != EIDRM && errno != EINVAL) return -1;
  int nSendErrno = errno;
  int nQueueID = OpenQueue();
  if (nQueueID == -1) {
    errno = nSendErrno;  // the report is about the send
    return -1;
  }
  g_nMsgQueueID = nQueueID;
  return msgsnd(g_nMsgQueueID, &stMsg, WATCH_MSG_BODY_SIZE, IPC_NOWAIT);
}

// SendMsg for the call pszCall. When the send fails, prints the call's
// lines: the system's reason (bWithReason; keep-alives, which come often,
// go without it) and "message send failed". Caller holds g_mtxWatch.
bool SendOrReport(const char* pszCall, bool bWithReason, int nCmd, int nTaskID,
                  int nMaxNotifyTimeSpace, const char* szTaskName) {
  if (SendMsg(nCmd, nTaskID, nMaxNotifyTimeSpace, szTaskName) == 0) return true;
  if (bWithReason) {
    int nErrno = errno;
    char szWhat[64];
    snprintf(szWhat, sizeof szWhat, "[WATCH] %s() msgsnd", pszCall);
    errno = nErrno;
    perror(szWhat);
  }
  printf("[WATCH] %s() err, message send failed, nTaskID = %d\n", pszCall, nTaskID);
  return false;
}

}  // namespace

extern "C" int WATCH_AddTask(int nMaxNotifyTimeSpace, int* pnTaskID, const char* szTaskName) {
  if (EnsureInited() != 0) {
    puts("[WATCH] WATCH_AddTask() err, InitWatch() failed");
    return -1;
  }
  if (nMaxNotifyTimeSpace <= 0) {
    printf("[WATCH] WATCH_AddTask() err, nMaxNotifyTimeSpace = %d\n", nMaxNotifyTimeSpace);
    return -2;
  }
  if (pnTaskID == NULL) {
    printf("[WATCH] WATCH_AddTask() err, pnTaskID = %d\n", 0);
    return -3;
  }
  if (szTaskName == NULL || szTaskName[0] == '\0') {
    puts("[WATCH] WATCH_AddTask() err, szTaskName is NULL");
    return -4;
  }

  plexa::MutexHold hold(g_mtxWatch);
  int nTaskID = 0;
  while (nTaskID < WATCH_MAX_TASK && g_bTaskUsed[nTaskID]) ++nTaskID;
  if (nTaskID == WATCH_MAX_TASK) {
    printf("[WATCH] WATCH_AddTask() err, Task full, MaxID = %d\n", WATCH_MAX_TASK);
    return -4;
  }
  if (!SendOrReport("WATCH_AddTask", true, WATCH_CMD_ADD, nTaskID, nMaxNotifyTimeSpace,
                    szTaskName)) {
    return -5;
  }
  *pnTaskID = nTaskID;
  g_bTaskUsed[nTaskID] = 1;
  printf("[WATCH] WATCH_AddTask() ok, TaskID = %d\n", nTaskID);
  return 0;
}

extern "C" int WATCH_RemoveTask(int nTaskID) {
  if (EnsureInited() != 0) {
    puts("[WATCH] WATCH_RemoveTask() err, InitWatch() failed");
    return -1;
  }
  if (!CheckTaskID("WATCH_RemoveTask", nTaskID)) return -2;

  plexa::MutexHold hold(g_mtxWatch);
  if (!g_bTaskUsed[nTaskID]) {
    printf("[WATCH] WATCH_RemoveTask() err, invalid nTaskID = %d\n", nTaskID);
    return -3;
  }
  if (!SendOrReport("WATCH_RemoveTask", true, WATCH_CMD_REMOVE, nTaskID, 0, NULL)) return -4;
  g_bTaskUsed[nTaskID] = 0;
  printf("[WATCH] WATCH_RemoveTask() ok, nTaskID = %d\n", nTaskID);
  return 0;
}

extern "C" int WATCH_NotifyTaskLive(int nTaskID) {
  if (EnsureInited() != 0) return -1;
  if (!CheckTaskID("WATCH_NotifyTaskLive", nTaskID)) return -2;

  plexa::MutexHold hold(g_mtxWatch);
  if (!g_bTaskUsed[nTaskID]) return -3;
  if (!SendOrReport("WATCH_NotifyTaskLive", false, WATCH_CMD_ALIVE, nTaskID, 0, NULL)) return -4;
  return 0;
}

extern "C" int WATCH_LOG(const char* pszFormat, ...) {
  if (pszFormat == NULL) return 0;
  char szText[300];
  memset(szText, 0, sizeof szText);
  va_list args;
  va_start(args, pszFormat);
  int nLen = vsnprintf(szText, sizeof szText, pszFormat, args);
  va_end(args);
  printf("%s", szText);
  return nLen;
}
