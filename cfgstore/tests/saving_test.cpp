// Saving: the writer's text, the backup, result codes, and what is left on
// disk when writing fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cfs_test_util.h"
#include "plexa/sandbox.h"

namespace sb = plexa::sandbox;
using cfstest::kDeviceBackup;
using cfstest::kDeviceDir;
using cfstest::kDeviceFile;
using cfstest::Framed;
using cfstest::Report;
using cfstest::Reports;

namespace {


// What the writer makes of Framed("[net]\nip=1\n").
const char kSavedNet[] = "\n[system]\ndvr=plexa9000\n\n[net]\nip=1\n\n[end]\ndvr=plexa9000\n";
// The same with ip=2.
const char kSavedNet2[] = "\n[system]\ndvr=plexa9000\n\n[net]\nip=2\n\n[end]\ndvr=plexa9000\n";

std::string Golden(const std::string& name) {
  return sb::ReadFileOr(sb::SourceDir() + "/cfgstore/tests/golden/" + name);
}

class Saving : public cfstest::DeviceDocumentTest {
 protected:
  Saving() : DeviceDocumentTest(Framed("[net]\nip=1\n")) {}
};

}  // namespace

TEST(Writer, TextForm) {
  CConfig cfg;
  ASSERT_TRUE(sb::WriteFile("/tmp/in.cfg", "[a]\nk=v\n[b]\n"));
  // The reader needs signatures only from LoadFile; the writer writes any
  // document as it is.
  FILE* fp = fopen("/tmp/in.cfg", "r");
  CConfig::tagSection* a = cfg.AddSection();
  ASSERT_EQ(cfg.ReadIniSection(fp, a), 0);
  ++cfg.m_nSectionCount;
  CConfig::tagSection* b = cfg.AddSection();
  ASSERT_EQ(cfg.ReadIniSection(fp, b), 0);
  ++cfg.m_nSectionCount;
  fclose(fp);
  ASSERT_EQ(cfg.SaveIniFile("/tmp/out.cfg"), 0);
  EXPECT_EQ(sb::ReadFileOr("/tmp/out.cfg"), "\n[a]\nk=v\n\n[b]\n");
  CConfig empty;
  ASSERT_EQ(empty.SaveIniFile("/tmp/empty.cfg"), 0);
  EXPECT_EQ(sb::ReadFileOr("/tmp/empty.cfg"), "");
}

TEST(Writer, GoldenFile) {
  // Comments, blanks, carriage returns and indentation do not survive; the
  // order of sections and keys does.
  const std::string in = Golden("device.cfg");
  ASSERT_FALSE(in.empty());
  ASSERT_TRUE(sb::WriteFile(kDeviceFile, in));
  CConfig cfg;
  ASSERT_EQ(cfg.LoadFile(kDeviceFile.c_str()), 0);
  ASSERT_EQ(cfg.SaveAsFile("/tmp/saved.cfg"), 0);
  EXPECT_EQ(sb::ReadFileOr("/tmp/saved.cfg"), Golden("device.saved.cfg"));
  CConfig again;
  EXPECT_EQ(again.LoadFile("/tmp/saved.cfg"), 0);
  EXPECT_EQ(cfstest::Outline(again), cfstest::Outline(cfg));
}

TEST_F(Saving, SaveFileKeepsTheBackupAndTheFileInPlace) {
  ASSERT_EQ(cfg.SetValue("net", "ip", "2"), 0);
  EXPECT_EQ(cfg.SaveFile(), 0);
  EXPECT_EQ(sb::ReadFileOr(kDeviceBackup), Framed("[net]\nip=1\n"));
  ASSERT_EQ(cfg.SetValue("net", "ip", "3"), 0);
  EXPECT_EQ(cfg.SaveFile(), 0);
  // Of two saves in a row, the backup holds what the first one wrote.
  EXPECT_EQ(sb::ReadFileOr(kDeviceBackup), "\n[system]\ndvr=plexa9000\n\n[net]\nip=2\n\n[end]\ndvr=plexa9000\n");
  EXPECT_EQ(sb::ReadFileOr(kDeviceFile), "\n[system]\ndvr=plexa9000\n\n[net]\nip=3\n\n[end]\ndvr=plexa9000\n");
  EXPECT_EQ(cfstest::ListDir(kDeviceDir), (std::vector<std::string>{"Orvik.cfg", "Orvik.cfg-bak"}));
}

TEST_F(Saving, LockedBackupWritesNothingUntilTheNextLoad) {
  ASSERT_EQ(cfg.SetValue("net", "ip", "2"), 0);
  EXPECT_EQ(cfg.LockBakFile(), 0);
  EXPECT_EQ(cfg.SaveFile(), 0);
  EXPECT_EQ(sb::ReadFileOr(kDeviceFile), Framed("[net]\nip=1\n"));
  EXPECT_FALSE(sb::Exists(kDeviceBackup));
  ASSERT_EQ(cfg.LoadFile(kDeviceFile.c_str()), 0);
  EXPECT_EQ(cfg.SaveFile(), 0);
  EXPECT_EQ(sb::ReadFileOr(kDeviceFile), kSavedNet);
}

TEST(SaveFile, NeverLoadedDocument) {
  CConfig cfg;
  cfstest::ClearReports();
  EXPECT_EQ(cfg.SaveFile(), 2);
  EXPECT_EQ(Reports(), (std::vector<Report>{{1772, "Invalid Parameter, pszFileName = NULL"}}));
}

TEST(SaveFile, DocumentLoadedFromAMissingFile) {
  CConfig cfg;
  ASSERT_EQ(cfg.LoadFile(kDeviceFile.c_str()), 9006);
  EXPECT_EQ(cfg.SaveFile(), 0);
  EXPECT_EQ(sb::ReadFileOr(kDeviceBackup), "");  // the empty file the load created
  EXPECT_EQ(sb::ReadFileOr(kDeviceFile), "\n[oxlen]\ndevice=oxlentech\n\n[tail]\ndevice=oxlentech\n");
  CConfig again;
  EXPECT_EQ(again.LoadFile(kDeviceFile.c_str()), 0);
}

TEST_F(Saving, SaveFileWithoutSectionsWritesNothing) {
  // After FreeMemory the document keeps its file name but holds nothing:
  // writing would replace every setting with an empty file.
  ASSERT_EQ(cfg.FreeMemory(), 0);
  EXPECT_EQ(cfg.SaveFile(), 9001);
  EXPECT_EQ(cfg.SaveAsFile(kDeviceFile.c_str()), 9001);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(sb::ReadFileOr(kDeviceFile), Framed("[net]\nip=1\n"));
  EXPECT_EQ(cfstest::ListDir(kDeviceDir), std::vector<std::string>{"Orvik.cfg"});
}

int g_nLinkCalls = 0;
int CountingLink(const char* from, const char* to) {
  ++g_nLinkCalls;
  return link(from, to);
}

TEST_F(Saving, FileDeletedSinceTheLoad) {
  ASSERT_EQ(unlink(kDeviceFile.c_str()), 0);
  cfstest::ReplaceSysCall("link", cfstest::SysFunctionOf(CountingLink));
  EXPECT_EQ(cfg.SaveFile(), 0);
  cfs::ResetSysCalls();
  EXPECT_EQ(g_nLinkCalls, 21);  // the backup is tried 21 times
  EXPECT_EQ(sb::ReadFileOr(kDeviceFile), kSavedNet);
  EXPECT_FALSE(sb::Exists(kDeviceBackup));
}

TEST_F(Saving, SaveAsFile) {
  EXPECT_EQ(cfg.SaveAsFile(""), 1);
  EXPECT_EQ(cfg.SaveAsFile(nullptr), 1);
  EXPECT_EQ(cfg.SaveAsFile("/tmp/copy.xml"), 0);
  EXPECT_EQ(sb::ReadFileOr("/tmp/copy.xml"), kSavedNet);  // INI text all the same
  EXPECT_EQ(cfg.SaveAsFile("/tmp/copy.cfg"), 0);
  EXPECT_EQ(sb::ReadFileOr("/tmp/copy.cfg"), kSavedNet);
  EXPECT_STREQ(cfg.m_strFileName, kDeviceFile.c_str());
  EXPECT_FALSE(sb::Exists("/tmp/copy.cfg-bak"));
  CConfig unloaded;
  EXPECT_EQ(unloaded.SaveAsFile("/tmp/x.cfg"), 9001);
  EXPECT_EQ(unloaded.SaveAsFile(nullptr), 9001);
  EXPECT_FALSE(sb::Exists("/tmp/x.cfg"));
}

TEST_F(Saving, CannotCreateAFile) {
  ASSERT_TRUE(sb::MountTmpfs("/usb/sd"));
  ASSERT_TRUE(sb::MakeReadOnly("/usb/sd"));
  ASSERT_TRUE(sb::MountTmpfs("/mnt"));
  ASSERT_TRUE(sb::MakeDirs("/mnt/usb/sd"));
  ASSERT_TRUE(sb::MakeReadOnly("/mnt/usb/sd"));
  const struct {
    const char* path;
    int result;
  } kCases[] = {
      {"/usb/sd/cfg.ini", 23},
      {"/mnt/usb/sd/cfg.ini", 20},  // only the beginning of the path counts
      {"/no/such/dir/cfg.ini", 20},
  };
  for (const auto& c : kCases) {
    cfstest::ClearReports();
    EXPECT_EQ(cfg.SaveAsFile(c.path), c.result) << c.path;
    EXPECT_EQ(Reports(),
              (std::vector<Report>{{1790, std::string("Open File ") + c.path + " Failed\n"}}));
  }
}

TEST_F(Saving, FullDiskLeavesThePreviousFileIntact) {
  // A tiny file system that holds the file once but not a second, larger
  // copy beside it.
  const struct {
    std::string dir;
    int result;
  } kCases[] = {{"/usb/sd", 25}, {"/mnt/usb/sd", 22}, {kDeviceDir + "/small", 22}};
  ASSERT_TRUE(sb::MountTmpfs("/mnt"));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.dir);
    ASSERT_TRUE(sb::MountTmpfs(c.dir, 16 * 1024));
    const std::string path = c.dir + "/cfg.ini";
    std::string middle;
    for (int i = 0; i < 40; ++i) middle += "[s" + std::to_string(i) + "]\nk=" + std::string(200, 'a') + "\n";
    ASSERT_TRUE(sb::WriteFile(path, Framed(middle)));
    CConfig big;
    ASSERT_EQ(big.LoadFile(path.c_str()), 0);
    for (int i = 0; i < 40; ++i) {
      ASSERT_EQ(big.SetValue(("s" + std::to_string(i)).c_str(), "k2", std::string(250, 'b').c_str()), 0);
    }
    EXPECT_EQ(big.SaveAsFile(path.c_str()), c.result);
    EXPECT_EQ(sb::ReadFileOr(path), Framed(middle));
    EXPECT_EQ(cfstest::ListDir(c.dir), std::vector<std::string>{"cfg.ini"});  // no temporary left
  }
}

TEST_F(Saving, InjectedFailuresLeaveThePreviousFileIntact) {
  ASSERT_EQ(cfg.SetValue("net", "ip", "2"), 0);
  const struct {
    const char* call;
    int err;
    int result;
  } kCases[] = {
      {"open", EACCES, 20}, {"write", EIO, 22},  {"write", ENOSPC, 22},
      {"fsync", EIO, 22},   {"close", EIO, 22},  {"rename", EIO, 22},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.call);
    {
      cfstest::FailFileCall fail(c.call, c.err);
      EXPECT_EQ(cfg.SaveAsFile(kDeviceFile.c_str()), c.result);
    }
    EXPECT_EQ(sb::ReadFileOr(kDeviceFile), Framed("[net]\nip=1\n"));
    EXPECT_EQ(cfstest::ListDir(kDeviceDir), std::vector<std::string>{"Orvik.cfg"});
  }
  // fsync refused with EINVAL: the file system has nothing to flush.
  cfstest::FailFileCall fail("fsync", EINVAL);
  EXPECT_EQ(cfg.SaveAsFile(kDeviceFile.c_str()), 0);
}

int g_nDirectorySyncs = 0;
int FsyncFailingOnDirectories(int fd) {
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ++g_nDirectorySyncs;
    errno = EIO;
    return -1;
  }
  return fsync(fd);
}

// The directory is forced to the medium after the rename, when the new file
// is already in place: its failure changes nothing. Where the file system
// keeps name changes in order (tmpfs here, the boards' UBIFS), that one
// fsync also makes the "-bak" durable, which was renamed first; elsewhere
// the "-bak" is forced on its own before the file is touched.
TEST_F(Saving, DirectorySyncFailureAfterTheRename) {
  const struct {
    const char* what;
    bool bUnordered;
    int nSyncs;
  } kCases[] = {{"names kept in order", false, 1}, {"names in any order", true, 2}};
  int nValue = 2;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string value = std::to_string(nValue++);
    ASSERT_EQ(cfg.SetValue("net", "ip", value.c_str()), 0);
    const std::string before = sb::ReadFileOr(kDeviceFile);
    g_nDirectorySyncs = 0;
    cfstest::ReplaceSysCall("fsync", cfstest::SysFunctionOf(FsyncFailingOnDirectories));
    if (c.bUnordered) cfstest::TakeFileSystemsForUnordered();
    EXPECT_EQ(cfg.SaveFile(), 0);
    cfs::ResetSysCalls();
    EXPECT_EQ(g_nDirectorySyncs, c.nSyncs);
    EXPECT_EQ(sb::ReadFileOr(kDeviceFile),
              "\n[system]\ndvr=plexa9000\n\n[net]\nip=" + value + "\n\n[end]\ndvr=plexa9000\n");
    EXPECT_EQ(sb::ReadFileOr(kDeviceBackup), before);
    EXPECT_EQ(cfstest::ListDir(kDeviceDir),
              (std::vector<std::string>{"Orvik.cfg", "Orvik.cfg-bak"}));
  }
}

TEST_F(Saving, NewFilesFollowTheUmaskReplacedFilesKeepTheirMode) {
  ASSERT_EQ(chmod(kDeviceFile.c_str(), 0600), 0);
  ASSERT_EQ(cfg.SaveFile(), 0);
  struct stat st;
  ASSERT_EQ(stat(kDeviceFile.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  mode_t old = umask(022);
  ASSERT_EQ(cfg.SaveAsFile("/tmp/new.cfg"), 0);
  umask(old);
  ASSERT_EQ(stat("/tmp/new.cfg", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

const uid_t kNobody = 65534;  // and nogroup: the user RunAsNobody runs as

struct Attributes {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  bool operator==(const Attributes& o) const {
    return uid == o.uid && gid == o.gid && mode == o.mode;
  }
};
std::ostream& operator<<(std::ostream& os, const Attributes& a) {
  return os << a.uid << ":" << a.gid << " 0" << std::oct << a.mode << std::dec;
}

Attributes AttributesOf(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return {0, 0, 0};
  return {st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
}

// A save by root keeps the owner and group of a file another user's daemon
// saves too, and its mode; so does a "-bak" made by copying (where there
// are no hard links), whatever an older "-bak" had.
TEST_F(Saving, OwnerGroupAndModeOfTheFileStay) {
  const Attributes kDaemons = {kNobody, kNobody, 0600};
  const struct {
    const char* what;
    bool bHardLinks;
  } kCases[] = {{"hard-linked backup", true}, {"copied backup", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sb::WriteFile(kDeviceFile, Framed("[net]\nip=1\n")));
    ASSERT_TRUE(sb::WriteFile(kDeviceBackup, "older backup"));
    ASSERT_EQ(chmod(kDeviceBackup.c_str(), 0644), 0);
    ASSERT_EQ(chown(kDeviceFile.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(kDeviceFile.c_str(), 0600), 0);
    ASSERT_EQ(cfg.SetValue("net", "ip", "2"), 0);
    {
      std::unique_ptr<cfstest::FailFileCall> noLinks;
      if (!c.bHardLinks) noLinks = std::make_unique<cfstest::FailFileCall>("link", EPERM);
      EXPECT_EQ(cfg.SaveFile(), 0);
    }
    EXPECT_EQ(sb::ReadFileOr(kDeviceFile), kSavedNet2);
    EXPECT_EQ(AttributesOf(kDeviceFile), kDaemons);
    EXPECT_EQ(sb::ReadFileOr(kDeviceBackup), Framed("[net]\nip=1\n"));
    EXPECT_EQ(AttributesOf(kDeviceBackup), kDaemons);
  }
}

// What a save does with each file as it creates it, by the seam: which
// mode it creates it with, and which owner, group and mode it gives it
// before its first byte (a reader watching the directory opens what it
// can, as soon as it appears).
std::vector<std::string> g_events;
std::vector<int> g_created;

int RecordingOpen(const char* path, int flags, mode_t mode) {
  int fd = open(path, flags, mode);
  if ((flags & O_CREAT) != 0 && fd >= 0) {
    char text[32];
    snprintf(text, sizeof text, "create 0%o", static_cast<unsigned>(mode));
    g_events.push_back(text);
    g_created.push_back(fd);
  }
  return fd;
}
bool IsCreated(int fd) {
  return std::find(g_created.begin(), g_created.end(), fd) != g_created.end();
}
int RecordingFchown(int fd, uid_t uid, gid_t gid) {
  if (IsCreated(fd)) g_events.push_back("owner " + std::to_string(uid) + ":" + std::to_string(gid));
  return fchown(fd, uid, gid);
}
int RecordingFchmod(int fd, mode_t mode) {
  char text[32];
  snprintf(text, sizeof text, "mode 0%o", static_cast<unsigned>(mode));
  if (IsCreated(fd)) g_events.push_back(text);
  return fchmod(fd, mode);
}
ssize_t RecordingWrite(int fd, const void* data, size_t size) {
  if (IsCreated(fd) && (g_events.empty() || g_events.back() != "write")) {
    g_events.push_back("write");
  }
  return write(fd, data, size);
}
int RecordingClose(int fd) {
  g_created.erase(std::remove(g_created.begin(), g_created.end(), fd), g_created.end());
  return close(fd);
}

TEST_F(Saving, TemporariesTakeTheOwnerAndModeBeforeTheirFirstByte) {
  ASSERT_EQ(chown(kDeviceFile.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(kDeviceFile.c_str(), 0640), 0);
  ASSERT_EQ(cfg.SetValue("net", "ip", "2"), 0);
  cfstest::FailFileCall noLinks("link", EPERM);  // the backup is a copy too
  cfstest::ReplaceSysCall("open", cfstest::SysFunctionOf(RecordingOpen));
  cfstest::ReplaceSysCall("fchown", cfstest::SysFunctionOf(RecordingFchown));
  cfstest::ReplaceSysCall("fchmod", cfstest::SysFunctionOf(RecordingFchmod));
  cfstest::ReplaceSysCall("write", cfstest::SysFunctionOf(RecordingWrite));
  cfstest::ReplaceSysCall("close", cfstest::SysFunctionOf(RecordingClose));
  EXPECT_EQ(cfg.SaveFile(), 0);
  cfs::ResetSysCalls();
  const std::vector<std::string> kOneFile = {"create 0600", "owner 65534:65534", "mode 0640",
                                             "write"};
  // The backup's copy, then the file's new text.
  std::vector<std::string> expected = kOneFile;
  expected.insert(expected.end(), kOneFile.begin(), kOneFile.end());
  EXPECT_EQ(g_events, expected);
  EXPECT_EQ(AttributesOf(kDeviceFile), (Attributes{kNobody, kNobody, 0640}));
  EXPECT_EQ(AttributesOf(kDeviceBackup), (Attributes{kNobody, kNobody, 0640}));
}

// Where the file is a link onto another file system (or where there are no
// hard links) the backup is a copy. Its name is never followed: a link
// planted there is replaced, and the file it points to stays as it was.
TEST_F(Saving, APlantedBackupLinkIsReplacedNotFollowed) {
  const std::string kVictim = "/tmp/outside/victim";
  const struct {
    const char* what;
    bool bOtherFileSystem;  // else: no hard links at all
  } kCases[] = {{"file on another file system", true}, {"no hard links", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sb::MountTmpfs(kDeviceDir));
    ASSERT_TRUE(sb::WriteFile(kVictim, "precious"));
    std::string file = kDeviceFile;
    if (c.bOtherFileSystem) {
      ASSERT_TRUE(sb::MountTmpfs("/custom/store"));
      file = "/custom/store/Orvik.cfg";
      ASSERT_EQ(symlink(file.c_str(), kDeviceFile.c_str()), 0);
    }
    ASSERT_TRUE(sb::WriteFile(file, Framed("[net]\nip=1\n")));
    ASSERT_EQ(symlink(kVictim.c_str(), kDeviceBackup.c_str()), 0);
    ASSERT_EQ(cfg.LoadFile(kDeviceFile.c_str()), 0);
    ASSERT_EQ(cfg.SetValue("net", "ip", "2"), 0);
    {
      std::unique_ptr<cfstest::FailFileCall> noLinks;
      if (!c.bOtherFileSystem) noLinks = std::make_unique<cfstest::FailFileCall>("link", EPERM);
      EXPECT_EQ(cfg.SaveFile(), 0);
    }
    EXPECT_EQ(sb::ReadFileOr(kVictim), "precious");
    struct stat st;
    ASSERT_EQ(lstat(kDeviceBackup.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(sb::ReadFileOr(kDeviceBackup), Framed("[net]\nip=1\n"));
    EXPECT_EQ(sb::ReadFileOr(file), kSavedNet2);
    if (c.bOtherFileSystem) {
      ASSERT_TRUE(sb::Unmount("/custom/store"));
    }
    ASSERT_TRUE(sb::Unmount(kDeviceDir));
  }
}

// A save through a link whose file is not there yet (a first boot: the
// link in a read-only root, its file on a writable partition) writes that
// file; the link stays a link.
TEST(SaveThroughALink, ToAFileNotThereYet) {
  const std::string kStore = "/custom/flash";
  const struct {
    const char* what;
    const char* link;  // what the link holds
    bool bLoadFirst;   // else SaveAsFile of a document loaded elsewhere
  } kCases[] = {
      {"save as", "/custom/flash/Orvik.cfg", false},
      {"load, save", "/custom/flash/Orvik.cfg", true},
      {"relative link: load, save", "../../../custom/flash/Orvik.cfg", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sb::MountTmpfs(kDeviceDir));
    ASSERT_TRUE(sb::MountTmpfs(kStore));
    ASSERT_EQ(symlink(c.link, kDeviceFile.c_str()), 0);
    CConfig cfg;
    if (c.bLoadFirst) {
      ASSERT_EQ(cfg.LoadFile(kDeviceFile.c_str()), 9006);
      ASSERT_EQ(cfg.SetValue("net", "ip", "2"), 0);
      ASSERT_EQ(unlink((kStore + "/Orvik.cfg").c_str()), 0);  // dangling again
      EXPECT_EQ(cfg.SaveFile(), 0);
    } else {
      ASSERT_TRUE(sb::WriteFile("/tmp/other.cfg", Framed("[net]\nip=2\n")));
      ASSERT_EQ(cfg.LoadFile("/tmp/other.cfg"), 0);
      EXPECT_EQ(cfg.SaveAsFile(kDeviceFile.c_str()), 0);
    }
    struct stat st;
    ASSERT_EQ(lstat(kDeviceFile.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    const std::string saved = sb::ReadFileOr(kStore + "/Orvik.cfg");
    EXPECT_NE(saved.find("\nip=2\n"), std::string::npos) << saved;
    EXPECT_EQ(cfstest::ListDir(kStore), std::vector<std::string>{"Orvik.cfg"});
    ASSERT_TRUE(sb::Unmount(kStore));
    ASSERT_TRUE(sb::Unmount(kDeviceDir));
  }
}

// A directory cannot be opened for writing, as any path that cannot; a
// FIFO or a device stays what it is and gets the text as a stream.
TEST_F(Saving, TargetsThatAreNoRegularFiles) {
  const std::string kDir = "/tmp/targets";
  ASSERT_TRUE(sb::MakeDirs(kDir + "/dir.cfg"));
  ASSERT_EQ(mkfifo((kDir + "/fifo.cfg").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((kDir + "/unread.cfg").c_str(), 0600), 0);
  // The null device, of our own (the sandbox's /dev is the machine's).
  ASSERT_EQ(mknod((kDir + "/null.cfg").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  int reader = open((kDir + "/fifo.cfg").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const struct {
    const char* name;
    int result;
    mode_t type;
  } kCases[] = {
      {"dir.cfg", 20, S_IFDIR},
      {"unread.cfg", 20, S_IFIFO},  // no reader: nothing would ever take the text
      {"fifo.cfg", 0, S_IFIFO},
      {"null.cfg", 0, S_IFCHR},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = kDir + "/" + c.name;
    cfstest::ClearReports();
    EXPECT_EQ(cfg.SaveAsFile(path.c_str()), c.result);
    std::vector<Report> expected;
    if (c.result != 0) expected.push_back({1790, "Open File " + path + " Failed\n"});
    EXPECT_EQ(Reports(), expected);
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
  }
  std::string got(4096, '\0');
  ssize_t n = read(reader, &got[0], got.size());
  close(reader);
  got.resize(n > 0 ? static_cast<size_t>(n) : 0);
  EXPECT_EQ(got, kSavedNet);
  EXPECT_EQ(cfstest::ListDir(kDir),
            (std::vector<std::string>{"dir.cfg", "fifo.cfg", "null.cfg", "unread.cfg"}));
}

// Where the directory refuses new files but the file may be written (a
// daemon's own file in root's directory), the file is written in place,
// and so is a "-bak" the daemon may write; one it may not stays as it is.
TEST(SaveInPlace, WhereTheDirectoryRefusesNewFiles) {
  const std::string kOld = Framed("[net]\nip=1\n");
  const struct {
    const char* what;
    uid_t fileOwner;
    const char* backup;  // null: none
    uid_t backupOwner;
    int result;
    std::string file, backupAfter;
  } kCases[] = {
      {"no backup", kNobody, nullptr, 0, 0, kSavedNet2, "<missing>"},
      {"the daemon's backup", kNobody, "older", kNobody, 0, kSavedNet2, kOld},
      {"root's backup", kNobody, "older", 0, 0, kSavedNet2, "older"},
      {"root's file", 0, nullptr, 0, 20, kOld, "<missing>"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sb::MountTmpfs(kDeviceDir));
    ASSERT_EQ(chmod(kDeviceDir.c_str(), 0755), 0);
    ASSERT_TRUE(sb::WriteFile(kDeviceFile, kOld));
    ASSERT_EQ(chown(kDeviceFile.c_str(), c.fileOwner, c.fileOwner), 0);
    ASSERT_EQ(chmod(kDeviceFile.c_str(), 0644), 0);
    if (c.backup != nullptr) {
      ASSERT_TRUE(sb::WriteFile(kDeviceBackup, c.backup));
      ASSERT_EQ(chown(kDeviceBackup.c_str(), c.backupOwner, c.backupOwner), 0);
      ASSERT_EQ(chmod(kDeviceBackup.c_str(), 0644), 0);
    }
    int result = sb::RunAsNobody([] {
      CConfig cfg;
      if (cfg.LoadFile(kDeviceFile.c_str()) != 0 || cfg.SetValue("net", "ip", "2") != 0) return 99;
      return cfg.SaveFile();
    });
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(sb::ReadFileOr(kDeviceFile), c.file);
    EXPECT_EQ(sb::ReadFileOr(kDeviceBackup), c.backupAfter);
    std::vector<std::string> names = {"Orvik.cfg"};
    if (c.backup != nullptr) names.push_back("Orvik.cfg-bak");
    EXPECT_EQ(cfstest::ListDir(kDeviceDir), names);  // no temporary
    ASSERT_TRUE(sb::Unmount(kDeviceDir));
  }
}

TEST_F(Saving, SymbolicLinkToTheStorageStaysALink) {
  ASSERT_TRUE(sb::WriteFile("/custom/store/Orvik.cfg", Framed("[net]\nip=1\n")));
  ASSERT_EQ(unlink(kDeviceFile.c_str()), 0);
  ASSERT_EQ(symlink("/custom/store/Orvik.cfg", kDeviceFile.c_str()), 0);
  ASSERT_EQ(cfg.LoadFile(kDeviceFile.c_str()), 0);
  ASSERT_EQ(cfg.SetValue("net", "ip", "2"), 0);
  EXPECT_EQ(cfg.SaveFile(), 0);
  struct stat st;
  ASSERT_EQ(lstat(kDeviceFile.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(sb::ReadFileOr("/custom/store/Orvik.cfg"),
            "\n[system]\ndvr=plexa9000\n\n[net]\nip=2\n\n[end]\ndvr=plexa9000\n");
  EXPECT_EQ(sb::ReadFileOr(kDeviceBackup), Framed("[net]\nip=1\n"));
}

TEST(BackupFile, Results) {
  EXPECT_EQ(CConfig::BackupFile(nullptr), 2);
  EXPECT_EQ(CConfig::BackupFile("/tmp/missing.cfg"), 0);
  EXPECT_FALSE(sb::Exists("/tmp/missing.cfg-bak"));
  ASSERT_TRUE(sb::WriteFile("/tmp/a.cfg", "new"));
  ASSERT_TRUE(sb::WriteFile("/tmp/a.cfg-bak", "old backup"));
  EXPECT_EQ(CConfig::BackupFile("/tmp/a.cfg"), 0);
  EXPECT_EQ(sb::ReadFileOr("/tmp/a.cfg-bak"), "new");
  EXPECT_EQ(sb::ReadFileOr("/tmp/a.cfg"), "new");  // the file stays where it is
}

TEST(BackupFile, CopiesWhereTheFileSystemHasNoLinks) {
  ASSERT_TRUE(sb::MountTmpfs("/usb/sd"));
  ASSERT_TRUE(sb::WriteFile("/usb/sd/a.cfg", std::string(10000, 'x')));
  cfstest::FailFileCall fail("link", EPERM);  // as on a FAT memory card
  EXPECT_EQ(CConfig::BackupFile("/usb/sd/a.cfg"), 0);
  EXPECT_EQ(sb::ReadFileOr("/usb/sd/a.cfg-bak"), std::string(10000, 'x'));
  EXPECT_EQ(cfstest::ListDir("/usb/sd"), (std::vector<std::string>{"a.cfg", "a.cfg-bak"}));
}

TEST(IsFileExsit, AnyKindOfFile) {
  ASSERT_TRUE(sb::WriteFile("/tmp/f", ""));
  EXPECT_EQ(CConfig::IsFileExsit("/tmp/f"), 1);
  EXPECT_EQ(CConfig::IsFileExsit("/tmp"), 1);
  EXPECT_EQ(CConfig::IsFileExsit("/tmp/none"), 0);
  EXPECT_EQ(CConfig::IsFileExsit(nullptr), 0);
}

TEST_F(Saving, SnapshotOutOfMemoryWritesNothing) {
  // Writing an empty copy would lose every setting.
  {
    cfstest::FailAllocation fail(1);  // after the copy of the file name
    EXPECT_EQ(cfg.SaveFile(), 12);
  }
  {
    cfstest::FailAllocation fail(0);
    EXPECT_EQ(cfg.SaveAsFile(kDeviceFile.c_str()), 12);
  }
  EXPECT_EQ(sb::ReadFileOr(kDeviceFile), Framed("[net]\nip=1\n"));
}

// A file that a load found empty or had to create holds nothing worth
// keeping: it never takes the place of a "-bak" that holds something, and
// neither does what the document loaded from it is saved as, until the
// next load. (With the file missing and a good "-bak", cfgupdate's load,
// merge and save would otherwise leave no good copy at all.)
TEST(Backup, NothingTakesThePlaceOfAGoodBackup) {
  const std::string kGood = Framed("[net]\nip=1\n");
  const std::string kUpdate = kDeviceDir + "/update.cfg";
  const std::string kDefaults = kDeviceDir + "/Orvik.def";
  const struct {
    const char* what;
    bool bEmptyFile;  // else missing
    std::function<void(CConfig&)> run;
  } kCases[] = {
      {"load, save", false, [](CConfig& cfg) { EXPECT_EQ(cfg.SaveFile(), 0); }},
      {"load, merge, save", false,
       [&](CConfig& cfg) {
         EXPECT_EQ(cfg.UpdateCfg(kUpdate.c_str(), nullptr), 0);
         EXPECT_EQ(cfg.SaveFile(), 0);
       }},
      {"load, merge of no update, save", false,
       [](CConfig& cfg) {
         EXPECT_EQ(cfg.UpdateCfg("/usr/local/etc/none.cfg", nullptr), 17);
         EXPECT_EQ(cfg.SaveFile(), 0);
       }},
      {"load, restore", false,
       [&](CConfig& cfg) { EXPECT_EQ(cfg.ResumeDefCfg(kDefaults.c_str(), nullptr), 0); }},
      {"empty file: load, save twice", true,
       [](CConfig& cfg) {
         EXPECT_EQ(cfg.SaveFile(), 0);
         EXPECT_EQ(cfg.SaveFile(), 0);
       }},
      {"empty file: backup", true,
       [](CConfig&) { EXPECT_EQ(CConfig::BackupFile(kDeviceFile.c_str()), 0); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sb::MountTmpfs(kDeviceDir));
    ASSERT_TRUE(sb::WriteFile(kDeviceBackup, kGood));
    ASSERT_TRUE(sb::WriteFile(kUpdate, Framed("[net]\nport=81\n")));
    ASSERT_TRUE(sb::WriteFile(kDefaults, Framed("[net]\nport=80\n")));
    if (c.bEmptyFile) {
      ASSERT_TRUE(sb::WriteFile(kDeviceFile, ""));
    }
    CConfig cfg;
    ASSERT_EQ(cfg.LoadFile(kDeviceFile.c_str()), 9006);
    c.run(cfg);
    EXPECT_EQ(sb::ReadFileOr(kDeviceBackup), kGood);
    ASSERT_TRUE(sb::Unmount(kDeviceDir));
  }
}

TEST(Backup, AnEmptyBackupIsReplaced) {
  // Nothing to spare: the second save keeps what the first one wrote.
  ASSERT_TRUE(sb::MountTmpfs(kDeviceDir));
  CConfig cfg;
  ASSERT_EQ(cfg.LoadFile(kDeviceFile.c_str()), 9006);
  ASSERT_EQ(cfg.SaveFile(), 0);
  EXPECT_EQ(sb::ReadFileOr(kDeviceBackup), "");
  ASSERT_EQ(cfg.SetValue("net", "ip", "1"), 0);
  ASSERT_EQ(cfg.SaveFile(), 0);
  EXPECT_EQ(sb::ReadFileOr(kDeviceBackup), "\n[oxlen]\ndevice=oxlentech\n\n[tail]\ndevice=oxlentech\n");
}

// Temporary names stay within the length of the file's own name, so a file
// the file system takes can be saved; its "-bak" has 4 characters more and
// cannot exist past the file system's limit (255): the save goes ahead
// without it, and without trying again.
TEST(LongNames, SaveWithBackupUpToTheLimit) {
  ASSERT_TRUE(sb::MountTmpfs(kDeviceDir));
  const struct {
    size_t length;
    bool backup;
  } kCases[] = {{200, true}, {250, true}, {251, true}, {252, false}, {255, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    const std::string path = kDeviceDir + "/" + std::string(c.length - 4, 'n') + ".cfg";
    ASSERT_TRUE(sb::WriteFile(path, Framed("[net]\nip=1\n")));
    CConfig cfg;
    ASSERT_EQ(cfg.LoadFile(path.c_str()), 0);
    ASSERT_EQ(cfg.SetValue("net", "ip", "2"), 0);
    g_nLinkCalls = 0;
    cfstest::ReplaceSysCall("link", cfstest::SysFunctionOf(CountingLink));
    EXPECT_EQ(cfg.SaveFile(), 0);
    cfs::ResetSysCalls();
    EXPECT_EQ(g_nLinkCalls, 1);
    EXPECT_EQ(sb::ReadFileOr(path), kSavedNet2);
    EXPECT_EQ(sb::ReadFileOr(path + "-bak"), c.backup ? Framed("[net]\nip=1\n") : "<missing>");
    std::vector<std::string> expected = {path.substr(kDeviceDir.size() + 1)};
    if (c.backup) expected.push_back(expected[0] + "-bak");
    EXPECT_EQ(cfstest::ListDir(kDeviceDir), expected);
    ASSERT_EQ(unlink(path.c_str()), 0);
    unlink((path + "-bak").c_str());
  }
}

// A save that changes nothing writes nothing: where the text is what the
// file holds, the file stays the same file (its inode) and a "-bak" that
// holds something stays as it was, so the way back from the last real
// change is kept. Only a missing or empty "-bak" is made. The same for
// SaveAsFile onto the file and for merges whose result is the file.
TEST(UnchangedSave, LeavesTheFileAndItsBackup) {
  const std::string kText = kSavedNet;  // the writer's text of the file's document
  const std::string kOlder = Framed("[net]\nip=0\n");
  const std::string kMergeInput = "/tmp/merge-input.cfg";
  const std::string kMergeFlags = "/tmp/merge-flags.cfg";
  const struct {
    const char* what;
    const char* backup;  // null: none
    std::string backupAfter;
    std::function<int(CConfig&)> save;
  } kCases[] = {
      {"SaveFile", "older", kOlder, [](CConfig& cfg) { return cfg.SaveFile(); }},
      {"SaveFile, no -bak yet", nullptr, kText, [](CConfig& cfg) { return cfg.SaveFile(); }},
      {"SaveFile, an empty -bak", "", kText, [](CConfig& cfg) { return cfg.SaveFile(); }},
      {"SaveAsFile onto the file", "older", kOlder,
       [](CConfig& cfg) { return cfg.SaveAsFile(kDeviceFile.c_str()); }},
      {"UpdateCfg with the values the file holds", "older", kOlder,
       [&](CConfig& cfg) {
         EXPECT_TRUE(sb::WriteFile(kMergeInput, Framed("[net]\nip=1\n")));
         return cfg.UpdateCfg(kMergeInput.c_str(), nullptr);
       }},
      {"ResumeDefCfg to what the file holds", "older", kOlder,
       [&](CConfig& cfg) {
         EXPECT_TRUE(sb::WriteFile(kMergeInput, Framed("[net]\nip=9\n")));
         EXPECT_TRUE(sb::WriteFile(kMergeFlags, Framed("[net]\nip=1\n")));
         return cfg.ResumeDefCfg(kMergeInput.c_str(), kMergeFlags.c_str());
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sb::MountTmpfs(kDeviceDir));
    ASSERT_TRUE(sb::WriteFile(kDeviceFile, kText));
    if (c.backup != nullptr) {
      ASSERT_TRUE(sb::WriteFile(kDeviceBackup, c.backup == std::string("older") ? kOlder : ""));
    }
    struct stat file;
    struct stat backup;
    ASSERT_EQ(stat(kDeviceFile.c_str(), &file), 0);
    bool bBackupStays = c.backup != nullptr && c.backupAfter == kOlder;
    if (bBackupStays) {
      ASSERT_EQ(stat(kDeviceBackup.c_str(), &backup), 0);
    }
    CConfig cfg;
    ASSERT_EQ(cfg.LoadFile(kDeviceFile.c_str()), 0);
    EXPECT_EQ(c.save(cfg), 0);
    struct stat after;
    ASSERT_EQ(stat(kDeviceFile.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, file.st_ino);
    EXPECT_EQ(sb::ReadFileOr(kDeviceFile), kText);
    EXPECT_EQ(sb::ReadFileOr(kDeviceBackup), c.backupAfter);
    if (bBackupStays) {
      ASSERT_EQ(stat(kDeviceBackup.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, backup.st_ino);
    }
    EXPECT_EQ(cfstest::ListDir(kDeviceDir),
              (std::vector<std::string>{"Orvik.cfg", "Orvik.cfg-bak"}));
    ASSERT_TRUE(sb::Unmount(kDeviceDir));
  }
}
