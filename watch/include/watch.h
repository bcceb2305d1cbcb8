/*
 * libwatch: the watch client.
 *
 * A process registers up to ten tasks with the watch daemon, reports that
 * each of them is alive and deregisters them. Every task call puts one
 * tagWatchMsg on the System V message queue that the daemon reads (key:
 * ftok(WATCH_QUEUE_PATH, WATCH_QUEUE_PROJ_ID)); nothing ever comes back.
 *
 * Link: -lwatch -lpthread. No set-up call: the first task call opens the
 * queue (creating it if the daemon has not yet), and a failed open is tried
 * again by the next call. There is no shut-down call; the queue is never
 * removed by the library.
 *
 * Threads: any thread may call any function. One process-wide lock guards
 * the task slots and every send, so ids are never handed out twice and the
 * messages of one process reach the queue in the order their calls took the
 * lock. Argument checks run before it. Task ids are per process (0 to 9).
 * fork() waits until no other thread is inside a task call (the library's
 * fork handlers take its locks), so a child's calls never wait on a lock a
 * thread of the parent held; the child inherits the tasks and the queue.
 *
 * Output: lines prefixed "[WATCH] " on standard output; failed system calls
 * are reported with perror on standard error.
 *
 * Sends never wait: when the queue is full the call fails at once with its
 * send-failure code.
 *
 * Daemon restarts: when a send finds the queue removed (EIDRM, EINVAL), the
 * queue is opened afresh (created if it is missing) and the message sent
 * once more; the registered tasks keep their ids and later messages go to
 * the new queue. Only when that fails too does the call answer its
 * send-failure code, and the next call tries again.
 */
#ifndef WATCH_H
#define WATCH_H

#include <stddef.h>

#define WATCH_API __attribute__((visibility("default")))

/* Queue identity shared with the daemon. The path has to exist for the key
 * to be the daemon's; ftok's answer is used as it comes, also -1. */
#define WATCH_QUEUE_PATH "/linux/msgqueue/farrow/WatchTask"
#define WATCH_QUEUE_PROJ_ID 'a'

/* Every message has this type. */
#define WATCH_MSG_TYPE 10

/* Commands (tagWatchMsg.nCmd). */
#define WATCH_CMD_ADD 1    /* start watching a task: id, name, time space */
#define WATCH_CMD_REMOVE 2 /* stop watching it */
#define WATCH_CMD_ALIVE 3  /* a sign of life of a registered task */

/* Task ids are 0 .. WATCH_MAX_TASK - 1. */
#define WATCH_MAX_TASK 10

/* Name field width: at most 127 characters and the terminating zero. */
#define WATCH_TASK_NAME_SIZE 128

/* Bytes after lMsgType: the size handed to msgsnd and expected by msgrcv. */
#define WATCH_MSG_BODY_SIZE 144

#ifdef __cplusplus
extern "C" {
#endif

/* One message as it lies in memory, native byte order. lMsgType is the
 * System V message type word; the 144-byte body follows it without gaps
 * (on the 32-bit boards: offsets 0, 4, 8, 12, 16, 144; 148 bytes in all). */
typedef struct tagWatchMsg {
  long lMsgType;           /* always WATCH_MSG_TYPE */
  int nCmd;                /* WATCH_CMD_* */
  int nTaskID;             /* 0 .. 9 */
  int nMaxNotifyTimeSpace; /* add: the caller's value; remove, alive: 0 */
  /* add: the name, zero-terminated, rest zero; remove, alive: all zero */
  char szTaskName[WATCH_TASK_NAME_SIZE];
  int nReserved; /* zero */
} tagWatchMsg;

/* Body offsets are counted from the end of lMsgType (8 bytes on 64-bit
 * hosts, 4 on the boards). */
#define WATCH_BODY_OFFSET(field) (offsetof(tagWatchMsg, field) - sizeof(long))

#ifdef __cplusplus
#define WATCH_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define WATCH_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

WATCH_STATIC_ASSERT(offsetof(tagWatchMsg, lMsgType) == 0, "type word first");
WATCH_STATIC_ASSERT(offsetof(tagWatchMsg, nCmd) == sizeof(long), "body right after the type");
WATCH_STATIC_ASSERT(WATCH_BODY_OFFSET(nCmd) == 0, "nCmd at body offset 0");
WATCH_STATIC_ASSERT(WATCH_BODY_OFFSET(nTaskID) == 4, "nTaskID at body offset 4");
WATCH_STATIC_ASSERT(WATCH_BODY_OFFSET(nMaxNotifyTimeSpace) == 8, "time space at body offset 8");
WATCH_STATIC_ASSERT(WATCH_BODY_OFFSET(szTaskName) == 12, "name at body offset 12");
WATCH_STATIC_ASSERT(WATCH_BODY_OFFSET(nReserved) == 140, "reserved at body offset 140");
WATCH_STATIC_ASSERT(sizeof(tagWatchMsg) - sizeof(long) == WATCH_MSG_BODY_SIZE, "body is 144 bytes");
#if defined(__arm__) && !defined(__aarch64__)
WATCH_STATIC_ASSERT(sizeof(long) == 4, "32-bit ARM long");
WATCH_STATIC_ASSERT(offsetof(tagWatchMsg, nCmd) == 4, "board layout: nCmd at 4");
WATCH_STATIC_ASSERT(offsetof(tagWatchMsg, nTaskID) == 8, "board layout: nTaskID at 8");
WATCH_STATIC_ASSERT(offsetof(tagWatchMsg, nMaxNotifyTimeSpace) == 12,
                    "board layout: time space at 12");
WATCH_STATIC_ASSERT(offsetof(tagWatchMsg, szTaskName) == 16, "board layout: name at 16");
WATCH_STATIC_ASSERT(offsetof(tagWatchMsg, nReserved) == 144, "board layout: reserved at 144");
WATCH_STATIC_ASSERT(sizeof(tagWatchMsg) == 148, "board layout: 148 bytes");
#endif

/*
 * Registers a task and stores its id (the lowest free one, 0 to 9) in
 * *pnTaskID. The name is copied into the message; a name of more than 127
 * characters is cut to its first 127. The caller keeps ownership of both
 * pointers. Takes the watch lock for the slot choice and the send.
 *   0   registered, id stored
 *   -1  queue cannot be created or opened (whatever the arguments)
 *   -2  nMaxNotifyTimeSpace is 0 or less (tested first)
 *   -3  pnTaskID is NULL
 *   -4  name NULL or empty, or all ten ids in use
 *   -5  send failed (queue full, ...); no id is taken
 */
WATCH_API int WATCH_AddTask(int nMaxNotifyTimeSpace, int* pnTaskID, const char* szTaskName);

/*
 * Deregisters task nTaskID and frees its id. Takes the watch lock for the
 * slot test and the send.
 *   0   deregistered
 *   -1  queue cannot be created or opened (whatever the argument)
 *   -2  nTaskID outside 0 to 9
 *   -3  nTaskID is not registered
 *   -4  send failed; the task stays registered
 */
WATCH_API int WATCH_RemoveTask(int nTaskID);

/*
 * Tells the daemon that task nTaskID is alive. Silent on success and for an
 * unregistered id. Takes the watch lock for the slot test and the send.
 *   0   keep-alive sent
 *   -1  queue cannot be created or opened (whatever the argument)
 *   -2  nTaskID outside 0 to 9
 *   -3  nTaskID is not registered
 *   -4  send failed
 */
WATCH_API int WATCH_NotifyTaskLive(int nTaskID);

/*
 * printf to standard output through a 300-byte buffer: at most 299
 * characters are printed, no newline is added. Answers the length of the
 * whole formatted text, as vsnprintf does, so an answer above 299 means the
 * text was cut. A NULL format prints nothing and answers 0; an encoding
 * error answers a negative value. Takes no lock.
 */
WATCH_API int WATCH_LOG(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

/* Build texts. */
WATCH_API extern char szVersion_WATCH[26];                   /* "1.0.4.4014 Build 20081210" */
WATCH_API extern const char* Ovinta_Ambarella_version_watch; /* "BuildAmbarella-1_0_0-333-svn111" */

#ifdef __cplusplus
}
#endif

#endif /* WATCH_H */
