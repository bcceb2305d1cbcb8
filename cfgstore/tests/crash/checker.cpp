/*
 * Tests how a save path survives a crash. It runs the path once with its file calls recorded,
 * replays the trace into a list of changes, and walks the disk states that a crash could leave
 * under two models of the file system. Each distinct state is put on the disk and judged with the
 * store's own loader. CheckSavePath() drives this, MakeContext() derives what may be found, and
 * Check() applies the single checks. A problem in the recording or its replay ends the work before
 * any state is judged.
 */
#include "checker.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "CConfig.h"
#include "cfs_test_util.h"
#include "plexa/sandbox.h"
#include "seam_recorder.h"
#include "trace.h"

namespace crash {
namespace {

namespace sb = plexa::sandbox;

const char kTrace[] = "/tmp/crash_trace";
// Failing states beyond this number, per model, are still counted, but their texts are dropped.
const size_t kFailuresKept = 12;

// Sets environment variables for a while.
class Environment {
 public:
  // A variable that was not set is remembered as nullopt, so that it is unset again and not left
  // empty. The old value is copied before setenv(), which may invalidate the pointer from
  // getenv().
  void Set(const char* name, const std::string& value) {
    const char* old = getenv(name);
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
  ~Environment() {
    // Undone last first, so a name set twice ends with the value it had before the first time.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Runs the operation in a child process under the seam's recorder.
std::string RecordOperation(const SavePath& path) {
  // Pending output would be copied into the child with the stdio buffers and could appear twice.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    // What these change in the process ends with the child, so the parent later judges the states
    // without them.
    if (path.medium) path.medium();
    if (path.namesInAnyOrder) cfstest::TakeFileSystemsForUnordered();
    int fd = open(kTrace, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) _exit(126);
    RecordSeam(fd);
    // The operation's result becomes the exit status, so the parent takes anything but 0 for a
    // failed recording.
    _exit(path.operation());
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // This is the raw wait status: an exit code of 1 appears as 256.
    return "the recorded operation did not end well: " + std::to_string(status);
  }
  return "";
}

// Runs the program under the recording shim. Under an emulator the
// preload is for the emulated program only (QEMU_SET_ENV), not for the
// emulator itself.
std::string RecordProgram(const SavePath& path) {
  // Lives until the return, so the program inherits the variables and the checks that follow run
  // without them.
  Environment env;
  env.Set("PLEXA_CRASH_TRACE", kTrace);
  if (path.namesInAnyOrder) env.Set("PLEXA_CRASH_UNORDERED", "1");
#ifdef CRASH_EMULATED
  env.Set("QEMU_SET_ENV", std::string("LD_PRELOAD=") + CRASH_SHIM);
#else
  env.Set("LD_PRELOAD", CRASH_SHIM);
#endif
  // A sanitizer build wants its runtime first among the loaded libraries.
  const char* asan = getenv("ASAN_OPTIONS");
  env.Set("ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
  sb::RunResult result = sb::RunProgram(path.program, path.args, path.input);
  if (result.status != 0) {
    return "the program ended with " + std::to_string(result.status) + ": " + result.err;
  }
  return "";
}

// A point is the number of changes made before the crash. With 5 events the points run from 0 to
// 5, and only at 5 has the operation returned.
bool Returned(const Context& ctx, size_t point) { return point == ctx.rec.events.size(); }

// A new document for each call keeps anything of one state from reaching the next.
int LoadCode(const std::string& file) {
  CConfig cfg;
  return cfg.LoadFileRO(file.c_str());
}

// Zero bytes are named as such because a file looks like that when its size reached the disk but
// its data did not.
std::string Shown(const std::optional<std::string>& content) {
  if (!content) return "nothing";
  bool zeros = !content->empty() && content->find_first_not_of('\0') == std::string::npos;
  return std::to_string(content->size()) + (zeros ? " zero bytes" : " bytes");
}

Context MakeContext(const SavePath& path, const Recording& rec) {
  Context ctx(path, rec);
  ctx.backup = path.file + "-bak";
  ctx.fileBefore = ContentAt(rec.initial, path.file);
  ctx.fileAfter = ContentAt(rec.final, path.file);
  const Inode* before = FileAt(rec.initial, path.file);
  const Inode* after = FileAt(rec.final, path.file);
  ctx.modeBefore = before != nullptr ? before->mode : 0;
  ctx.modeAfter = after != nullptr ? after->mode : 0;
  ctx.backupBefore = ContentAt(rec.initial, ctx.backup);
  ctx.backupAfter = ContentAt(rec.final, ctx.backup);
  // The -bak found at the start may still be there after a crash, so its content counts as an
  // earlier one.
  if (ctx.backupBefore) ctx.earlier.insert(*ctx.backupBefore);
  FsState state = rec.initial;
  std::set<std::string> seen;
  // Runs once more than there are events: round 0 looks at the initial state, round i at the state
  // after i changes.
  for (size_t i = 0; i <= rec.events.size(); ++i) {
    if (i > 0) Apply(&state, rec.events[i - 1]);
    std::optional<std::string> content = ContentAt(state, path.file);
    if (content) ctx.earlier.insert(*content);
    for (const auto& entry : state.names) seen.insert(entry.first);
  }
  for (const std::string& name : seen) {
    // A name that appears on the way but is in neither end state is a temporary. One that was
    // already there at the start does not count.
    if (rec.initial.names.count(name) == 0 && rec.final.names.count(name) == 0) {
      ctx.transient.insert(name);
    }
  }
  return ctx;
}

// Until the return the file may hold its old or its new content, afterwards only the new. A
// missing file compares like any other content, so a path that creates the file may leave it
// missing until it returns.
void CheckFile(const Context& ctx, size_t point, const FsState& state, Failures* failures) {
  const std::string& file = ctx.path.file;
  std::optional<std::string> content = ContentAt(state, file);
  if (Returned(ctx, point)) {
    if (content != ctx.fileAfter) {
      failures->push_back("the operation has returned, but the file holds " + Shown(content) +
                          ", not its result (" + Shown(ctx.fileAfter) + ")");
      return;
    }
  } else if (content != ctx.fileBefore && content != ctx.fileAfter) {
    failures->push_back("the file holds " + Shown(content) + ", neither its content before (" +
                        Shown(ctx.fileBefore) + ") nor after (" + Shown(ctx.fileAfter) + ")");
    return;
  }
  if (!content) return;
  mode_t mode = FileAt(state, file)->mode;
  // Each content must come with its own mode: new content under the old mode fails where the two
  // modes differ. If the content did not change, either mode passes.
  bool modeOk = (content == ctx.fileBefore && mode == ctx.modeBefore) ||
                (content == ctx.fileAfter && mode == ctx.modeAfter);
  if (!modeOk) {
    char text[64];
    snprintf(text, sizeof text, "the file has mode %04o for its content",
             static_cast<unsigned>(mode));
    failures->push_back(text);
  }
  // An empty file gets this far only if empty is its content before or after, so it is not asked
  // to load.
  int code = content->empty() ? 0 : LoadCode(file);
  if (code != 0) failures->push_back("the file does not load: " + std::to_string(code));
}

void CheckBackup(const Context& ctx, size_t point, const FsState& state, Failures* failures) {
  std::optional<std::string> content = ContentAt(state, ctx.backup);
  // The -bak may be missing only if there was none at the start.
  if (ctx.backupBefore && !content) failures->push_back("the -bak is gone");
  if (content && ctx.earlier.count(*content) == 0) {
    failures->push_back("the -bak holds " + Shown(content) + ", no earlier content");
  } else if (content && !content->empty() && LoadCode(ctx.backup) != 0) {
    failures->push_back("the -bak does not load");
  }
  if (Returned(ctx, point) && content != ctx.backupAfter) {
    failures->push_back("the operation has returned, but the -bak holds " + Shown(content) +
                        ", not its result (" + Shown(ctx.backupAfter) + ")");
  }
  // By the time the new content is in place, the old one must be in the -bak, or a crash in
  // between would leave no copy of it. For a file that did not exist before, this means that there
  // must be no -bak either.
  if (ctx.path.keepsBackup && ctx.fileAfter != ctx.fileBefore &&
      ContentAt(state, ctx.path.file) == ctx.fileAfter && content != ctx.fileBefore) {
    failures->push_back("the file holds its new content, the -bak not its old one");
  }
}

// Once the operation returned, every name but its temporaries is as the
// operation left it.
void CheckOthers(const Context& ctx, size_t point, const FsState& state, Failures* failures) {
  if (!Returned(ctx, point)) return;
  std::set<std::string> names;
  // Names are gathered from both sides, so that a file too many is found as well as one missing.
  for (const auto& entry : state.names) names.insert(entry.first);
  for (const auto& entry : ctx.rec.final.names) names.insert(entry.first);
  for (const std::string& name : names) {
    // The file and its -bak have checks of their own. Temporaries may outlast a crash here,
    // because CheckNext() asks the next run to remove them.
    if (name == ctx.path.file || name == ctx.backup || ctx.transient.count(name) != 0) continue;
    bool there = state.names.count(name) != 0;
    bool left = ctx.rec.final.names.count(name) != 0;
    if (there != left || ContentAt(state, name) != ContentAt(ctx.rec.final, name)) {
      failures->push_back("the operation has returned, but " + name +
                          (there ? " is there" : " is gone") + ", not as it left it");
    }
  }
}

void CheckNext(const Context& ctx, Failures* failures) {
  if (ctx.path.next) {
    ctx.path.next(ctx, failures);
  } else {
    LoadAndSave(ctx, failures);
  }
  // Capture() takes the list by pointer, so it gets a copy and the recording's list stays as it
  // is.
  std::vector<std::string> dirs = ctx.rec.dirs;
  FsState after = Capture(&dirs);
  for (const auto& entry : after.names) {
    if (ctx.transient.count(entry.first) != 0) {
      failures->push_back("the next run left " + entry.first);
    }
  }
}

struct Verdict {
  Failures failures;
  bool fileLost = false;
  // Worked out only when the file is lost: the -bak must hold a non-empty earlier content that
  // loads.
  bool goodBackup = false;
};

Verdict Check(const Context& ctx, size_t point, const FsState& state, bool next) {
  Verdict verdict;
  std::string why;
  if (!Materialize(state, ctx.rec.dirs, &why)) {
    verdict.failures.push_back(why);
    return verdict;
  }
  CheckFile(ctx, point, state, &verdict.failures);
  // At this point the list holds messages of CheckFile() alone, so this line must stay ahead of
  // the other checks.
  verdict.fileLost = !verdict.failures.empty();
  CheckBackup(ctx, point, state, &verdict.failures);
  CheckOthers(ctx, point, state, &verdict.failures);
  if (ctx.path.invariant) ctx.path.invariant(ctx, state, &verdict.failures);
  if (verdict.fileLost) {
    std::optional<std::string> backup = ContentAt(state, ctx.backup);
    verdict.goodBackup =
        backup && !backup->empty() && ctx.earlier.count(*backup) != 0 && LoadCode(ctx.backup) == 0;
  }
  // The next run changes the disk, so it comes last, and only for states that passed everything
  // else.
  if (next && verdict.failures.empty()) CheckNext(ctx, &verdict.failures);
  return verdict;
}

std::string Figures(const char* model, const ModelReport& r) {
  return std::string(model) + ": " + std::to_string(r.states) + " states (" +
         std::to_string(r.distinct) + " distinct, at most " + std::to_string(r.mostAtOnePoint) +
         " at one point), " + std::to_string(r.failing) + " failing";
}

}  // namespace

void LoadAndSave(const Context& ctx, Failures* failures) {
  CConfig cfg;
  int code = cfg.LoadFile(ctx.path.file.c_str());
  // After 9006 the save is still tried, as after 0; any other code ends the check here.
  if (code != 0 && code != 9006) {
    failures->push_back("the next load answers " + std::to_string(code));
    return;
  }
  code = cfg.SaveFile();
  if (code != 0) failures->push_back("the next save answers " + std::to_string(code));
}

int RunProgram(const std::string& program, const std::vector<std::string>& args,
               const std::string& input) {
  return sb::RunProgram(program, args, input).status;
}

std::string PathReport::Line() const {
  std::string line = "crash: " + name + ": " + std::to_string(events) + " changes, " +
                     std::to_string(points) + " crash points; " +
                     Figures("ordered metadata", ordered) + "; " + Figures("unordered", unordered);
  return line + ", the file lost in " + std::to_string(unordered.fileLost) + " (a good -bak in " +
         std::to_string(unordered.goodBackup) + ")";
}

PathReport CheckSavePath(const SavePath& path) {
  PathReport report;
  report.name = path.name;
  if (path.prepare) path.prepare();
  std::vector<std::string> dirs = path.dirs;
  FsState initial = Capture(&dirs);
  // Without this, a run that records nothing could be judged by the trace of an earlier one.
  unlink(kTrace);
  report.problem = path.operation ? RecordOperation(path) : RecordProgram(path);
  if (!report.problem.empty()) return report;
  std::vector<Call> calls;
  if (!ReadTrace(kTrace, &calls, &report.problem)) return report;
  // umask() can be read only by setting it, hence the second call that puts the mask back.
  mode_t mask = umask(0);
  umask(mask);
  Recording rec = Replay(initial, dirs, calls, mask);
  for (const std::string& problem : rec.problems) report.problem += problem + "\n";
  std::vector<std::string> now = dirs;
  // The crash states are built from the replay, so they mean something only if its end matches
  // what the run really left on the disk.
  std::string model = Key(rec.final);
  std::string disk = Key(Capture(&now));
  if (model != disk) {
    report.problem += "the replay of the recording is not what the run left:\nreplay:\n" + model +
                      "disk:\n" + disk;
  }
  if (!report.problem.empty()) return report;
  report.events = rec.events.size();
  // One point lies before the first change and one after each, so 5 changes give 6 points.
  report.points = rec.events.size() + 1;
  Context ctx = MakeContext(path, rec);
  for (Model model : {Model::kOrdered, Model::kUnordered}) {
    ModelReport& figures = model == Model::kOrdered ? report.ordered : report.unordered;
    std::map<std::string, bool> seen;  // state, returned or not -> checked
    std::vector<size_t> perPoint(report.points, 0);
    std::string why;
    bool bounded = ForEachCrashState(
        rec, model,
        [&](size_t point, const FsState& state) {
          ++figures.states;
          if (++perPoint[point] > figures.mostAtOnePoint) figures.mostAtOnePoint = perPoint[point];
          // The same disk state is judged more strictly once the operation has returned, so it is
          // checked separately for that case.
          std::string key = Key(state) + (Returned(ctx, point) ? "returned" : "");
          // A repeated state counts in states but not in distinct, and is not put on the disk
          // again.
          if (!seen.emplace(key, true).second) return;
          ++figures.distinct;
          Verdict verdict = Check(ctx, point, state, model == Model::kOrdered);
          if (verdict.failures.empty()) return;
          ++figures.failing;
          figures.fileLost += verdict.fileLost;
          figures.goodBackup += verdict.goodBackup;
          if (figures.failures.size() >= kFailuresKept) return;
          std::string text = std::string(ModelName(model)) + ", a crash after " +
                             std::to_string(point) + " of " + std::to_string(report.events) +
                             " changes: " + Describe(state) + ":";
          for (const std::string& failure : verdict.failures) text += "\n    " + failure;
          figures.failures.push_back(text);
        },
        &why);
    // The figures gathered up to here stay in the report; the problem text marks the walk as
    // incomplete.
    if (!bounded) report.problem = why;
  }
  return report;
}

}  // namespace crash
