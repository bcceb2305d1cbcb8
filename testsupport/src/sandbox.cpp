// The disposable root of the test programs; see plexa/sandbox.h.
#include "plexa/sandbox.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace plexa::sandbox {
namespace {

const char kMarkerEnv[] = "PLEXA_SANDBOX";

// Directories the system under test owns on a device; the sandbox gives them
// empty and writable even when the machine happens to have them.
const char* const kOwnedTopDirs[] = {"custom", "usb", "linux"};

std::string Errno(const std::string& what) { return what + ": " + strerror(errno); }

// Compares whole names, so "usb" is owned and "usb2" is not.
bool IsOwned(const char* name) {
  for (const char* owned : kOwnedTopDirs) {
    if (strcmp(owned, name) == 0) return true;
  }
  return false;
}

// Shows src at dst without write access. On failure *why holds the step that failed and its errno
// text; a bind made before a failed remount stays in place.
bool BindReadOnly(const std::string& src, const std::string& dst, std::string* why) {
  if (mount(src.c_str(), dst.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
    *why = Errno("bind " + src);
    return false;
  }
  // Linux ignores MS_RDONLY on the call that makes a bind mount, so a second call has to set it.
  // Without this step dst would be as writable as src.
  if (mount(nullptr, dst.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    *why = Errno("read-only remount of " + dst);
    return false;
  }
  return true;
}

// The machine's root, named so that an emulator's library prefix (qemu-arm -L
// maps "/" and every path that exists under its prefix) cannot redirect it.
const char kHostRoot[] = "/proc/self/root";

// Populates the new root with one entry per top directory of the machine.
bool PopulateRoot(const std::string& root, std::string* why) {
  DIR* dir = opendir(kHostRoot);
  if (dir == nullptr) {
    *why = Errno("opendir /");
    return false;
  }
  bool ok = true;
  while (struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    const std::string host = std::string(kHostRoot) + "/" + name;
    const std::string inside = root + "/" + name;
    struct stat st;
    // An entry that cannot be examined is left out of the new root instead of failing the whole
    // setup.
    if (lstat(host.c_str(), &st) != 0) continue;
    // Links are made again with the same target text, not followed. A machine where /bin points to
    // usr/bin thus gets a /bin that leads into the sandbox's own /usr after the chroot.
    if (S_ISLNK(st.st_mode)) {
      char target[4096];
      // readlink adds no terminating NUL; the byte held back here leaves room for the one stored
      // below.
      ssize_t n = readlink(host.c_str(), target, sizeof target - 1);
      if (n < 0) continue;
      target[n] = '\0';
      if (symlink(target, inside.c_str()) != 0) {
        *why = Errno("symlink " + inside);
        ok = false;
        break;
      }
      continue;
    }
    // Plain files and other non-directories at the top of the machine's root are left out.
    if (!S_ISDIR(st.st_mode)) continue;
    if (mkdir(inside.c_str(), 0755) != 0) {
      *why = Errno("mkdir " + inside);
      ok = false;
      break;
    }
    // The new directory stays as it is: empty, and writable because it lies on the root's own
    // tmpfs.
    if (IsOwned(name)) continue;
    if (strcmp(name, "tmp") == 0) {
      if (mount("tmpfs", inside.c_str(), "tmpfs", 0, "mode=1777") != 0) {
        *why = Errno("tmpfs on /tmp");
        ok = false;
        break;
      }
    } else if (strcmp(name, "usr") == 0) {
      // Overlayfs needs its upper and work directories on one file system, and both lie on the
      // root's tmpfs. Writes to /usr land in the upper directory and the machine's /usr is only
      // the lower layer, so it keeps its content.
      const std::string upper = root + "/.overlay/usr-upper";
      const std::string work = root + "/.overlay/usr-work";
      if (!MakeDirs(upper) || !MakeDirs(work)) {
        *why = Errno("overlay dirs");
        ok = false;
        break;
      }
      const std::string opts = "lowerdir=" + host + ",upperdir=" + upper + ",workdir=" + work;
      if (mount("overlay", inside.c_str(), "overlay", 0, opts.c_str()) != 0) {
        *why = Errno("overlay on /usr");
        ok = false;
        break;
      }
    } else if (strcmp(name, "dev") == 0 || strcmp(name, "proc") == 0 || strcmp(name, "sys") == 0) {
      // These stay writable, since programs need to write to devices and to files under /proc.
      // MS_REC brings along what is mounted below them, such as /dev/pts.
      if (mount(host.c_str(), inside.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
        *why = Errno("bind " + host);
        ok = false;
        break;
      }
    } else if (!BindReadOnly(host, inside, why)) {
      ok = false;
      break;
    }
  }
  closedir(dir);
  return ok;
}

// Makes a tree of the machine visible read-write at its own path.
bool BindTree(const std::string& root, const std::string& tree, std::string* why) {
  const std::string inside = root + tree;
  if (!MakeDirs(inside)) {
    *why = Errno("mkdir " + inside);
    return false;
  }
  const std::string host = std::string(kHostRoot) + tree;
  // Without MS_REC the bind leaves out mounts below the tree. The sandbox root is such a mount, a
  // tmpfs inside the build tree, and so it does not show up again within itself.
  if (mount(host.c_str(), inside.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    *why = Errno("bind " + tree);
    return false;
  }
  return true;
}

// Splits at '|' and drops empty items: "a||b" gives "a" and "b", and an empty list gives no items.
std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find('|', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) items.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return items;
}

// Goes on after a short write and retries one that a signal interrupted. A write of 0 bytes counts
// as a failure, since repeating it might never end. On false, part of the data may have been
// written.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string SourceDir() { return PLEXA_SOURCE_DIR; }
std::string BinaryDir() { return PLEXA_BINARY_DIR; }

// The marker is an environment variable, so programs started from inside the sandbox inherit it
// and their own Enter returns at once.
bool Active() { return getenv(kMarkerEnv) != nullptr; }

// Moves the calling process into the sandbox; it cannot leave again. The order matters: private
// namespaces first, then the new root with its contents, then the chroot. After a failure the
// process may be left with some of the mounts made, so the caller should not go on to run tests.
bool Enter(std::string* why) {
  if (Active()) return true;
  if (geteuid() != 0) {
    *why = "the test sandbox needs root (mount and IPC namespaces)";
    return false;
  }
  // From here on mounts and System V IPC objects belong to this process and its children. They go
  // away with the last of them, which is why nothing is unmounted at the end.
  if (unshare(CLONE_NEWNS | CLONE_NEWIPC) != 0) {
    *why = Errno("unshare(CLONE_NEWNS | CLONE_NEWIPC)");
    return false;
  }
  // Many systems mount / as shared, and a new mount namespace keeps that. Without this step the
  // mounts made below would spread back to the machine.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    *why = Errno("making / private");
    return false;
  }
  const std::string root = BinaryDir() + "/.sandbox-root";
  if (!MakeDirs(root)) {
    *why = Errno("mkdir " + root);
    return false;
  }
  if (mount("tmpfs", root.c_str(), "tmpfs", 0, "mode=0755") != 0) {
    *why = Errno("tmpfs on " + root);
    return false;
  }
  if (!PopulateRoot(root, why)) return false;
  if (!BindTree(root, SourceDir(), why) || !BindTree(root, BinaryDir(), why)) return false;

  char cwd[4096];
  // The working directory is noted before the chroot, while its path still has its old meaning.
  if (getcwd(cwd, sizeof cwd) == nullptr) strcpy(cwd, "/");
  // Entering the root first and then calling chroot(".") leaves the process with no working
  // directory outside the new root.
  if (chdir(root.c_str()) != 0 || chroot(".") != 0) {
    *why = Errno("chroot " + root);
    return false;
  }
  // The old directory is there again when it lies in a tree that was bound; otherwise the process
  // starts at "/".
  if (chdir(cwd) != 0 && chdir("/") != 0) {
    *why = Errno("chdir");
    return false;
  }
  // Set last, so that a failed Enter does not make Active answer true.
  setenv(kMarkerEnv, "1", 1);
  return true;
}

// Creates the directory with its missing parents, one prefix at a time: "/a/b" tries "/a", then
// "/a/b". The search starts at pos + 1 and so skips the leading slash. An empty name makes nothing
// and fails at the stat.
bool MakeDirs(const std::string& dir) {
  std::string path;
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = dir.find('/', pos + 1);
    path = dir.substr(0, pos);
    if (path.empty()) continue;
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also what mkdir gives for a plain file of that name, so the end result is checked
  // here. A link to a directory passes.
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A size of 0 leaves the limit to the kernel's default. The mount hides what the directory held
// before until Unmount takes it off.
bool MountTmpfs(const std::string& dir, size_t size_bytes) {
  if (!MakeDirs(dir)) return false;
  std::string opts = "mode=0755";
  if (size_bytes > 0) opts += ",size=" + std::to_string(size_bytes);
  return mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str()) == 0;
}

// Binding the directory onto itself turns it into a mount of its own, so the remount affects this
// directory and not the file system around it. On a directory from MountTmpfs this adds a second
// mount, and Unmount takes off one at a time.
bool MakeReadOnly(const std::string& dir) {
  if (mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  return mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

bool Unmount(const std::string& dir) {
  // A mount still in use refuses the plain unmount; MNT_DETACH then takes it out of the tree at
  // once and finishes when its last user is gone.
  return umount2(dir.c_str(), 0) == 0 || umount2(dir.c_str(), MNT_DETACH) == 0;
}

bool WriteFile(const std::string& path, const std::string& content) {
  size_t slash = path.rfind('/');
  // A file directly under "/" has slash at 0, and a bare name has none; neither has a parent to
  // create.
  if (slash != std::string::npos && slash > 0 && !MakeDirs(path.substr(0, slash))) return false;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, content.data(), content.size());
  // close comes first so that the descriptor is released after a failed write too. Its result
  // counts because some file systems report a write error only then.
  return close(fd) == 0 && ok;
}

// When the file cannot be opened, *content keeps its old value. After a read error it holds what
// was read up to there, and the answer is false.
bool ReadFile(const std::string& path, std::string* content) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  content->clear();
  char buf[8192];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) content->append(buf, static_cast<size_t>(n));
  close(fd);
  return n == 0;
}

std::string ReadFileOr(const std::string& path, const std::string& missing) {
  std::string content;
  // An unreadable file gives the fallback as well, not just one that does not exist.
  return ReadFile(path, &content) ? content : missing;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

namespace {

// Runs fn in a forked child once prepare (run in the child first) succeeded;
// the child's exit status, 126 when prepare failed, -1 when the child did
// not exit normally.
int RunForked(const std::function<bool()>& prepare, const std::function<int()>& fn) {
  // Text still in the stdio buffers would be copied into the child and printed twice.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (!prepare()) _exit(126);
    int rc = fn();
    fflush(nullptr);
    // _exit leaves out the exit handlers and static destructors the child has from its parent, so
    // stdio is flushed by hand before it. The parent sees the low eight bits of rc.
    _exit(rc);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The order is forced: once setuid has given up root, changing the groups or the group id would be
// refused. fn runs in a child, so the test itself stays root.
int RunAsNobody(const std::function<int()>& fn) {
  return RunForked(
      [] { return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0; }, fn);
}

// The alarm is set in the child, and SIGALRM ends a child that does not handle it. A run that
// takes too long therefore comes back as -1.
int RunWithAlarm(unsigned seconds, const std::function<int()>& fn) {
  return RunForked(
      [seconds] {
        alarm(seconds);
        return true;
      },
      fn);
}

// exchange lets one caller take the armed state, so a single call stops here and others pass
// straight through. That caller shows itself in stopped_ and waits until released_ is set.
void CallGate::Pass() {
  if (!armed_.exchange(false)) return;
  stopped_ = true;
  while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  stopped_ = false;
}

// Forks while another thread is held in the middle of call, to show whether child still works in a
// process copied at that moment. Answers the child's exit status, -1 when the fork failed or the
// child was killed, and -2 when call did not reach the gate in time.
int ForkDuringCall(CallGate& gate, const std::function<void()>& call,
                   const std::function<int()>& child, unsigned seconds) {
  gate.Arm();
  std::thread caller(call);
  for (unsigned ms = 0; !gate.Stopped(); ++ms) {
    if (ms == seconds * 1000) {  // the call never came by the gate
      // The gate is opened before the join, because a call that arrives late would otherwise stop
      // there and the join would never return.
      gate.Release();
      caller.join();
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::atomic<pid_t> forked{0};
  // The fork has its own thread because it may block until the held call goes on, for example in a
  // pthread_atfork handler that waits for a lock the call holds.
  std::thread forker([&] {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      // A child stuck on a lock copied in its locked state has no thread to free it; the alarm
      // ends it.
      alarm(seconds);
      int rc = child();
      fflush(nullptr);
      _exit(rc);
    }
    forked = pid;
  });
  // Gives the fork about 300 ms to happen while the call is held. A fork that is still waiting by
  // then can complete once the gate opens.
  for (int ms = 0; ms < 300 && forked == 0; ++ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  gate.Release();
  forker.join();
  caller.join();
  int status = 0;
  if (forked < 0) return -1;
  while (waitpid(forked, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// argv for a program, through the cross build's emulator when it is one of
// the build tree's.
std::vector<std::string> CommandLine(const std::string& program,
                                     const std::vector<std::string>& args) {
  std::vector<std::string> argv_text;
  // rfind with position 0 tests for a prefix. An emulator text "a|b" puts "a" and "b" in front of
  // the program.
  if (program.rfind(BinaryDir() + "/", 0) == 0) argv_text = SplitList(PLEXA_EMULATOR);
  argv_text.push_back(program);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  return argv_text;
}

// Forks and runs the command line with the given standard streams (-1:
// inherited); closes the child's ends in the parent.
pid_t Spawn(std::vector<std::string> argv_text, int in_fd, int out_fd, int err_fd) {
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // dup2 clears close-on-exec on the copy, so the stream survives the exec while the original
    // pipe end closes.
    if (in_fd >= 0) dup2(in_fd, 0);
    if (out_fd >= 0) dup2(out_fd, 1);
    if (err_fd >= 0) dup2(err_fd, 2);
    execv(argv[0], argv.data());
    // Standard error may already be the pipe here, so a failed exec can be read in the collected
    // output. execv does not search PATH.
    dprintf(2, "exec %s: %s\n", argv[0], strerror(errno));
    _exit(127);
  }
  // The parent has to drop these ends, or its reads would never see the end of the child's output.
  // This happens after a failed fork too.
  for (int fd : {in_fd, out_fd, err_fd}) {
    if (fd >= 0) close(fd);
  }
  return pid;
}

}  // namespace

// On success the caller owns *stdout_fd and has to close it and wait for the process. On failure
// *stdout_fd is left as it was.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   int* stdout_fd) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  pid_t pid = Spawn(CommandLine(program, args), -1, out[1], -1);
  if (pid < 0) {
    close(out[0]);
    return -1;
  }
  *stdout_fd = out[0];
  return pid;
}

namespace {

// Runs the program with stdin_text on its standard input and collects its
// standard error, and its standard output unless it goes to out_file (-1:
// collected).
RunResult Run(const std::string& program, const std::vector<std::string>& args,
              const std::string& stdin_text, int out_file) {
  RunResult result;
  // With an out_file, out[0] stays -1 and the file takes the place of the pipe's write end.
  int in[2], out[2] = {-1, out_file}, err[2];
  if (pipe2(in, O_CLOEXEC) != 0) return result;
  if (out_file < 0 && pipe2(out, O_CLOEXEC) != 0) return result;
  if (pipe2(err, O_CLOEXEC) != 0) return result;
  pid_t pid = Spawn(CommandLine(program, args), in[0], out[1], err[1]);
  if (pid < 0) return result;
  // The child may exit before reading its input.
  signal(SIGPIPE, SIG_IGN);
  WriteAll(in[1], stdin_text.data(), stdin_text.size());
  // Closing this end gives the child the end of its input; a program like cat would otherwise wait
  // forever.
  close(in[1]);

  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_fds = out[0] >= 0 ? 2 : 1;
  // Both pipes are watched together. Reading one to its end first could hang when the child fills
  // the other and blocks.
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up also sets revents, and the read below then returns the rest of the data or 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll passes over negative descriptors, so a finished stream needs no other change to the
        // array.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return result;
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& stdin_text) {
  return Run(program, args, stdin_text, -1);
}

RunResult RunProgramWritingTo(const std::string& stdout_path, const std::string& program,
                              const std::vector<std::string>& args) {
  int fd = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return RunResult{};
  return Run(program, args, "", fd);  // Spawn closes fd
}

}  // namespace plexa::sandbox
