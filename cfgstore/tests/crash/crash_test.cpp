// Power cuts as the storage sees them: every crash state of the store's
// save paths, under both persistence models (checker.h), and the checker
// itself shown able to fail.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CConfig.h"
#include "Sys.h"
#include "cfs_test_util.h"
#include "checker.h"
#include "fixture.h"
#include "plexa/sandbox.h"
#include "seam_recorder.h"

namespace {

namespace sb = plexa::sandbox;
using crash::SavePath;

const std::string kDir = cfstest::kDeviceDir;
const std::string kFile = cfstest::kDeviceFile;
const std::string kCopy = kDir + "/copy.cfg";
const std::string kUpdate = kDir + "/update.cfg";
const std::string kUpdateFlag = kDir + "/update.flag";
const std::string kDefaults = kDir + "/Orvik.def";
const std::string kRestoreFlag = kDir + "/Orvik.flag";
// Where a board keeps the real file, on a file system of its own.
const std::string kStore = "/custom/store";
// The user a daemon runs as (and nogroup).
const uid_t kNobody = 65534;

void Write(const std::string& path, const std::string& text, mode_t mode = 0644) {
  ASSERT_TRUE(sb::WriteFile(path, text)) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

int LoadChangeSave(const std::function<int(CConfig&)>& save) {
  CConfig cfg;
  if (cfg.LoadFile(kFile.c_str()) != 0) return 10;
  if (cfg.SetValue("network", "ip", "10.0.0.2") != 0) return 11;
  return save(cfg);
}

int ChangeAndSave() {
  return LoadChangeSave([](CConfig& cfg) { return cfg.SaveFile(); });
}

SavePath OnDevice(const std::string& name, bool withBackup, std::function<int()> operation) {
  SavePath path;
  path.name = name;
  path.file = kFile;
  path.dirs = {kDir};
  path.prepare = [withBackup] { crash::PrepareDevice(withBackup); };
  path.operation = std::move(operation);
  return path;
}

// SaveAsFile of the device's document to another file (there already, or
// not): no backup is made.
SavePath SaveAsCopy(const std::string& name, bool over) {
  SavePath path = OnDevice(name, true, [] {
    return LoadChangeSave([](CConfig& cfg) { return cfg.SaveAsFile(kCopy.c_str()); });
  });
  path.file = kCopy;
  path.keepsBackup = false;
  path.prepare = [over] {
    crash::PrepareDevice(true);
    if (over) Write(kCopy, crash::kOlderText, 0640);
  };
  return path;
}

int NoHardLinks(const char*, const char*) {
  errno = EPERM;  // as vfat answers
  return -1;
}

struct Case {
  const char* name;
  std::function<SavePath()> make;
};

const Case kCases[] = {
    {"SaveFileWithBackup", [] { return OnDevice("SaveFile, with a -bak", true, ChangeAndSave); }},
    {"SaveFileFirstBackup", [] { return OnDevice("SaveFile, no -bak yet", false, ChangeAndSave); }},
    {"SaveFileAfterLockBakFile",
     [] {
       return OnDevice("SaveFile after LockBakFile", true, [] {
         return LoadChangeSave([](CConfig& cfg) {
           cfg.LockBakFile();
           return cfg.SaveFile();
         });
       });
     }},
    {"SaveAsFileNew", [] { return SaveAsCopy("SaveAsFile, a new file", false); }},
    {"SaveAsFileOver", [] { return SaveAsCopy("SaveAsFile, over a file", true); }},
    {"UpdateCfg",
     [] {
       SavePath path = OnDevice("UpdateCfg, with a flag file", true, [] {
         CConfig cfg;
         if (cfg.LoadFile(kFile.c_str()) != 0) return 10;
         return cfg.UpdateCfg(kUpdate.c_str(), kUpdateFlag.c_str());
       });
       path.prepare = [] {
         crash::PrepareDevice(true);
         Write(kUpdate, cfstest::Framed("[network]\nip=10.0.0.9\n[wifi]\nssid=cam\n"));
         Write(kUpdateFlag, cfstest::Framed("[network]\nip=1\n[wifi]\nssid=1\n"));
       };
       return path;
     }},
    {"ResumeDefCfg",
     [] {
       SavePath path = OnDevice("ResumeDefCfg, with a flag file", true, [] {
         CConfig cfg;
         if (cfg.LoadFile(kFile.c_str()) != 0) return 10;
         return cfg.ResumeDefCfg(kDefaults.c_str(), kRestoreFlag.c_str());
       });
       path.prepare = [] {
         crash::PrepareDevice(true);
         Write(kDefaults, cfstest::Framed("[network]\nip=192.168.1.1\nhttp_port=8080\n"));
         Write(kRestoreFlag, cfstest::Framed("[network]\nip=1\n"));
       };
       return path;
     }},
    {"SaveFileWithoutHardLinks",
     [] {
       SavePath path =
           OnDevice("SaveFile, no hard links (FAT): the -bak copied", true, ChangeAndSave);
       path.medium = [] { cfs::SetSysCall("link", cfstest::SysFunctionOf(NoHardLinks)); };
       return path;
     }},
    {"SaveFileThroughLink",
     [] {
       SavePath path =
           OnDevice("SaveFile through a link to another file system", true, ChangeAndSave);
       path.prepare = [] {
         crash::PrepareDevice(true);
         ASSERT_TRUE(sb::MountTmpfs(kStore));
         ASSERT_EQ(unlink(kFile.c_str()), 0);
         Write(kStore + "/Orvik.cfg", crash::kCurrentText, 0600);
         ASSERT_EQ(symlink((kStore + "/Orvik.cfg").c_str(), kFile.c_str()), 0);
       };
       return path;
     }},
};

// Test names show the case's name, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SavePathCrash : public testing::TestWithParam<Case> {};

// As on the boards' flash (UBIFS), which keeps name changes in order: the
// store forces the directory once, after the file's rename.
TEST_P(SavePathCrash, EveryStatePassesUnderOrderedMetadata) {
  crash::PathReport report = crash::CheckSavePath(GetParam().make());
  ASSERT_EQ(report.problem, "");
  // The unordered model's states are reported, not failed: they show what
  // a file system without order would make of this path.
  printf("%s\n%s", report.Line().c_str(), crash::Lines(report.unordered.failures).c_str());
  EXPECT_EQ(report.ordered.failing, 0u) << crash::Lines(report.ordered.failures);
}

// As on FAT or ext2, which may keep name changes in any order, or in part:
// the store forces the "-bak" on its own before the file is touched, so a
// power cut that loses the file leaves a good "-bak".
TEST_P(SavePathCrash, WhereNamesChangeInAnyOrderALostFileLeavesAGoodBackup) {
  SavePath path = GetParam().make();
  path.name += ", names in any order (FAT, ext2)";
  path.namesInAnyOrder = true;
  crash::PathReport report = crash::CheckSavePath(path);
  ASSERT_EQ(report.problem, "");
  printf("%s\n%s", report.Line().c_str(), crash::Lines(report.unordered.failures).c_str());
  EXPECT_EQ(report.ordered.failing, 0u) << crash::Lines(report.ordered.failures);
  if (path.keepsBackup) {
    EXPECT_EQ(report.unordered.fileLost, report.unordered.goodBackup)
        << crash::Lines(report.unordered.failures);
  }
}

INSTANTIATE_TEST_SUITE_P(Store, SavePathCrash, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Where the directory refuses new files (a daemon's own file in root's
// directory) the store writes the "-bak" and then the file in place: the
// one save that is not power-safe, a file cut by a power cut. The "-bak",
// written and forced before the file is touched, then holds its old
// content.
TEST(InPlaceCrash, AFileCutShortLeavesAGoodBackup) {
  SavePath path = OnDevice("SaveFile where the directory refuses new files", true, ChangeAndSave);
  path.prepare = [] {
    crash::PrepareDevice(true);
    for (const std::string& name : {kFile, cfstest::kDeviceBackup}) {
      ASSERT_EQ(chown(name.c_str(), kNobody, kNobody), 0) << name;
    }
    ASSERT_EQ(chmod(kDir.c_str(), 0755), 0);
  };
  path.medium = [] {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(125);
  };
  crash::PathReport report = crash::CheckSavePath(path);
  ASSERT_EQ(report.problem, "");
  printf("%s\n%s%s", report.Line().c_str(), crash::Lines(report.ordered.failures).c_str(),
         crash::Lines(report.unordered.failures).c_str());
  EXPECT_GT(report.ordered.fileLost, 0u);  // as documented: not power-safe
  EXPECT_EQ(report.ordered.fileLost, report.ordered.goodBackup);
  EXPECT_EQ(report.unordered.fileLost, report.unordered.goodBackup);
}

// ---- The checker can fail -----------------------------------------------------

// Faults planted in front of the recorder, as a save path with them would
// make its calls.
cfs::SysFunction g_pfnFsync = nullptr;
cfs::SysFunction g_pfnRename = nullptr;

int NextFsync(int fd) { return reinterpret_cast<int (*)(int)>(g_pfnFsync)(fd); }

bool IsDirectory(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

int FsyncOfDirectoriesOnly(int fd) { return IsDirectory(fd) ? NextFsync(fd) : 0; }
int FsyncOfFilesOnly(int fd) { return IsDirectory(fd) ? 0 : NextFsync(fd); }

// The directory's fsync, before the rename instead of after it.
int RenameAfterDirectoryFsync(const char* pszFrom, const char* pszTo) {
  std::string dir(pszTo, strrchr(pszTo, '/') - pszTo);
  int fd = cfs::SysOpen(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd >= 0) {
    NextFsync(fd);
    cfs::SysClose(fd);
  }
  return reinterpret_cast<int (*)(const char*, const char*)>(g_pfnRename)(pszFrom, pszTo);
}

void Plant(const char* name, cfs::SysFunction pfn) {
  if (strcmp(name, "fsync") == 0) g_pfnFsync = cfs::GetSysCall(name);
  if (strcmp(name, "rename") == 0) g_pfnRename = cfs::GetSysCall(name);
  cfs::SetSysCall(name, pfn);
}

struct Fault {
  const char* name;
  std::function<void()> plant;
};

const Fault kFaults[] = {
    {"FileFsyncRemoved", [] { Plant("fsync", cfstest::SysFunctionOf(FsyncOfDirectoriesOnly)); }},
    {"DirectoryFsyncBeforeRename",
     [] {
       Plant("fsync", cfstest::SysFunctionOf(FsyncOfFilesOnly));
       Plant("rename", cfstest::SysFunctionOf(RenameAfterDirectoryFsync));
     }},
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class PlantedFault : public testing::TestWithParam<Fault> {};

TEST_P(PlantedFault, CrashCheckerReportsTheLosingStates) {
  std::function<void()> plant = GetParam().plant;
  crash::PathReport report = crash::CheckSavePath(OnDevice("SaveFile with a fault", true, [plant] {
    plant();
    return ChangeAndSave();
  }));
  ASSERT_EQ(report.problem, "");
  EXPECT_GT(report.ordered.failing, 0u);
  // A crash just after the save returned finds the old file, or a cut one.
  std::string failures = crash::Lines(report.ordered.failures);
  EXPECT_NE(failures.find("the operation has returned, but the file holds"), std::string::npos)
      << failures;
  printf("%s\n%s", report.Line().c_str(), failures.c_str());
}

INSTANTIATE_TEST_SUITE_P(Store, PlantedFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& info) { return info.param.name; });

// A change made behind the recorder's back is found: the replay is not
// what the run left.
TEST(CrashRecorder, ChangeOutsideTheRecordingIsFound) {
  crash::PathReport report = crash::CheckSavePath(OnDevice("SaveFile and a stray file", true, [] {
    sb::WriteFile(kDir + "/stray", "x");
    return ChangeAndSave();
  }));
  EXPECT_NE(report.problem.find("is not what the run left"), std::string::npos) << report.problem;
  EXPECT_NE(report.problem.find("stray"), std::string::npos) << report.problem;
}

// Every entry of the seam either only looks or is followed by the replay:
// an entry that changes files cannot come in unrecorded.
TEST(CrashRecorder, KnowsEveryEntryOfTheSeam) {
  for (const cfs::SysCall& call : cfs::g_aSysCalls) {
    EXPECT_TRUE(crash::SeamEntryOnlyLooks(call.pszName) || crash::ReplayFollows(call.pszName))
        << call.pszName << ": teach it to the recorder and the replay, or declare it as one "
        << "that only looks";
  }
}

// ---- The models -----------------------------------------------------------------

// A file replaced through a temporary: the file's content (or "missing")
// in every state after the last change, under each model, with and without
// the file's and the directory's fsync.
struct ModelCase {
  crash::Model model;
  bool fileSynced;
  bool dirSynced;
  std::set<std::string> contents;
};

const std::string kZeros(3, '\0');
const ModelCase kModelCases[] = {
    {crash::Model::kOrdered, true, true, {"new"}},
    {crash::Model::kOrdered, true, false, {"old", "new"}},
    {crash::Model::kOrdered, false, true, {"", "n", "ne", kZeros, "new"}},
    {crash::Model::kUnordered, true, true, {"new"}},
    {crash::Model::kUnordered, true, false, {"old", "new", "missing"}},
    {crash::Model::kUnordered, false, false, {"old", "", "n", "ne", kZeros, "new", "missing"}},
};

TEST(CrashStates, ModelsKeepWhatTheirFileSystemsMay) {
  for (const ModelCase& c : kModelCases) {
    crash::Recording rec;
    rec.dirs = {"/d"};
    rec.initial.inodes.resize(2);
    rec.initial.inodes[0].data = "old";
    rec.initial.names["/d/f"].inode = 0;
    crash::Event made(crash::Event::kName);
    made.path = "/d/f.tmp";
    made.entry.inode = 1;
    crash::Event write(crash::Event::kWrite);
    write.inode = 1;
    write.data = "new";
    crash::Event fileSync(crash::Event::kSyncFile);
    fileSync.inode = 1;
    crash::Event rename(crash::Event::kRename);
    rename.path = "/d/f.tmp";
    rename.path2 = "/d/f";
    rename.entry.inode = 1;
    crash::Event dirSync(crash::Event::kSyncDir);
    dirSync.path = "/d";
    rec.events = {made, write};
    if (c.fileSynced) rec.events.push_back(fileSync);
    rec.events.push_back(rename);
    if (c.dirSynced) rec.events.push_back(dirSync);
    std::set<std::string> contents;
    std::string why;
    ASSERT_TRUE(crash::ForEachCrashState(
        rec, c.model,
        [&](size_t point, const crash::FsState& state) {
          if (point < rec.events.size()) return;
          std::optional<std::string> content = crash::ContentAt(state, "/d/f");
          contents.insert(content ? *content : "missing");
        },
        &why))
        << why;
    EXPECT_EQ(contents, c.contents) << crash::ModelName(c.model) << ", file fsync " << c.fileSynced
                                    << ", directory fsync " << c.dirSynced;
  }
}

}  // namespace
