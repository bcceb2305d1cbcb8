// The one place where the store puts bytes on the medium.
//
// A file is never rewritten in place: its new content goes to a fresh file
// beside it, is forced to the medium and renamed over the old name, and the
// directory is forced after the rename. A power cut at any moment leaves
// the path with either the old or the new content, never a cut-short file
// or none.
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

// Makes pszCopyPath hold what pszPath holds now, replacing any file there,
// while pszPath stays in place: a hard link renamed into place, or a full
// copy where the file system has no links (FAT cards). False when pszPath
// cannot be read or the copy cannot be made.
bool KeepCopy(const char* pszPath, const char* pszCopyPath);

}  // namespace cfs

#endif  // CFS_DURABLE_FILE_H
