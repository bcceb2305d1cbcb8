// plexa_bench: libCFS, libddt and libwatch side by side with the INI
// libraries a firmware engineer would pick instead, and with the floor.
//
//   plexa_bench [benchmark flags]        the timings (Google Benchmark)
//   plexa_bench --count                  one run of each load, get and save
//                                        between callgrind client requests;
//                                        run it under valgrind --tool=callgrind
//   plexa_bench_heap --memory            heap use of each load
//   plexa_bench --syscalls=WHAT --calls=N
//                                        N calls of one operation and nothing
//                                        else, for strace -c -f; WHAT is one
//                                        of kSyscallOps below
//
// Timings run inside the test sandbox (plexa/sandbox.h): a private mount and
// IPC namespace whose /tmp is a fresh tmpfs, so libddt reads private copies
// of its fixed paths and libwatch's queue is private. Without root the
// sandbox is not available: the store and the INI libraries are then timed
// in a temporary directory and libddt and libwatch are left out.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "CConfig.h"
#include "contenders.h"
#include "corpus.h"
#include "ddt.h"
#include "plexa/sandbox.h"
#include "probes.h"
#include "watch.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define PLEXA_BENCH_CALLGRIND 1
#endif

// The host's sensor type query that libddt calls; no board of this bench
// asks for it (a customer name is always found), but the library needs it.
extern "C" int QXSys_GetSensorType_EX(int* pnSensorType) {
  if (pnSensorType != nullptr) *pnSensorType = 0;
  return 0;
}

namespace plexa_bench {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// ---- Set-up ----------------------------------------------------------------------

struct Setup {
  bool sandbox = false;
  std::string dir;  // generated files and saves
  std::vector<Corpus> corpora;
};

Setup g_setup;

// The files libddt reads, as a device has them: a customer's model name, and
// a device configuration whose CGI section overrides it.
const char kCustomInfo[] = "[Device]\nDeviceModel=VUK-R210-C\nVendor=Orvik\n";
const char kDeviceConfig[] =
    "[System]\nDeviceName=IPCamera\nLanguage=0\nTimeZone=GMT+08:00\nVideoSystem=0\n"
    "[Network]\nDhcp=0\nIPAddress=192.168.1.168\nNetmask=255.255.255.0\n"
    "Gateway=192.168.1.1\nDns1=192.168.1.1\nHttpPort=80\nRtspPort=554\n"
    "[Stream]\nMainBitrate=4096\nMainFrameRate=25\nSubBitrate=512\nSubFrameRate=15\n"
    "[CGI]\nbSupportCGI=1\nCGIPort=80\nDeviceModel=VUK-R210-W\n"
    "[Cloud]\nEnable=0\nServer=p2p.example.local\n";
const unsigned kBoardID = 0x201a;
const char* const kDdtFiles[] = {"/custom/info/custominfo.ini", "/usr/local/etc/config.ini"};

bool SetUpDdt() {
  return plexa::sandbox::WriteFile(kDdtFiles[0], kCustomInfo) &&
         plexa::sandbox::WriteFile(kDdtFiles[1], kDeviceConfig);
}

int g_watch_task = -1;
int g_queue = -1;

bool SetUpWatch() {
  if (!plexa::sandbox::WriteFile(WATCH_QUEUE_PATH, "")) return false;
  if (WATCH_AddTask(30, &g_watch_task, "bench") != 0) return false;
  g_queue = msgget(ftok(WATCH_QUEUE_PATH, WATCH_QUEUE_PROJ_ID), 0);
  return g_queue >= 0;
}

void DrainQueue() {
  tagWatchMsg msg;
  while (msgrcv(g_queue, &msg, WATCH_MSG_BODY_SIZE, 0, IPC_NOWAIT) >= 0) {
  }
}

bool SetUp(bool want_sandbox) {
  std::string why;
  if (want_sandbox) {
    g_setup.sandbox = plexa::sandbox::Enter(&why);
    if (!g_setup.sandbox) {
      fprintf(stderr, "plexa_bench: no sandbox (%s): libddt and libwatch left out\n", why.c_str());
    }
  }
  if (g_setup.sandbox) {
    g_setup.dir = "/tmp/plexa-bench";  // the sandbox's own tmpfs
    if (!plexa::sandbox::MakeDirs(g_setup.dir)) return false;
  } else {
    const char* tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/plexa-bench.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    g_setup.dir = pattern;
  }
  g_setup.corpora.resize(2);
  if (!MakeCorpus("typical", g_setup.dir, 30, 20, &g_setup.corpora[0]) ||
      !MakeCorpus("large", g_setup.dir, 2000, 50, &g_setup.corpora[1])) {
    return false;
  }
  if (g_setup.sandbox && (!SetUpDdt() || !SetUpWatch())) {
    fprintf(stderr, "plexa_bench: cannot prepare libddt's files or libwatch's queue\n");
    return false;
  }
  return true;
}

// Removes what SetUp wrote outside a sandbox (a sandbox's tmpfs goes away
// by itself).
void TearDown() {
  if (g_setup.sandbox || g_setup.dir.empty()) return;
  for (const Corpus& corpus : g_setup.corpora) unlink(corpus.path.c_str());
  for (const Contender& contender : Contenders()) {
    unlink((g_setup.dir + "/save-" + contender.name + ".ini").c_str());
  }
  unlink((g_setup.dir + "/save-fwrite.ini").c_str());
  rmdir(g_setup.dir.c_str());
}

std::string SavePath(const std::string& who) { return g_setup.dir + "/save-" + who + ".ini"; }

const KeyRef& KeyToSet(const Corpus& corpus) { return corpus.keys[corpus.keys.size() / 2]; }

const char* ValueToSet(long i) { return i % 2 == 0 ? "4321" : "8765"; }

// ---- Timings ---------------------------------------------------------------------

void BenchLoad(benchmark::State& state, const Contender* contender, const Corpus* corpus) {
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    void* doc = contender->load(corpus->path.c_str());
    Clock::time_point stop = Clock::now();
    if (doc == nullptr) {
      state.SkipWithError("load failed");
      break;
    }
    contender->release(doc);
    state.SetIterationTime(Seconds(start, stop));
  }
  state.counters["file_bytes"] = static_cast<double>(corpus->text.size());
  state.counters["keys"] = static_cast<double>(corpus->keys.size());
}

void BenchGet(benchmark::State& state, const Contender* contender, const Corpus* corpus) {
  void* doc = contender->load(corpus->path.c_str());
  if (doc == nullptr) {
    state.SkipWithError("load failed");
    return;
  }
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    long total = contender->get_all(doc, corpus->keys);
    Clock::time_point stop = Clock::now();
    if (total < 0) {
      state.SkipWithError("a key was not found");
      break;
    }
    benchmark::DoNotOptimize(total);
    state.SetIterationTime(Seconds(start, stop));
  }
  contender->release(doc);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(corpus->keys.size()));
  state.counters["keys"] = static_cast<double>(corpus->keys.size());
}

// One set and one save per iteration. fsync_rename_ns is the part of the
// time spent inside fsync() and rename(): zero for the libraries that write
// in place.
void BenchSave(benchmark::State& state, const Contender* contender, const Corpus* corpus,
               std::string path) {
  void* doc = contender->load(corpus->path.c_str());
  if (doc == nullptr) {
    state.SkipWithError("load failed");
    return;
  }
  const KeyRef& key = KeyToSet(*corpus);
  uint64_t durable_before = DurabilityNanos();
  long i = 0;
  for (auto _ : state) {
    const char* value = ValueToSet(i++);
    Clock::time_point start = Clock::now();
    bool ok = contender->set_save(doc, key, value, path.c_str());
    Clock::time_point stop = Clock::now();
    if (!ok) {
      state.SkipWithError("set or save failed");
      break;
    }
    state.SetIterationTime(Seconds(start, stop));
  }
  state.counters["fsync_rename_ns"] = benchmark::Counter(
      static_cast<double>(DurabilityNanos() - durable_before), benchmark::Counter::kAvgIterations);
  contender->release(doc);
  unlink(path.c_str());
}

void BenchSaveFloor(benchmark::State& state, const Corpus* corpus) {
  const std::string path = SavePath("fwrite");
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    bool ok = WriteFloor(path, corpus->text);
    Clock::time_point stop = Clock::now();
    if (!ok) {
      state.SkipWithError("write failed");
      break;
    }
    state.SetIterationTime(Seconds(start, stop));
  }
  unlink(path.c_str());
}

void BenchDdt(benchmark::State& state) {
  tagDeviceDescription dd;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    int result = ORVIKS_DDT_GetDeviceDescriptionByID(&dd, kBoardID);
    Clock::time_point stop = Clock::now();
    if (result != 0 || strncmp(dd.BoardTypeName, "VUK-R210-W", 10) != 0) {
      state.SkipWithError("lookup failed or the configuration override was not applied");
      break;
    }
    state.SetIterationTime(Seconds(start, stop));
  }
}

// What any reader of libddt's two files pays: open, read to the end, close,
// once each.
long ReadDdtFilesOnce() {
  long total = 0;
  char buffer[4096];
  for (const char* path : kDdtFiles) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) total += n;
    close(fd);
  }
  return total;
}

void BenchDdtFloor(benchmark::State& state) {
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    long total = ReadDdtFilesOnce();
    Clock::time_point stop = Clock::now();
    if (total <= 0) {
      state.SkipWithError("cannot read the files");
      break;
    }
    state.SetIterationTime(Seconds(start, stop));
  }
}

// Keep-alives go out in batches that fit the queue (16 KiB by default); the
// queue is emptied between batches, outside the timing.
const int kWatchBatch = 64;

void BenchWatchNotify(benchmark::State& state) {
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    int failures = 0;
    for (int i = 0; i < kWatchBatch; ++i) failures += WATCH_NotifyTaskLive(g_watch_task) != 0;
    Clock::time_point stop = Clock::now();
    DrainQueue();
    if (failures != 0) {
      state.SkipWithError("WATCH_NotifyTaskLive failed");
      break;
    }
    state.SetIterationTime(Seconds(start, stop));
  }
  state.SetItemsProcessed(state.iterations() * kWatchBatch);
}

void BenchMsgsnd(benchmark::State& state) {
  // The keep-alive as libwatch lays it out.
  tagWatchMsg msg;
  memset(&msg, 0, sizeof msg);
  msg.lMsgType = WATCH_MSG_TYPE;
  msg.nCmd = WATCH_CMD_ALIVE;
  msg.nTaskID = g_watch_task;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    int failures = 0;
    for (int i = 0; i < kWatchBatch; ++i) {
      failures += msgsnd(g_queue, &msg, WATCH_MSG_BODY_SIZE, IPC_NOWAIT) != 0;
    }
    Clock::time_point stop = Clock::now();
    DrainQueue();
    if (failures != 0) {
      state.SkipWithError("msgsnd failed");
      break;
    }
    state.SetIterationTime(Seconds(start, stop));
  }
  state.SetItemsProcessed(state.iterations() * kWatchBatch);
}

// Every timing: manual time in microseconds, and the least disturbed
// repetition beside the mean and median (the machine is shared: other
// processes only ever add time).
benchmark::internal::Benchmark* Timed(benchmark::internal::Benchmark* b) {
  return b->UseManualTime()
      ->Unit(benchmark::kMicrosecond)
      ->ComputeStatistics("min", [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
      });
}

void RegisterTimings() {
  for (const Corpus& corpus : g_setup.corpora) {
    for (const Contender& c : Contenders()) {
      Timed(benchmark::RegisterBenchmark(
          ("Load/" + std::string(c.name) + "/" + corpus.name).c_str(), BenchLoad, &c, &corpus));
    }
  }
  for (const Corpus& corpus : g_setup.corpora) {
    for (const Contender& c : Contenders()) {
      if (c.get_all == nullptr) continue;
      Timed(benchmark::RegisterBenchmark(("Get/" + std::string(c.name) + "/" + corpus.name).c_str(),
                                         BenchGet, &c, &corpus));
    }
  }
  for (const Corpus& corpus : g_setup.corpora) {
    for (const Contender& c : Contenders()) {
      if (c.set_save == nullptr) continue;
      Timed(
          benchmark::RegisterBenchmark(("Save/" + std::string(c.name) + "/" + corpus.name).c_str(),
                                       BenchSave, &c, &corpus, SavePath(c.name)));
    }
    Timed(benchmark::RegisterBenchmark(("Save/fwrite/" + corpus.name).c_str(), BenchSaveFloor,
                                       &corpus));
  }
  if (g_setup.sandbox) {
    // The same save onto the build tree's disk, where fsync reaches a device.
    const Corpus& typical = g_setup.corpora[0];
    const std::string disk_dir = plexa::sandbox::BinaryDir() + "/bench-disk";
    if (plexa::sandbox::MakeDirs(disk_dir)) {
      Timed(benchmark::RegisterBenchmark("SaveDisk/CConfig/typical", BenchSave,
                                         FindContender("CConfig"), &typical,
                                         disk_dir + "/save-CConfig.ini"));
    }
    Timed(benchmark::RegisterBenchmark("DDT/GetDeviceDescriptionByID", BenchDdt));
    Timed(benchmark::RegisterBenchmark("DDT/floor", BenchDdtFloor));
    Timed(benchmark::RegisterBenchmark("Watch/NotifyTaskLive", BenchWatchNotify));
    Timed(benchmark::RegisterBenchmark("Watch/msgsnd", BenchMsgsnd));
  }
}

// ---- Instruction counts ------------------------------------------------------------

#ifdef PLEXA_BENCH_CALLGRIND
#define PLEXA_COUNT_START() CALLGRIND_ZERO_STATS
#define PLEXA_COUNT_STOP(name) CALLGRIND_DUMP_STATS_AT(name)
#else
#define PLEXA_COUNT_START() \
  do {                      \
  } while (0)
#define PLEXA_COUNT_STOP(name) static_cast<void>(name)
#endif

// Each operation runs once on the typical file to warm up (lazy binding,
// stdio, first allocations), then once per file between the client
// requests; callgrind writes one dump per operation, named after it.
// iniparser on the large file is left out: its loader and lookups are
// quadratic there (seconds natively, hours under callgrind), and its
// timings already say so.
bool Counted(const Contender& c, const Corpus& corpus) {
  return !(std::string(c.name) == "iniparser" && corpus.name == "large");
}

// The get and set scaling: documents of S sections x K keys; kSampled keys
// spread over each are looked up, then set, once uncounted (so that what an
// index or a cache costs to build stays out) and once counted.
struct Shape {
  int sections;
  int keys;
};
const Shape kShapes[] = {{20, 5},    {20, 50},  {20, 500},  {200, 5},  {200, 50},
                         {200, 500}, {2000, 5}, {2000, 50}, {20000, 5}};
const size_t kSampled = 1000;

int RunScaling() {
  for (const Shape& shape : kShapes) {
    Corpus corpus;
    const std::string name =
        "scale-" + std::to_string(shape.sections) + "x" + std::to_string(shape.keys);
    if (!MakeCorpus(name, g_setup.dir, shape.sections, shape.keys, &corpus)) return 1;
    // Every key but the signature keys, which keep their values.
    std::vector<KeyRef> keys;
    for (const KeyRef& ref : corpus.keys) {
      if (ref.key != "dvr") keys.push_back(ref);
    }
    std::vector<KeyRef> sample;
    for (size_t i = 0; i < kSampled; ++i) sample.push_back(keys[i * keys.size() / kSampled]);
    for (const char* who : {"CConfig", "SimpleIni"}) {
      const Contender& c = *FindContender(who);
      void* doc = c.load(corpus.path.c_str());
      if (doc == nullptr) return 1;
      const std::string get_name = "scale-get/" + std::string(who) + "/" + name;
      const std::string set_name = "scale-set/" + std::string(who) + "/" + name;
      c.get_all(doc, sample);
      PLEXA_COUNT_START();
      long total = c.get_all(doc, sample);
      PLEXA_COUNT_STOP(get_name.c_str());
      c.set_all(doc, sample, "4321");
      PLEXA_COUNT_START();
      bool ok = c.set_all(doc, sample, "8765");
      PLEXA_COUNT_STOP(set_name.c_str());
      c.release(doc);
      if (total < 0 || !ok) {
        fprintf(stderr, "%s or %s failed\n", get_name.c_str(), set_name.c_str());
        return 1;
      }
      printf("count\t%s\t%zu\n", get_name.c_str(), kSampled);
      printf("count\t%s\t%zu\n", set_name.c_str(), kSampled);
    }
    unlink(corpus.path.c_str());
  }
  return 0;
}

int RunCount() {
#ifdef PLEXA_BENCH_CALLGRIND
  if (!RUNNING_ON_VALGRIND) {
    fprintf(stderr, "plexa_bench --count: run it under valgrind --tool=callgrind\n");
  }
#else
  fprintf(stderr, "plexa_bench --count: built without valgrind/callgrind.h, nothing counted\n");
#endif
  const Corpus& warm = g_setup.corpora[0];
  for (const Contender& c : Contenders()) {
    void* doc = c.load(warm.path.c_str());
    if (doc == nullptr) return 1;
    if (c.get_all != nullptr) c.get_all(doc, warm.keys);
    if (c.set_save != nullptr) {
      c.set_save(doc, KeyToSet(warm), ValueToSet(0), SavePath(c.name).c_str());
    }
    c.release(doc);
  }
  for (const Corpus& corpus : g_setup.corpora) {
    for (const Contender& c : Contenders()) {
      if (!Counted(c, corpus)) continue;
      const std::string suffix = std::string(c.name) + "/" + corpus.name;
      const std::string load_name = "load/" + suffix;
      PLEXA_COUNT_START();
      void* doc = c.load(corpus.path.c_str());
      PLEXA_COUNT_STOP(load_name.c_str());
      if (doc == nullptr) {
        fprintf(stderr, "%s failed\n", load_name.c_str());
        return 1;
      }
      printf("count\t%s\t%zu\n", load_name.c_str(), corpus.keys.size());
      if (c.get_all != nullptr) {
        const std::string get_name = "get/" + suffix;
        PLEXA_COUNT_START();
        long total = c.get_all(doc, corpus.keys);
        PLEXA_COUNT_STOP(get_name.c_str());
        if (total < 0) return 1;
        printf("count\t%s\t%zu\n", get_name.c_str(), corpus.keys.size());
      }
      if (c.set_save != nullptr) {
        const std::string save_name = "save/" + suffix;
        const std::string path = SavePath(c.name);
        PLEXA_COUNT_START();
        bool ok = c.set_save(doc, KeyToSet(corpus), ValueToSet(1), path.c_str());
        PLEXA_COUNT_STOP(save_name.c_str());
        if (!ok) return 1;
        printf("count\t%s\t1\n", save_name.c_str());
      }
      c.release(doc);
    }
  }
  return RunScaling();
}

// ---- Heap ------------------------------------------------------------------------

int RunMemory() {
  if (!HeapCounterLinked()) {
    fprintf(stderr, "plexa_bench --memory: use plexa_bench_heap, which counts allocations\n");
    return 2;
  }
  for (const Corpus& corpus : g_setup.corpora) {
    for (const Contender& c : Contenders()) {
      c.release(c.load(corpus.path.c_str()));  // warm-up: stdio and first-use allocations
      HeapStart();
      void* doc = c.load(corpus.path.c_str());
      HeapFigures loaded = HeapStop();
      if (doc == nullptr) return 1;
      c.release(doc);
      printf("memory\t%s\t%s\t%zu\t%zu\t%lld\t%lld\t%lld\n", c.name, corpus.name.c_str(),
             corpus.text.size(), corpus.keys.size(), static_cast<long long>(loaded.allocations),
             static_cast<long long>(loaded.peak_bytes), static_cast<long long>(loaded.live_bytes));
    }
  }
  return 0;
}

// ---- System calls ------------------------------------------------------------------

// The operations --syscalls=WHAT runs N times. The saves change a value
// before each save, to one of another length, so that each writes the
// file without comparing it first (the set makes no system call); the
// update alternates between two update files for the same reason.
const char* const kSyscallOps[] = {"ddt",      "ddt-floor",      "watch",     "msgsnd",
                                   "cfs-load", "cfs-load-large", "cfs-get",   "cfs-set",
                                   "cfs-save", "cfs-savefile",   "cfs-update"};

bool SetUpSyscalls(const std::string& what, CConfig* cfg) {
  const Corpus& typical = g_setup.corpora[0];
  if (what == "cfs-get" || what == "cfs-set" || what == "cfs-save") {
    return cfg->LoadFile(typical.path.c_str()) == 0;
  }
  if (what == "cfs-savefile" || what == "cfs-update") {
    const std::string main = g_setup.dir + "/" + what + ".ini";
    const std::string update = "[system]\ndvr=plexa9000\n[" + typical.keys[30].section + "]\n" +
                               typical.keys[30].key + "=";
    return WriteText(main, typical.text) &&
           WriteText(g_setup.dir + "/update-a.ini", update + "1\n[end]\ndvr=plexa9000\n") &&
           WriteText(g_setup.dir + "/update-b.ini", update + "22\n[end]\ndvr=plexa9000\n") &&
           cfg->LoadFile(main.c_str()) == 0;
  }
  return true;
}

int RunSyscalls(const std::string& what, long calls) {
  const bool needs_sandbox =
      what == "ddt" || what == "ddt-floor" || what == "watch" || what == "msgsnd";
  if (needs_sandbox && !g_setup.sandbox) return 2;
  const Corpus& typical = g_setup.corpora[0];
  const Corpus& large = g_setup.corpora[1];
  CConfig* cfg = CConfig::NewInstance();
  if (!SetUpSyscalls(what, cfg)) return 1;
  tagDeviceDescription dd;
  tagWatchMsg msg;
  memset(&msg, 0, sizeof msg);
  msg.lMsgType = WATCH_MSG_TYPE;
  msg.nCmd = WATCH_CMD_ALIVE;
  const std::string save_path = SavePath("CConfig");
  const std::string update[2] = {g_setup.dir + "/update-a.ini", g_setup.dir + "/update-b.ini"};
  const KeyRef& key = KeyToSet(typical);
  const char* const kResized[2] = {"4321", "87654"};
  char value[256];
  for (long i = 0; i < calls; ++i) {
    bool ok = true;
    const KeyRef& ref = typical.keys[static_cast<size_t>(i) % typical.keys.size()];
    if (what == "ddt") {
      ok = ORVIKS_DDT_GetDeviceDescriptionByID(&dd, kBoardID) == 0;
    } else if (what == "ddt-floor") {
      ok = ReadDdtFilesOnce() > 0;
    } else if (what == "watch") {
      ok = WATCH_NotifyTaskLive(g_watch_task) == 0;
    } else if (what == "msgsnd") {
      ok = msgsnd(g_queue, &msg, WATCH_MSG_BODY_SIZE, IPC_NOWAIT) == 0;
    } else if (what == "cfs-load" || what == "cfs-load-large") {
      CConfig loaded;
      ok = loaded.LoadFile((what == "cfs-load" ? typical : large).path.c_str()) == 0;
    } else if (what == "cfs-get") {
      ok = cfg->GetValue(ref.section.c_str(), ref.key.c_str(), "", value, sizeof value) != nullptr;
    } else if (what == "cfs-set") {
      // The signature keys keep their values.
      ok = ref.key == "dvr" ||
           cfg->SetValue(ref.section.c_str(), ref.key.c_str(), ValueToSet(i)) == 0;
    } else if (what == "cfs-save") {
      ok = cfg->SetValue(key.section.c_str(), key.key.c_str(), kResized[i % 2]) == 0 &&
           cfg->SaveAsFile(save_path.c_str()) == 0;
    } else if (what == "cfs-savefile") {
      ok = cfg->SetValue(key.section.c_str(), key.key.c_str(), kResized[i % 2]) == 0 &&
           cfg->SaveFile() == 0;
    } else if (what == "cfs-update") {
      ok = cfg->UpdateCfg(update[i % 2].c_str(), nullptr) == 0;
    } else {
      fprintf(stderr, "plexa_bench: unknown --syscalls=%s\n", what.c_str());
      return 2;
    }
    if (!ok) {
      // A full queue ends watch and msgsnd: it holds about a hundred
      // keep-alives, so keep --calls below that for them.
      fprintf(stderr, "plexa_bench: --syscalls=%s failed at call %ld\n", what.c_str(), i);
      return 1;
    }
  }
  CConfig::ReleaseInstance(cfg);
  return 0;
}

bool TakeFlag(const char* arg, const char* name, std::string* value) {
  size_t n = strlen(name);
  if (strncmp(arg, name, n) != 0) return false;
  if (arg[n] == '\0') {
    value->clear();
    return true;
  }
  if (arg[n] != '=') return false;
  *value = arg + n + 1;
  return true;
}

}  // namespace
}  // namespace plexa_bench

int main(int argc, char** argv) {
  using namespace plexa_bench;
  enum { kTimings, kCount, kMemory, kSyscalls } mode = kTimings;
  std::string syscalls_what;
  long calls = 1000;
  // Our own flags come out of argv; the rest goes to Google Benchmark.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    std::string value;
    if (TakeFlag(argv[i], "--count", &value)) {
      mode = kCount;
    } else if (TakeFlag(argv[i], "--memory", &value)) {
      mode = kMemory;
    } else if (TakeFlag(argv[i], "--syscalls", &value)) {
      mode = kSyscalls;
      syscalls_what = value;
    } else if (TakeFlag(argv[i], "--list-syscalls", &value)) {
      for (const char* op : kSyscallOps) printf("%s\n", op);
      return 0;
    } else if (TakeFlag(argv[i], "--calls", &value)) {
      calls = strtol(value.c_str(), nullptr, 10);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;

  // Counting and heap figures need no sandbox: they only read the corpus.
  if (!SetUp(mode == kTimings || mode == kSyscalls)) {
    fprintf(stderr, "plexa_bench: cannot prepare the files in %s\n", g_setup.dir.c_str());
    TearDown();
    return 1;
  }
  int result = 0;
  if (mode == kCount) {
    result = RunCount();
  } else if (mode == kMemory) {
    result = RunMemory();
  } else if (mode == kSyscalls) {
    result = RunSyscalls(syscalls_what, calls);
  } else {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
      result = 2;
    } else {
      benchmark::AddCustomContext("sandbox", g_setup.sandbox ? "yes" : "no");
      for (const Corpus& corpus : g_setup.corpora) {
        benchmark::AddCustomContext(corpus.name + "_file",
                                    std::to_string(corpus.sections) + " sections x " +
                                        std::to_string(corpus.keys_per_section) + " keys, " +
                                        std::to_string(corpus.text.size()) + " bytes");
      }
      RegisterTimings();
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
    }
  }
  TearDown();
  return result;
}
