// The one place where the store puts bytes on the medium.
//
// A file is never rewritten in place: its new content goes to a fresh file
// beside it, is forced to the medium and renamed over the old name, and the
// directory is forced after the rename. A power cut at any moment leaves
// the path with either the old or the new content, never a cut-short file
// or none.
//
// The fresh files are named NAME.tmp-BOOT-PID-N beside the file NAME they
// replace (BOOT: 8 hex digits of the boot's id, PID the writing process, N
// its serial number); a NAME too long to take that suffix within the file
// system's limit gives its first characters, "~" and 8 hex digits of its
// hash instead, so no temporary name is longer than NAME or 100 characters.
// Each failure removes what it made; a kill or a power cut may leave one,
// which the next replacement of NAME removes once no living process owns it.
#ifndef CFS_DURABLE_FILE_H
#define CFS_DURABLE_FILE_H

#include <stddef.h>

namespace cfs {

enum ReplaceResult {
  kReplaced = 0,
  kCannotCreate,  // no file can be created beside the path
  kWriteFailed,   // writing, flushing or renaming failed; the path is as it was
};

// Replaces the content of pszPath (or of the file a symbolic link there
// points to) with nSize bytes. A new file gets mode 0666 less the umask, a
// replaced one keeps its mode.
ReplaceResult ReplaceFile(const char* pszPath, const char* pData, size_t nSize);

enum KeepResult {
  kKept = 0,    // the copy holds what the file holds, or was spared
  kNotKept,     // not now (the file is missing, or a call failed): try again
  kCannotKeep,  // never: a name is too long for the file system
};

// Makes pszCopyPath hold what pszPath holds now, replacing any file there,
// while pszPath stays in place: a hard link renamed into place, or a full
// copy where the file system has no links (FAT cards). A copy that holds
// something is never replaced by an empty file, nor at all with bSpareCopy
// (the file is not worth more than the copy).
KeepResult KeepCopy(const char* pszPath, const char* pszCopyPath, bool bSpareCopy);

// Removes the temporaries of pszPath (see above) that no living process
// owns: those of processes that have ended, and those of earlier boots.
void SweepTemporaries(const char* pszPath);

}  // namespace cfs

#endif  // CFS_DURABLE_FILE_H
