// The crash-state checker: records one save path (the store's seam for an
// operation run in the test's own child process, the recording shim for a
// program), checks that the recording is whole (its replay leaves exactly
// what is on disk), and checks every state crash_states.h makes of it:
//
//   - the file holds its content from before the operation or from after
//     it (content and mode), and loads; once the operation has returned,
//     only the latter, and every other name is as the operation left it;
//   - the "-bak" holds an earlier content and loads; one that was there
//     is never gone; once the file holds its new content, the "-bak" holds
//     the old one (paths that keep a backup);
//   - what the path promises besides (an invariant of its own);
//   - the next run (by default a load and a save of the file) leaves none
//     of the names the operation made and removed again (its temporaries).
//
// Under the ordered-metadata model every state must pass. Under the
// unordered model the failures are counted and reported: the states where
// the file is lost, and of those the ones where a good "-bak" is left.
//
// Why two recorders: the seam sees every call of the store, which is all a
// library operation does; a program also makes calls of its own (cfgupdate
// removes the update files, cfgtool recover links and renames), outside
// the seam and outside the test's process, which only a preloaded shim sees
// without changing the program. The whole-recording check holds both to
// account.
#ifndef CRASH_CHECKER_H
#define CRASH_CHECKER_H

#include <stddef.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "crash_states.h"
#include "fs_model.h"

namespace crash {

struct SavePath;

// What a check knows of the path and its recording.
struct Context {
  Context(const SavePath& p, const Recording& r) : path(p), rec(r) {}

  const SavePath& path;
  const Recording& rec;
  std::string backup;  // the file's "-bak"
  std::optional<std::string> fileBefore;
  std::optional<std::string> fileAfter;
  mode_t modeBefore = 0;
  mode_t modeAfter = 0;
  std::optional<std::string> backupBefore;
  std::optional<std::string> backupAfter;
  std::set<std::string> earlier;    // what a "-bak" may hold: what the file or the "-bak" held
  std::set<std::string> transient;  // names the operation made and removed again
};

typedef std::vector<std::string> Failures;

struct SavePath {
  std::string name;
  std::string file;
  std::vector<std::string> dirs;  // where it works (those links lead to are added)
  // Mounts the directories and writes the files, in the test's process.
  std::function<void()> prepare;
  // An operation, run in a child process under the seam's recorder, that
  // answers 0 when it went as the test expects; medium runs there first,
  // unrecorded (a file system without hard links, ...).
  std::function<void()> medium;
  std::function<int()> operation;
  // Or a program of this tree, run under the recording shim; it must end
  // with status 0.
  std::string program;
  std::vector<std::string> args;
  std::string input;
  // The store takes the file system for one that may put name changes on
  // the medium in any order (FAT, ext2) and saves as it does there; else
  // as on the tests' tmpfs, which keeps them in order as the boards' UBIFS
  // does.
  bool namesInAnyOrder = false;
  // The file's old content goes to its "-bak" when the file changes.
  bool keepsBackup = true;
  // What else holds in every state.
  std::function<void(const Context&, const FsState&, Failures*)> invariant;
  // The next run after a crash; by default LoadFile and SaveFile of the
  // file. Then none of the operation's temporaries may be left.
  std::function<void(const Context&, Failures*)> next;
};

struct ModelReport {
  size_t states = 0;
  size_t mostAtOnePoint = 0;  // the most states of one crash point (the bound's measure)
  size_t distinct = 0;
  size_t failing = 0;     // distinct states failing a check
  size_t fileLost = 0;    // of those, the file lost (missing, cut, unloadable, or neither content)
  size_t goodBackup = 0;  // of those, a "-bak" that loads with an earlier content left
  std::vector<std::string> failures;  // the first few, described
};

struct PathReport {
  std::string name;
  std::string problem;  // the recording or the enumeration failed
  size_t events = 0;
  size_t points = 0;
  ModelReport ordered;
  ModelReport unordered;

  // One line with the figures.
  std::string Line() const;
};

PathReport CheckSavePath(const SavePath& path);

// The default next run: LoadFile and SaveFile of the file.
void LoadAndSave(const Context& ctx, Failures* failures);

// Runs a program as the tests do (sandbox::RunProgram); its exit status.
int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& input = "");

}  // namespace crash

#endif  // CRASH_CHECKER_H
