// The lock that the programs changing configuration files (cfgtool,
// cfgupdate) hold for a whole load-change-save, so that two of them never
// load the same old file and the later save drops the earlier one's change.
//
// It is an exclusive flock on the directory that holds the file (symbolic
// links followed), not on the file: a save replaces the file with a new one
// (a lock on the old one would guard nothing), a lock file beside it would
// stay there for ever and cannot be created on a read-only mount, while a
// directory can be opened and locked everywhere. It serialises the changes
// of all files of one directory, which take milliseconds each. The lock is
// advisory: it keeps out only the programs that take it (libCFS itself does
// not), and it goes when its holder ends, however it ends.
//
// Where the directory cannot be opened or its file system has no locks
// (some network file systems), the lock is unavailable and the caller goes
// on without it: such a directory holds no configuration of the device.
//
// Internal to the project (static library plexa_dirlock); C library only.
#ifndef PLEXA_DIR_LOCK_H
#define PLEXA_DIR_LOCK_H

namespace plexa {

// Holds the lock from Acquire until Release or the end of the object.
class DirLock {
 public:
  enum Result {
    kHeld,
    kBusy,         // another holder kept it for the whole wait
    kUnavailable,  // no directory to lock, or no locks there
  };

  DirLock() : m_fd(-1) {}
  ~DirLock() { Release(); }
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;

  // Locks the directory of pszFile (which need not exist), trying again
  // every few milliseconds for up to nWaitMs milliseconds (0: one try).
  Result Acquire(const char* pszFile, unsigned int nWaitMs);
  void Release();

 private:
  int m_fd;  // the locked directory, or -1
};

// The directory part of pszPath in a new heap text ("." for a bare name,
// "/" for a name in the root); null when memory runs out.
char* DirectoryOf(const char* pszPath);

// Forces the changes of names in the directory of pszPath (a rename, a
// removal) to the medium. File systems that cannot sync a directory make
// such changes durable by themselves or not at all.
void SyncDirectoryOf(const char* pszPath);

}  // namespace plexa

#endif  // PLEXA_DIR_LOCK_H
