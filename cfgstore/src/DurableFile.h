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
// power-safe). A file that already holds the new content is not written
// at all: it is only forced to the medium.
//
// The fresh files are named NAME.tmp-BOOT-PID-N beside the file NAME they
// replace (BOOT: 8 hex digits of the boot's id, PID the writing process, N
// its serial number); a NAME too long to take that suffix within the file
// system's limit gives its first characters, "~" and 8 hex digits of its
// hash instead, so no temporary name is longer than NAME or 100 characters.
// The "-bak" of NAME is renamed into place from such a name too (in NAME's
// directory: NAME's; beside a link to NAME elsewhere: the link's), the
// same name the new content is then written to. Each failure removes what
// it made; a kill or a power cut may leave one, which the next save with
// a backup of NAME (or backup) removes once no living process owns it.
#ifndef CFS_DURABLE_FILE_H
#define CFS_DURABLE_FILE_H

#include <stddef.h>

namespace cfs {

enum ReplaceResult {
  kReplaced = 0,  // also: the file held the content already
  kCannotCreate,  // no file can be created beside the path
  kWriteFailed,   // writing, flushing or renaming failed; the path is as it was
};

// Replaces the content of pszPath with nSize bytes, without a backup: of
// the file pszPath names, symbolic links followed (also one to a file not
// there yet), so a link to the real storage stays a link. A replaced file
// keeps its owner and group (where the process may set them) and its mode;
// a new one gets mode 0666 less the umask. A FIFO or a device is written
// into as a stream and stays what it is; a directory cannot be opened for
// writing (kCannotCreate). Where the directory refuses new files (EACCES,
// EPERM), an existing file is written in place.
ReplaceResult ReplaceFile(const char* pszPath, const char* pData, size_t nSize);

// As ReplaceFile, after keeping what pszPath holds as pszPath followed by
// "-bak" (as KeepBackup does: the leftover temporaries of both names swept
// first, in one listing of the directory). Where the file already holds
// the content, only a missing or empty "-bak" is made. With bSpareBackup,
// a "-bak" that holds something stays as it is.
ReplaceResult ReplaceKeepingBackup(const char* pszPath, const char* pData, size_t nSize,
                                   bool bSpareBackup);

// Makes pszPath followed by "-bak" hold what pszPath holds now, replacing
// any file there (a link there too: it is never followed), while pszPath
// stays in place: a hard link renamed into place, or a full copy with the
// file's owner, group and mode where there are no links (FAT cards, a link
// onto another file system). A "-bak" that holds something is never
// replaced by an empty file, nor at all with bSpareBackup. Tried 21 times,
// 1 ms apart, while it cannot be done now (the file missing, a call
// failing); once when it can never be (a FIFO or a device, a "-bak" name
// too long for the file system).
void KeepBackup(const char* pszPath, bool bSpareBackup);

}  // namespace cfs

#endif  // CFS_DURABLE_FILE_H
