// The watched directories as the storage holds them, and the replay of a
// trace (trace.h) as the list of changes the storage is asked to make:
// names made, moved and removed, bytes written, modes and owners set, and
// the barriers (the fsync of a file or of a directory).
#ifndef CRASH_FS_MODEL_H
#define CRASH_FS_MODEL_H

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "trace.h"

namespace crash {

// A file's content and attributes.
struct Inode {
  std::string data;
  mode_t mode = 0644;
  long uid = -1;  // -1: as it was made
  long gid = -1;
};

// A name in a watched directory.
struct Entry {
  enum Type { kFile, kSymlink, kDirectory } type = kFile;
  int inode = -1;      // kFile: its inode (names of one inode are hard links)
  std::string target;  // kSymlink
};

// The watched directories: every name in them (full paths), and the
// inodes those names lead to, by number.
struct FsState {
  std::map<std::string, Entry> names;
  std::vector<Inode> inodes;
};

// A change the storage is asked to make, or a barrier.
struct Event {
  enum Kind {
    kName,      // path gets entry (a file made, a hard link, a symbolic link, a directory)
    kUnlink,    // path goes
    kRename,    // path moves to path2 (replacing what is there), in one step
    kWrite,     // bytes of inode at offset
    kTruncate,  // inode's size to size
    kChmod,     // inode's mode
    kChown,     // inode's owner and group
    kSyncFile,  // fsync of inode: its bytes and attributes are on the medium
    kSyncDir,   // fsync of directory path: its names are on the medium
  };
  explicit Event(Kind k) : kind(k) {}

  Kind kind;
  std::string path;
  std::string path2;
  Entry entry;  // kName, and kRename's entry as it was moved
  int inode = -1;
  long long offset = 0;
  long long size = 0;
  std::string data;
  mode_t mode = 0;
  long uid = -1;
  long gid = -1;
};

// How much of a change a crash state keeps: all of it, none, the first
// `length` bytes of a write, a write's length in zeros (its size reached
// the medium, its bytes did not), or part of a rename: the new name made
// and the old one still there; the old name gone and the target as it
// was; both names gone.
struct Keep {
  enum How { kAll, kNone, kPrefix, kZeros, kNewNameOnly, kOldNameGone, kNeither } how = kAll;
  size_t length = 0;
};

// Applies (that much of) one change.
void Apply(FsState* state, const Event& event, Keep keep = Keep());

// The names and files in the directories now (not following into
// subdirectories), and the directories symbolic links there lead to, which
// are added to *dirs.
FsState Capture(std::vector<std::string>* dirs);

// Makes the directories hold exactly the state (hard links as links);
// false with *why when a name cannot be made.
bool Materialize(const FsState& state, const std::vector<std::string>& dirs, std::string* why);

// One text per distinct state: names, kinds, contents, modes, owners and
// which names share an inode (not the inodes' numbers).
std::string Key(const FsState& state);

// Paths and sizes, for messages.
std::string Describe(const FsState& state);

// The inode a path leads to after symbolic links, if it is a file.
const Inode* FileAt(const FsState& state, const std::string& path);

// A file's content, or nothing where the path leads to no file.
std::optional<std::string> ContentAt(const FsState& state, const std::string& path);

// What the replay of a trace made of one operation.
struct Recording {
  std::vector<std::string> dirs;  // the watched directories
  FsState initial;                // before it, every inode it made already in place (empty)
  std::vector<Event> events;
  FsState final;                      // every event applied
  std::vector<std::string> problems;  // calls the replay cannot follow (an unknown call, ...)
};

// Replays the calls on the initial state of the directories: calls outside
// them, and calls that failed, change nothing. New files get nMode less
// nUmask.
Recording Replay(const FsState& initial, const std::vector<std::string>& dirs,
                 const std::vector<Call>& calls, mode_t nUmask);

// Whether the replay follows calls of that name.
bool ReplayFollows(const std::string& name);

}  // namespace crash

#endif  // CRASH_FS_MODEL_H
