// Reading a whole outside file into memory, safely: a path that names a
// FIFO, a device or anything else that is not a regular file is refused
// without blocking, and no more than a cap is ever read, so a hostile file
// (a FIFO with no writer, a link to /dev/zero, a huge file) can neither hang
// the caller nor take the device's memory.
//
// Internal to the project (static library plexa_textfile): callers are the
// libraries, which use nothing but the C library.
#ifndef PLEXA_WHOLE_FILE_H
#define PLEXA_WHOLE_FILE_H

#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace plexa {

// The cap for the device's own small text files (a few KiB at most): a
// larger one is not a file of ours.
constexpr size_t kMaxWholeFile = 1024 * 1024;

enum WholeFileResult {
  kWholeFileRead = 0,
  kWholeFileCannotOpen,  // open failed (errno says why)
  kWholeFileNotRegular,  // a FIFO, device, socket or directory: nothing read
  kWholeFileTooLarge,    // more than the cap
  kWholeFileReadFailed,  // fstat or read failed (errno says why)
  kWholeFileNoMemory,
};

// The calls a read makes, for a caller that routes them through a seam of
// its own (to fail them in tests). A null member, or a null table: the C
// library's function. pfnRealloc must give blocks that free() releases.
struct WholeFileCalls {
  int (*pfnFstat)(int fd, struct stat* pStat);
  ssize_t (*pfnRead)(int fd, void* pBuffer, size_t nSize);
  void* (*pfnRealloc)(void* pBlock, size_t nSize);
};

// Opens pszPath for reading without waiting for anything (O_NONBLOCK: a FIFO
// without a writer opens at once), close-on-exec. The descriptor, or -1.
int OpenWithoutBlocking(const char* pszPath);

// Reads the rest of the open file fd (which stays open) into one block
// allocated with pfnRealloc: *ppData receives the block, which holds
// *pnSize bytes followed by a NUL that is not counted; the caller frees it
// with free(). Refuses anything but a regular file; O_NONBLOCK is cleared
// only if a read would wait (regular files otherwise ignore it). A file of more than nMaxSize bytes
// is kWholeFileTooLarge, also when it only grows beyond while being read or
// claims a size of 0 (as /proc files do). On any answer but kWholeFileRead
// nothing is left allocated and *ppData, *pnSize are not written.
WholeFileResult ReadWholeFd(int fd, size_t nMaxSize, const WholeFileCalls* pCalls, char** ppData,
                            size_t* pnSize);

// The two steps of ReadWholeFd, for a reader that keeps only a block of the
// file at a time:
//
// Checks the open file fd before it is read: kWholeFileRead when it is a
// regular file that claims at most nMaxSize bytes (the claim in *pnClaimed:
// 0 also for a file that claims no size, as those of /proc do), else
// kWholeFileNotRegular, kWholeFileTooLarge or kWholeFileReadFailed (fstat
// failed).
WholeFileResult CheckWholeFile(int fd, size_t nMaxSize, const WholeFileCalls* pCalls,
                               size_t* pnClaimed);
//
// One read(2) of fd, opened without blocking: again after a signal, and
// where a read would wait, O_NONBLOCK is cleared (once: *pbBlocking, false
// at first, remembers it) and the read waits as for any file. As read(2).
ssize_t ReadSome(int fd, void* pBuffer, size_t nSize, const WholeFileCalls* pCalls,
                 bool* pbBlocking);

// Clears O_NONBLOCK of an open descriptor, so that reads and writes wait as
// on any file (FIONBIO rather than fcntl, which 32-bit builds with 64-bit
// offsets would take from a recent C library, fcntl64, that the boards do
// not have). False when it cannot.
bool ClearNonBlocking(int fd);

// OpenWithoutBlocking, ReadWholeFd and close.
WholeFileResult ReadWholeFile(const char* pszPath, size_t nMaxSize, const WholeFileCalls* pCalls,
                              char** ppData, size_t* pnSize);

}  // namespace plexa

#endif  // PLEXA_WHOLE_FILE_H
