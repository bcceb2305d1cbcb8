/*
 * Holds the watched directories as plain values, so that a crash can be played out in memory.
 * Capture reads them from disk into an FsState, Replay turns recorded calls into events against
 * that state, and Apply carries out one event wholly or in part. Materialize writes a state back
 * to disk, while Key, Describe and ContentAt serve to compare, report and read states. Names and
 * inodes are kept apart, an entry giving just the index of its inode, so hard links share one
 * content. The state given to Replay must be captured before the recorded operation runs.
 */
#include "fs_model.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>

#include "plexa/sandbox.h"

namespace crash {
namespace {

// Expects an absolute path: "/d/f" gives "/d", and "/f" gives "/" rather than an empty string.
std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The path without "//", "." and ".." (taken lexically) or a final "/".
std::string Normalize(const std::string& path) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(pos, slash - pos);
    // A ".." at the root is dropped. For example "/a//b/./../c/" collects a and b, loses b at the
    // "..", adds c, and comes out as "/a/c".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = slash + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

bool Contains(const std::vector<std::string>& dirs, const std::string& dir) {
  return std::find(dirs.begin(), dirs.end(), dir) != dirs.end();
}

// Where a symbolic link at path leads.
std::string LinkTarget(const std::string& path, const std::string& target) {
  // A relative target counts from the directory the link lies in: "../s/g" at "/d/f" becomes
  // "/d/../s/g" and then "/s/g".
  return Normalize(target[0] == '/' ? target : DirOf(path) + "/" + target);
}

// The path after symbolic links in the watched directories (its last name
// only: the directories are taken as they are).
std::string Resolve(const FsState& state, std::string path) {
  // The bound ends a circle of links; the path may then still name a link, so callers check the
  // entry's type. A name the state lacks is returned as it is, which lets an open with O_CREAT
  // through a dangling link make the target.
  for (int depth = 0; depth < 8; ++depth) {
    auto it = state.names.find(path);
    if (it == state.names.end() || it->second.type != Entry::kSymlink) break;
    path = LinkTarget(path, it->second.target);
  }
  return path;
}

// Grows the table for an index past its end, so an event can be applied to a state that has no
// such inode yet. Growth may move the inodes, so the pointer must not be kept across another call.
// Apply uses the result unchecked: data and attribute events need an index of 0 or more.
Inode* InodeOf(FsState* state, int inode) {
  if (inode < 0) return nullptr;
  if (static_cast<size_t>(inode) >= state->inodes.size()) state->inodes.resize(inode + 1);
  return &state->inodes[inode];
}

bool SameFile(const Entry& a, const Entry& b) {
  return a.type == Entry::kFile && b.type == Entry::kFile && a.inode == b.inode;
}

std::string ModeText(mode_t mode) {
  char text[16];
  snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

// Works from what the event carries, not from what earlier events left. A rename can therefore be
// kept where the making of its temporary was dropped, and the new name still gets its entry.
void Apply(FsState* state, const Event& event, Keep keep) {
  if (keep.how == Keep::kNone) return;
  switch (event.kind) {
    case Event::kName:
      state->names[event.path] = event.entry;
      break;
    case Event::kUnlink:
      state->names.erase(event.path);
      break;
    case Event::kRename: {
      // Renaming a name onto another name of the same file does nothing.
      auto to = state->names.find(event.path2);
      if (keep.how == Keep::kAll && to != state->names.end() && SameFile(to->second, event.entry)) {
        break;
      }
      // For "/d/f.tmp" renamed to "/d/f": kAll sets the new name and erases the old; kNewNameOnly
      // leaves both; kOldNameGone erases the temporary and leaves "/d/f" as it was; kNeither
      // erases both.
      if (keep.how == Keep::kAll || keep.how == Keep::kNewNameOnly) {
        state->names[event.path2] = event.entry;
      }
      if (keep.how == Keep::kNeither) state->names.erase(event.path2);
      if (keep.how != Keep::kNewNameOnly) state->names.erase(event.path);
      break;
    }
    case Event::kWrite: {
      Inode* inode = InodeOf(state, event.inode);
      // Zeros keep the full length of the write, a prefix shortens it: of "new", a prefix of 1 is
      // "n", and zeros are three zero bytes.
      std::string bytes = keep.how == Keep::kZeros    ? std::string(event.data.size(), '\0')
                          : keep.how == Keep::kPrefix ? event.data.substr(0, keep.length)
                                                      : event.data;
      size_t offset = static_cast<size_t>(event.offset);
      // A write inside the file leaves the bytes after it alone, and one past the end leaves a gap
      // of zeros: two bytes at offset 4 of a one-byte file make six, with bytes 1 to 3 zero.
      if (inode->data.size() < offset + bytes.size()) inode->data.resize(offset + bytes.size());
      inode->data.replace(offset, bytes.size(), bytes);
      break;
    }
    case Event::kTruncate:
      InodeOf(state, event.inode)->data.resize(static_cast<size_t>(event.size));
      break;
    case Event::kChmod:
      InodeOf(state, event.inode)->mode = event.mode;
      break;
    case Event::kChown: {
      Inode* inode = InodeOf(state, event.inode);
      // As in chown(2), -1 leaves that owner or group unchanged.
      if (event.uid != -1) inode->uid = event.uid;
      if (event.gid != -1) inode->gid = event.gid;
      break;
    }
    // A sync changes no content; it matters to the choice of which other events a crash may drop.
    case Event::kSyncFile:
    case Event::kSyncDir:
      break;
  }
}

FsState Capture(std::vector<std::string>* dirs) {
  FsState state;
  std::map<std::pair<dev_t, ino_t>, int> inodes;
  // Goes by index and copies the name, because the list may grow inside the loop: the directory a
  // symbolic link leads to is appended and read in its turn.
  for (size_t i = 0; i < dirs->size(); ++i) {
    std::string dir = (*dirs)[i];
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) continue;
    while (struct dirent* e = readdir(d)) {
      if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
      std::string path = (dir == "/" ? "" : dir) + "/" + e->d_name;
      struct stat st;
      if (lstat(path.c_str(), &st) != 0) continue;
      Entry entry;
      if (S_ISLNK(st.st_mode)) {
        char target[4096];
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        entry.type = Entry::kSymlink;
        if (n <= 0) continue;
        entry.target.assign(target, static_cast<size_t>(n));
        std::string to = DirOf(LinkTarget(path, entry.target));
        struct stat dst;
        // Without the test for directories already listed, links between two of them would keep
        // the loop going for ever.
        if (!Contains(*dirs, to) && stat(to.c_str(), &dst) == 0) dirs->push_back(to);
      } else if (S_ISDIR(st.st_mode)) {
        // Only the name is noted; what lies inside is read only if that directory is in the list
        // itself.
        entry.type = Entry::kDirectory;
      } else {
        // The device belongs in the key, since inode numbers are unique only within one file
        // system and a link may lead to another. A second name of the same file finds the first
        // one's index.
        auto key = std::make_pair(st.st_dev, st.st_ino);
        auto it = inodes.find(key);
        if (it == inodes.end()) {
          Inode inode;
          plexa::sandbox::ReadFile(path, &inode.data);
          inode.mode = st.st_mode & 07777;
          inode.uid = st.st_uid;
          inode.gid = st.st_gid;
          it = inodes.emplace(key, static_cast<int>(state.inodes.size())).first;
          state.inodes.push_back(inode);
        }
        entry.inode = it->second;
      }
      state.names[path] = entry;
    }
    closedir(d);
  }
  return state;
}

// Empties the directories before it writes, so it must run only where their content may be lost.
// On failure it stops at once and leaves them partly done.
bool Materialize(const FsState& state, const std::vector<std::string>& dirs, std::string* why) {
  for (const std::string& dir : dirs) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) continue;
    // The names are gathered before the removal, so the directory does not change while readdir
    // walks it.
    std::vector<std::string> old;
    while (struct dirent* e = readdir(d)) {
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
        old.push_back((dir == "/" ? "" : dir) + "/" + e->d_name);
      }
    }
    closedir(d);
    for (const std::string& path : old) {
      // rmdir takes only an empty directory, so one with content makes the whole call fail.
      if (unlink(path.c_str()) != 0 && rmdir(path.c_str()) != 0) {
        *why = "cannot remove " + path;
        return false;
      }
    }
  }
  std::map<int, std::string> made;  // inode -> its first name
  for (const auto& [path, entry] : state.names) {
    bool ok = true;
    if (entry.type == Entry::kSymlink) {
      ok = symlink(entry.target.c_str(), path.c_str()) == 0;
    } else if (entry.type == Entry::kDirectory) {
      ok = mkdir(path.c_str(), 0755) == 0;
    } else if (made.count(entry.inode) != 0) {
      // Further names are hard links, not copies, so a later write through one name shows under
      // the other.
      ok = link(made[entry.inode].c_str(), path.c_str()) == 0;
    } else {
      const Inode& inode = state.inodes[entry.inode];
      // The chmod follows the write because the umask may have cut the mode the file was created
      // with. A uid of -1 leaves the owner that creation gave.
      ok = plexa::sandbox::WriteFile(path, inode.data) && chmod(path.c_str(), inode.mode) == 0 &&
           (inode.uid == -1 ||
            chown(path.c_str(), static_cast<uid_t>(inode.uid), static_cast<gid_t>(inode.gid)) == 0);
      made[entry.inode] = path;
    }
    if (!ok) {
      *why = "cannot make " + path;
      return false;
    }
  }
  return true;
}

// Equal keys mean equal disks as far as the model goes. Hard links refer to the first name, not to
// the inode index, and inodes without a name are left out, so numbering makes no difference. A
// root-owned file holding "new" gives "/d/f 0600 0:0 3:new"; the length before the bytes shows
// where they end, even if they contain line feeds.
std::string Key(const FsState& state) {
  std::string key;
  std::map<int, std::string> first;  // inode -> its first name
  for (const auto& [path, entry] : state.names) {
    key += path;
    if (entry.type == Entry::kSymlink) {
      key += " -> " + entry.target;
    } else if (entry.type == Entry::kDirectory) {
      key += "/";
    } else if (first.count(entry.inode) != 0) {
      key += " = " + first[entry.inode];
    } else {
      const Inode& inode = state.inodes[entry.inode];
      first[entry.inode] = path;
      key += " " + ModeText(inode.mode) + " " + std::to_string(inode.uid) + ":" +
             std::to_string(inode.gid) + " " + std::to_string(inode.data.size()) + ":" + inode.data;
    }
    key += '\n';
  }
  return key;
}

std::string Describe(const FsState& state) {
  std::string text;
  for (const auto& [path, entry] : state.names) {
    if (!text.empty()) text += ", ";
    text += path;
    if (entry.type == Entry::kSymlink) {
      text += " -> " + entry.target;
    } else if (entry.type == Entry::kFile) {
      text += " (" + std::to_string(state.inodes[entry.inode].data.size()) + " bytes)";
    }
  }
  return text.empty() ? "(nothing)" : text;
}

// Null for a missing name, a dangling link or a directory. The pointer leads into the state and
// must not outlive it or a change of its inodes.
const Inode* FileAt(const FsState& state, const std::string& path) {
  auto it = state.names.find(Resolve(state, path));
  if (it == state.names.end() || it->second.type != Entry::kFile) return nullptr;
  return &state.inodes[it->second.inode];
}

// An empty file gives an empty string, which is distinct from no file.
std::optional<std::string> ContentAt(const FsState& state, const std::string& path) {
  const Inode* inode = FileAt(state, path);
  if (inode == nullptr) return std::nullopt;
  return inode->data;
}

// ---- Replay ------------------------------------------------------------------

namespace {

// The calls the replay follows, with the number of arguments each has.
const struct {
  const char* name;
  // Counts the recorded arguments, not those of the C function: write has its descriptor and
  // bytes, but no length. It must not be 0, which stands for a call that is not followed.
  size_t args;
} kFollowed[] = {
    {"open", 3},   {"write", 2},     {"pwrite", 3},   {"fsync", 1}, {"fdatasync", 1}, {"close", 1},
    {"dup", 1},    {"dup2", 2},      {"rename", 2},   {"link", 2},  {"unlink", 1},    {"rmdir", 1},
    {"mkdir", 2},  {"symlink", 2},   {"fchmod", 2},   {"chmod", 2}, {"fchown", 3},    {"chown", 3},
    {"lchown", 3}, {"ftruncate", 2}, {"truncate", 2},
};

size_t ArgumentsOf(const std::string& name) {
  for (const auto& followed : kFollowed) {
    if (name == followed.name) return followed.args;
  }
  return 0;
}

// Walks the calls in order with a running state and a table of descriptors, and turns each change
// to a watched name or file into an event. The initial state is kept beside the running one, for
// the crash states are built from it.
class Replayer {
 public:
  Replayer(const FsState& initial, const std::vector<std::string>& dirs, mode_t nUmask)
      : umask_(nUmask) {
    rec_.initial = initial;
    rec_.dirs = dirs;
    state_ = initial;
  }

  void Follow(const Call& call);

  Recording Finish() {
    rec_.final = state_;
    // Inodes made by the operation lie (empty, unnamed, with the mode and
    // owner they were made with: one change with their name) in the
    // initial state too, so that every state numbers them alike.
    rec_.initial.inodes.resize(state_.inodes.size());
    for (const auto& [inode, made] : made_) rec_.initial.inodes[inode] = made;
    return rec_;
  }

 private:
  // An open descriptor on a watched file or directory (a dup shares it).
  struct Open {
    bool directory = false;
    std::string dir;
    // Stays -1 for a directory.
    int inode = -1;
    long long offset = 0;
    bool append = false;
  };

  // Judged by the parent directory, so a name need not exist to be watched.
  bool Watched(const std::string& path) const { return Contains(rec_.dirs, DirOf(path)); }

  // Applying and recording go together, so the final state is what the events make of the initial
  // one.
  void Emit(const Event& event) {
    Apply(&state_, event);
    rec_.events.push_back(event);
  }

  // Noted without stopping, so one replay can gather several problems.
  void Problem(const Call& call, const std::string& what) {
    rec_.problems.push_back(what + ": " + TraceLine(call));
  }

  // The watched file a descriptor writes to, or null.
  Open* FileFd(const Call& call) {
    auto it = fds_.find(atoi(call.args[0].c_str()));
    return it == fds_.end() || it->second->directory ? nullptr : it->second.get();
  }

  // The file inode a path leads to (after links), or -1 (with a problem
  // noted) when the model has no file there.
  int InodeAtPath(const Call& call, const std::string& path) {
    auto it = state_.names.find(Resolve(state_, path));
    if (it != state_.names.end() && it->second.type == Entry::kFile) return it->second.inode;
    Problem(call, "no file at " + path);
    return -1;
  }

  void FollowOpen(const Call& call);
  void FollowNames(const Call& call);
  void FollowInode(const Call& call, int inode);

  Recording rec_;
  FsState state_;
  mode_t umask_;
  // Holds only descriptors on watched files and directories; calls on others find nothing here and
  // are ignored.
  std::map<int, std::shared_ptr<Open>> fds_;
  std::map<int, Inode> made_;  // the inodes the operation made, as made
};

void Replayer::Follow(const Call& call) {
  const std::vector<std::string>& a = call.args;
  if (!ReplayFollows(call.name) || (!a.empty() && a[0] == "?")) {
    Problem(call, "a call the replay does not follow");
    return;
  }
  if (a.size() < ArgumentsOf(call.name)) {
    Problem(call, "too few arguments");
    return;
  }
  if (call.name == "close") {
    // Comes before the test of the result, because Linux frees the number even when close reports
    // an error.
    fds_.erase(atoi(a[0].c_str()));
    return;
  }
  if (call.result < 0) return;  // failed: nothing changed
  if (call.name == "open") {
    FollowOpen(call);
  } else if (call.name == "dup" || call.name == "dup2") {
    // Both numbers share one Open and thus one offset: after ten bytes through the first, a write
    // through the second starts at 10. If the source is not watched, whatever the new number stood
    // for is forgotten.
    auto it = fds_.find(atoi(a[0].c_str()));
    int fd2 = static_cast<int>(call.result);
    if (it == fds_.end()) {
      fds_.erase(fd2);
    } else {
      fds_[fd2] = it->second;
    }
  } else if (call.name == "fsync" || call.name == "fdatasync") {
    auto it = fds_.find(atoi(a[0].c_str()));
    if (it == fds_.end()) return;
    Event event(it->second->directory ? Event::kSyncDir : Event::kSyncFile);
    event.path = it->second->dir;
    event.inode = it->second->inode;
    Emit(event);
  } else if (call.name == "write" || call.name == "pwrite") {
    Open* open = FileFd(call);
    if (open == nullptr || call.result == 0) return;
    Event event(Event::kWrite);
    event.inode = open->inode;
    event.data = a[1];
    if (call.name == "pwrite") {
      event.offset = a.size() > 2 ? atoll(a[2].c_str()) : 0;
    } else {
      // With O_APPEND each write goes to the current end, wherever the offset stood, so the
      // model's size is taken afresh.
      if (open->append) {
        open->offset = static_cast<long long>(state_.inodes[open->inode].data.size());
      }
      event.offset = open->offset;
      open->offset += static_cast<long long>(a[1].size());
    }
    Emit(event);
  } else if (call.name == "fchmod" || call.name == "fchown" || call.name == "ftruncate") {
    Open* open = FileFd(call);
    if (open != nullptr) FollowInode(call, open->inode);
  } else if (call.name == "chmod" || call.name == "chown" || call.name == "truncate") {
    std::string path = Normalize(a[0]);
    // Paths that end outside the watched directories are skipped before the lookup, which would
    // report them as a problem.
    if (Watched(Resolve(state_, path))) FollowInode(call, InodeAtPath(call, path));
  } else {
    FollowNames(call);
  }
}

void Replayer::FollowOpen(const Call& call) {
  const std::vector<std::string>& a = call.args;
  int fd = static_cast<int>(call.result);
  int flags = atoi(a[1].c_str());
  std::string path = Normalize(a[0]);
  // O_NOFOLLOW keeps the link itself as the path, and the type check below then ends the matter.
  if ((flags & O_NOFOLLOW) == 0) path = Resolve(state_, path);
  // The kernel has just handed out this number, so an older entry is stale, even if the new file
  // turns out not to be watched.
  fds_.erase(fd);
  auto open = std::make_shared<Open>();
  if (Contains(rec_.dirs, path)) {
    open->directory = true;
    open->dir = path;
    fds_[fd] = open;
    return;
  }
  if (!Watched(path)) return;
  auto it = state_.names.find(path);
  if (it != state_.names.end()) {
    if (it->second.type != Entry::kFile) return;  // a directory or a link opened as such
    open->inode = it->second.inode;
    if ((flags & O_TRUNC) != 0 && (flags & O_ACCMODE) != O_RDONLY) {
      Event event(Event::kTruncate);
      event.inode = open->inode;
      event.size = 0;
      Emit(event);
    }
  } else if ((flags & O_CREAT) != 0) {
    // The next free index. Finish puts the inode into the initial state at the same index.
    open->inode = static_cast<int>(state_.inodes.size());
    Inode inode;
    // The recorded mode is decimal and the umask is taken off it: "438" is 0666, and a umask of
    // 022 leaves 0644. The owner comes from the process running the replay.
    inode.mode = static_cast<mode_t>(atoi(a[2].c_str())) & ~umask_ & 07777;
    inode.uid = static_cast<long>(geteuid());
    inode.gid = static_cast<long>(getegid());
    made_[open->inode] = inode;
    state_.inodes.push_back(inode);
    Event event(Event::kName);
    event.path = path;
    event.entry.inode = open->inode;
    Emit(event);
  } else {
    Problem(call, "opened a name the model does not have");
    return;
  }
  open->append = (flags & O_APPEND) != 0;
  fds_[fd] = open;
}

void Replayer::FollowInode(const Call& call, int inode) {
  if (inode < 0) return;
  const std::vector<std::string>& a = call.args;
  bool chown = call.name == "fchown" || call.name == "chown";
  Event event(chown                                           ? Event::kChown
              : call.name == "fchmod" || call.name == "chmod" ? Event::kChmod
                                                              : Event::kTruncate);
  event.inode = inode;
  // Argument 1 is read both as a mode and as a size; Apply looks only at the field that suits the
  // event's kind.
  event.mode = static_cast<mode_t>(atoi(a[1].c_str())) & 07777;
  event.size = atoll(a[1].c_str());
  if (chown) {
    event.uid = atol(a[1].c_str());
    event.gid = atol(a[2].c_str());
  }
  Emit(event);
}

void Replayer::FollowNames(const Call& call) {
  const std::vector<std::string>& a = call.args;
  if (call.name == "unlink" || call.name == "rmdir") {
    std::string path = Normalize(a[0]);
    if (!Watched(path)) return;
    Event event(Event::kUnlink);
    event.path = path;
    Emit(event);
    return;
  }
  if (call.name == "mkdir" || call.name == "symlink") {
    std::string path = Normalize(call.name == "mkdir" ? a[0] : a[1]);
    if (!Watched(path)) return;
    Event event(Event::kName);
    event.path = path;
    event.entry.type = call.name == "mkdir" ? Entry::kDirectory : Entry::kSymlink;
    if (call.name == "symlink") event.entry.target = a[0];
    Emit(event);
    return;
  }
  if (call.name == "lchown") {
    return;  // the owner of a symbolic link: nothing the store reads
  }
  // rename and link, neither following a symbolic link at either end.
  std::string from = Normalize(a[0]);
  std::string to = Normalize(a[1]);
  if (!Watched(to)) {
    // Moved out of the watched directories, the file is simply gone from the model. A link made
    // outside changes nothing here.
    if (call.name == "rename" && Watched(from)) {
      Event event(Event::kUnlink);
      event.path = from;
      Emit(event);
    }
    return;
  }
  auto it = state_.names.find(from);
  if (!Watched(from) || it == state_.names.end()) {
    Problem(call, "a name the model does not have, or from outside the watched directories");
    return;
  }
  // A link is recorded as a new name with the source's entry, so both names share the inode. A
  // rename carries that entry too, with the old name in path and the new one in path2.
  Event event(call.name == "rename" ? Event::kRename : Event::kName);
  event.path = call.name == "rename" ? from : to;
  event.path2 = to;
  event.entry = it->second;
  auto there = state_.names.find(to);
  if (call.name == "rename" && there != state_.names.end() && SameFile(there->second, it->second)) {
    return;  // rename onto another name of the same file does nothing
  }
  Emit(event);
}

}  // namespace

bool ReplayFollows(const std::string& name) { return ArgumentsOf(name) > 0; }

Recording Replay(const FsState& initial, const std::vector<std::string>& dirs,
                 const std::vector<Call>& calls, mode_t nUmask) {
  Replayer replayer(initial, dirs, nUmask);
  for (const Call& call : calls) replayer.Follow(call);
  return replayer.Finish();
}

}  // namespace crash
