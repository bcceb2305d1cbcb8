// The one place where the store puts bytes on the medium.
//
// A regular file is not rewritten in place: its new content goes to a fresh
// file beside it, is forced to the medium and renamed over the old name,
// and the directory is forced after the rename. A power cut at any moment
// leaves the path with either the old or the new content, never a
// cut-short file or none. The fresh file takes the old one's owner, group
// and mode before it holds a byte. Two targets are written in place
// instead: a FIFO or a device (a stream, nothing to make durable), and a
// file whose directory refuses new files (the one write that is not
// power-safe).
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
#include <sys/stat.h>

namespace cfs {

enum ReplaceResult {
  kReplaced = 0,
  kCannotCreate,  // no file can be created beside the path
  kWriteFailed,   // writing, flushing or renaming failed; the path is as it was
};

// Replaces the content of pszPath with nSize bytes.
//
// Without pCopyOf: of the file pszPath names, symbolic links followed (also
// one to a file not there yet), so a link to the real storage stays a
// link. A replaced file keeps its owner and group (where the process may
// set them) and its mode; a new one gets mode 0666 less the umask. A FIFO
// or a device is written into as a stream and stays what it is; a
// directory cannot be opened for writing (kCannotCreate). Where the
// directory refuses new files (EACCES, EPERM), an existing file is written
// in place.
//
// With pCopyOf (the file that pszPath is to be a copy of): pszPath itself,
// a link there replaced and never followed, as a regular file with
// pCopyOf's owner, group and mode; written in place under the same
// condition, if it is a regular file.
ReplaceResult ReplaceFile(const char* pszPath, const char* pData, size_t nSize,
                          const struct stat* pCopyOf = NULL);

enum KeepResult {
  kKept = 0,    // the copy holds what the file holds, or was spared
  kNotKept,     // not now (the file is missing, or a call failed): try again
  kCannotKeep,  // never: the file is no regular file (a FIFO, a device, a
                // directory), or a name is too long for the file system
};

// Makes pszCopyPath hold what pszPath holds now, replacing any file there
// (a link there too: it is never followed), while pszPath stays in place: a
// hard link renamed into place, or a full copy with the file's owner, group
// and mode where there are no links (FAT cards, a link onto another file
// system). A copy that holds
// something is never replaced by an empty file, nor at all with bSpareCopy
// (the file is not worth more than the copy).
KeepResult KeepCopy(const char* pszPath, const char* pszCopyPath, bool bSpareCopy);

// Removes the temporaries of pszPath (see above) that no living process
// owns: those of processes that have ended, and those of earlier boots.
void SweepTemporaries(const char* pszPath);

}  // namespace cfs

#endif  // CFS_DURABLE_FILE_H
