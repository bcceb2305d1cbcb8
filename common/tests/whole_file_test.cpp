// The whole-file reader: what it reads, what it refuses without blocking,
// the cap, and failures of the calls it makes.
#include "plexa/whole_file.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "plexa/sandbox.h"

namespace sb = plexa::sandbox;

namespace {

const char kDir[] = "/tmp/whole-file";

struct Outcome {
  plexa::WholeFileResult result = plexa::kWholeFileRead;
  int error = 0;            // errno on failure
  std::string content;      // on success
  bool terminated = false;  // a NUL behind the content
};

Outcome Read(const std::string& path, size_t cap, const plexa::WholeFileCalls* calls = nullptr) {
  Outcome o;
  char* data = reinterpret_cast<char*>(&o);  // must stay untouched on failure
  size_t size = 12345;
  errno = 0;
  o.result = plexa::ReadWholeFile(path.c_str(), cap, calls, &data, &size);
  o.error = errno;
  if (o.result == plexa::kWholeFileRead) {
    o.content.assign(data, size);
    o.terminated = data[size] == '\0';
    free(data);
  } else {
    EXPECT_EQ(data, reinterpret_cast<char*>(&o));
    EXPECT_EQ(size, 12345u);
  }
  return o;
}

class WholeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sb::Active());
    ASSERT_TRUE(sb::MakeDirs(kDir));
  }
  static std::string Path(const std::string& name) { return std::string(kDir) + "/" + name; }
};

TEST_F(WholeFileTest, ReadsRegularFilesUpToTheCap) {
  const std::string k100(100, 'x');
  struct {
    const char* what;
    std::string content;
    size_t cap;
    plexa::WholeFileResult result;
  } const cases[] = {
      {"text", "[Device]\nDeviceModel=X\n", 100, plexa::kWholeFileRead},
      {"NUL bytes kept", std::string("a\0b\n", 4), 100, plexa::kWholeFileRead},
      {"empty", "", 100, plexa::kWholeFileRead},
      {"empty, cap 0", "", 0, plexa::kWholeFileRead},
      {"exactly the cap", k100, 100, plexa::kWholeFileRead},
      {"one byte over the cap", k100 + "y", 100, plexa::kWholeFileTooLarge},
      {"far over the cap", std::string(70000, 'z'), 100, plexa::kWholeFileTooLarge},
      {"larger than the first block", std::string(70000, 'z'), plexa::kMaxWholeFile,
       plexa::kWholeFileRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(sb::WriteFile(Path("f"), c.content));
    Outcome o = Read(Path("f"), c.cap);
    EXPECT_EQ(o.result, c.result);
    if (c.result == plexa::kWholeFileRead) {
      EXPECT_EQ(o.content, c.content);
      EXPECT_TRUE(o.terminated);
    }
  }
}

// What is not a regular file is refused at once: a FIFO without a writer
// (which a plain open would wait on for ever), a link to /dev/zero (which
// never ends), a directory. The child's alarm turns a hang into a failure.
TEST_F(WholeFileTest, RefusesWhatIsNotARegularFileWithoutBlocking) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", Path("zero").c_str()), 0);
  ASSERT_TRUE(sb::MakeDirs(Path("dir")));
  ASSERT_TRUE(sb::WriteFile(Path("target"), "x"));
  ASSERT_EQ(symlink(Path("target").c_str(), Path("link").c_str()), 0);
  const struct {
    const char* name;
    plexa::WholeFileResult result;
  } cases[] = {
      {"fifo", plexa::kWholeFileNotRegular},    {"zero", plexa::kWholeFileNotRegular},
      {"dir", plexa::kWholeFileNotRegular},     {"link", plexa::kWholeFileRead},
      {"missing", plexa::kWholeFileCannotOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int status = sb::RunWithAlarm(
        60, [&] { return Read(Path(c.name), plexa::kMaxWholeFile).result == c.result ? 0 : 1; });
    EXPECT_EQ(status, 0) << "-1: the read blocked until the alarm";
  }
  EXPECT_EQ(Read(Path("missing"), 100).error, ENOENT);
}

// /proc files claim a size of 0 and still have content: the reader goes by
// what it reads, not by the size, and the cap holds for them too.
TEST_F(WholeFileTest, FilesThatClaimNoSize) {
  Outcome o = Read("/proc/self/status", plexa::kMaxWholeFile);
  ASSERT_EQ(o.result, plexa::kWholeFileRead);
  EXPECT_EQ(o.content.rfind("Name:", 0), 0u) << o.content;
  EXPECT_EQ(Read("/proc/self/status", 10).result, plexa::kWholeFileTooLarge);
}

// The calls, through a caller's table: a size that lies (a file that grows
// while read), a read interrupted or failing, memory running out.
int g_nReads = 0;
int g_nReallocs = 0;
int g_nFailReadAt = 0;  // the read of this number fails (0: none)
int g_nFailReadErrno = 0;
int g_nFailReallocAt = 0;  // the realloc of this number fails (0: none)

int StatClaimingNoSize(int fd, struct stat* st) {
  int rc = fstat(fd, st);
  st->st_size = 0;
  return rc;
}

ssize_t CountedRead(int fd, void* buf, size_t size) {
  if (++g_nReads == g_nFailReadAt) {
    errno = g_nFailReadErrno;
    return -1;
  }
  return read(fd, buf, size);
}

void* CountedRealloc(void* block, size_t size) {
  if (++g_nReallocs == g_nFailReallocAt) return nullptr;
  return realloc(block, size);
}

TEST_F(WholeFileTest, FailuresOfTheCallsItMakes) {
  const std::string k10000(10000, 'q');
  const plexa::WholeFileCalls calls = {StatClaimingNoSize, CountedRead, CountedRealloc};
  struct {
    const char* what;
    size_t cap;
    int fail_read_at;
    int fail_errno;
    int fail_realloc_at;
    plexa::WholeFileResult result;
    int error;
  } const cases[] = {
      {"grows block by block", 20000, 0, 0, 0, plexa::kWholeFileRead, 0},
      {"grows beyond the cap", 9999, 0, 0, 0, plexa::kWholeFileTooLarge, 0},
      {"exactly the cap while growing", 10000, 0, 0, 0, plexa::kWholeFileRead, 0},
      {"interrupted read is retried", 20000, 2, EINTR, 0, plexa::kWholeFileRead, 0},
      {"a read that would wait is retried blocking", 20000, 2, EAGAIN, 0, plexa::kWholeFileRead,
       0},
      {"read fails", 20000, 2, EIO, 0, plexa::kWholeFileReadFailed, EIO},
      {"no memory at first", 20000, 0, 0, 1, plexa::kWholeFileNoMemory, 0},
      {"no memory to grow", 20000, 0, 0, 3, plexa::kWholeFileNoMemory, 0},
  };
  ASSERT_TRUE(sb::WriteFile(Path("big"), k10000));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_nReads = g_nReallocs = 0;
    g_nFailReadAt = c.fail_read_at;
    g_nFailReadErrno = c.fail_errno;
    g_nFailReallocAt = c.fail_realloc_at;
    Outcome o = Read(Path("big"), c.cap, &calls);
    EXPECT_EQ(o.result, c.result);
    if (c.result == plexa::kWholeFileRead) {
      EXPECT_EQ(o.content, k10000);
    }
    if (c.error != 0) {
      EXPECT_EQ(o.error, c.error);
    }
    EXPECT_GE(g_nReallocs, 1) << "the table's realloc is used";
  }
  // A null table and null members mean the C library's calls.
  const plexa::WholeFileCalls none = {nullptr, nullptr, nullptr};
  EXPECT_EQ(Read(Path("big"), 20000, &none).content, k10000);
}

// A file read whole takes one read: what it claims, and the short read
// that shows its end, come together.
TEST_F(WholeFileTest, OneReadForAFileOfTheSizeItClaims) {
  const plexa::WholeFileCalls calls = {nullptr, CountedRead, nullptr};
  for (size_t size : {1u, 300u, 10000u}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(sb::WriteFile(Path("f"), std::string(size, 'r')));
    g_nReads = 0;
    g_nFailReadAt = 0;
    EXPECT_EQ(Read(Path("f"), plexa::kMaxWholeFile, &calls).content.size(), size);
    EXPECT_EQ(g_nReads, 1);
  }
}

// A descriptor opened without waiting reads a regular file whole as it is
// (the flag matters only where a read would wait) and stays open.
TEST_F(WholeFileTest, ReadsAnOpenDescriptorAndLeavesItOpen) {
  ASSERT_TRUE(sb::WriteFile(Path("f"), "abc"));
  int fd = plexa::OpenWithoutBlocking(Path("f").c_str());
  ASSERT_GE(fd, 0);
  EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  char* data = nullptr;
  size_t size = 0;
  ASSERT_EQ(plexa::ReadWholeFd(fd, 100, nullptr, &data, &size), plexa::kWholeFileRead);
  EXPECT_EQ(std::string(data, size), "abc");
  free(data);
  EXPECT_EQ(close(fd), 0) << "the descriptor stays open";
}

}  // namespace
