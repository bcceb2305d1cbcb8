// Test sandbox: every test program of the project runs in a disposable root.
//
// The libraries work on fixed absolute paths ("/usr/local/etc/Orvik.cfg",
// "/custom/info/custominfo.ini", "/usr/lib/libqxmobile.so", "/usb/sd...",
// the watch queue's path). Tests use those very paths, so before any test
// runs, main() (sandbox_main.cpp) moves the process into:
//
//   - a private mount namespace and a private IPC namespace (System V queues
//     made by a test are gone when it ends);
//   - a tmpfs root holding read-only binds of the machine's top directories,
//     an overlay on /usr (writes land in the tmpfs, the machine's /usr is
//     untouched), a fresh /tmp, and read-write binds of the source and build
//     trees at their own paths.
//
// Nothing outside the build tree changes. Root ignores permission bits, so
// "cannot open" cases use read-only mounts (MakeReadOnly) or a child that
// drops to an unprivileged user (RunAsNobody); "disk full" cases use a tiny
// tmpfs (MountTmpfs). Where namespaces are not available the program prints
// why and exits 77, which ctest reports as skipped.
#ifndef PLEXA_SANDBOX_H
#define PLEXA_SANDBOX_H

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace plexa::sandbox {

// Enters the sandbox. Returns true on success; on failure fills *why.
bool Enter(std::string* why);

// True once Enter() succeeded in this process (or an ancestor).
bool Active();

// The source and build trees, as seen inside the sandbox (same paths).
std::string SourceDir();
std::string BinaryDir();

// mkdir -p; true when the directory exists afterwards.
bool MakeDirs(const std::string& dir);

// Mounts a fresh tmpfs on dir (created if missing). size_bytes 0: no limit
// beyond the default. Later mounts on the same dir stack on top.
bool MountTmpfs(const std::string& dir, size_t size_bytes = 0);

// Remounts dir read-only (a bind of itself); writes then fail with EROFS.
bool MakeReadOnly(const std::string& dir);

// Undoes the topmost mount on dir.
bool Unmount(const std::string& dir);

// Writes content to path, creating parent directories; true on success.
bool WriteFile(const std::string& path, const std::string& content);

// Reads a whole file; false when it cannot be read.
bool ReadFile(const std::string& path, std::string* content);

// Reads a whole file, or returns "<missing>" when it cannot be read.
std::string ReadFileOr(const std::string& path, const std::string& missing = "<missing>");

// True when path exists (any kind of file).
bool Exists(const std::string& path);

// Runs fn in a forked child as an unprivileged user (nobody) and returns the
// child's exit status, or -1 when it did not exit normally.
int RunAsNobody(const std::function<int()>& fn);

// Runs fn in a forked child that SIGALRM ends after the given seconds, and
// returns the child's exit status, or -1 when it did not exit normally (the
// alarm rang): a call that should never block fails its test instead of
// hanging it.
int RunWithAlarm(unsigned seconds, const std::function<int()>& fn);

// A point inside a library's call (a seam's entry, or a system call the
// test program defines in place of the C library's) where an armed gate
// stops the next call that passes, until it is released: for tests of what
// a fork sees while that call holds the library's locks.
class CallGate {
 public:
  void Arm() { released_ = false, armed_ = true; }
  // Called by the stand-in: waits there when armed.
  void Pass();
  bool Stopped() const { return stopped_; }
  void Release() { released_ = true; }

 private:
  std::atomic<bool> armed_{false};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> released_{false};
};

// Runs call in a thread until it stops at gate, then forks from another
// thread and runs child in the child under an alarm of the given seconds.
// The call is let go as soon as fork has returned, or after 300 ms when
// fork waits for the call. Answers the child's exit status, -1 when it did
// not exit (the alarm ended a child that waited for ever), or -2 when the
// call did not come by the gate within the same seconds.
int ForkDuringCall(CallGate& gate, const std::function<void()>& call,
                   const std::function<int()>& child, unsigned seconds = 10);

// Result of a program run.
struct RunResult {
  int status = -1;  // exit status, or -1 when killed or not started
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs a program (by absolute path) with the given arguments and collects its
// output. Programs of the build tree run through the cross build's emulator
// when there is one. stdin_text is written to its standard input.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& stdin_text = "");

// Runs a program as RunProgram does, its standard output going to the file
// stdout_path (created or truncated; "/dev/full" for a disk that is full);
// out stays empty.
RunResult RunProgramWritingTo(const std::string& stdout_path, const std::string& program,
                              const std::vector<std::string>& args);

// Starts a program as RunProgram does, without waiting for it: returns its
// pid (or -1) and stores the read end of its standard output in *stdout_fd.
// The caller reaps it with waitpid and closes the descriptor.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   int* stdout_fd);

}  // namespace plexa::sandbox

#endif  // PLEXA_SANDBOX_H
