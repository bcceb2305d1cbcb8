/*
 * Implements the test helpers on top of process-wide state. The fault injectors swap entries of
 * the store's call seam for functions that fail, steered by a countdown and an errno kept in
 * file-level variables, and their destructors reset the whole seam. Since that reset covers every
 * entry, the end of one injector also undoes replacements made by others. The remaining helpers
 * turn log calls, directories, standard output and documents into plain values that a test can
 * compare.
 */
#include "cfs_test_util.h"

#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>

#include "Sys.h"
#include "plexa/kel_recorder.h"
#include "plexa/sandbox.h"

namespace cfstest {
namespace {

// Allocations still to let through before one fails; negative means that none fails.
int g_nCountdown = -1;
bool g_bAndLater = false;

// With nth 2 the countdown goes 2, 1, 0, so two calls pass and the third fails. It then drops to
// -1 and later calls pass, unless g_bAndLater keeps it at 0 and they fail too.
bool ShouldFail() {
  if (g_nCountdown < 0) return false;
  if (g_nCountdown == 0) {
    if (!g_bAndLater) g_nCountdown = -1;
    return true;
  }
  --g_nCountdown;
  return false;
}

void* FailingMalloc(size_t n) { return ShouldFail() ? nullptr : malloc(n); }
void* FailingCalloc(size_t c, size_t n) { return ShouldFail() ? nullptr : calloc(c, n); }
// A failed realloc leaves p allocated, as the real function does.
void* FailingRealloc(void* p, size_t n) { return ShouldFail() ? nullptr : realloc(p, n); }

int g_nFailErrno = 0;

int FailingOpen(const char*, int, mode_t) { errno = g_nFailErrno; return -1; }
ssize_t FailingWrite(int, const void*, size_t) { errno = g_nFailErrno; return -1; }
int FailingFd(int fd) {
  close(fd);  // a failed close still releases the descriptor
  errno = g_nFailErrno;
  return -1;
}
int FailingFsync(int) { errno = g_nFailErrno; return -1; }
int FailingTwoPaths(const char*, const char*) { errno = g_nFailErrno; return -1; }

// The file calls a test may fail, by the seam's names.
const struct {
  const char* pszName;
  cfs::SysFunction pfnFailing;
} kFailingFileCalls[] = {
    {"open", SysFunctionOf(FailingOpen)},       {"write", SysFunctionOf(FailingWrite)},
    {"fsync", SysFunctionOf(FailingFsync)},     {"close", SysFunctionOf(FailingFd)},
    {"rename", SysFunctionOf(FailingTwoPaths)}, {"link", SysFunctionOf(FailingTwoPaths)},
};

}  // namespace

FailFileCall::FailFileCall(const char* pszCall, int nErrno) {
  g_nFailErrno = nErrno;
  for (const auto& call : kFailingFileCalls) {
    if (strcmp(call.pszName, pszCall) == 0) {
      ReplaceSysCall(pszCall, call.pfnFailing);
      return;
    }
  }
  // An unknown name fails the test, which would otherwise run without its fault.
  ADD_FAILURE() << "no failing stand-in for " << pszCall;
}

FailFileCall::~FailFileCall() { cfs::ResetSysCalls(); }

void ReplaceSysCall(const char* pszName, cfs::SysFunction pfn) {
  EXPECT_TRUE(cfs::SetSysCall(pszName, pfn)) << "no such call in the seam: " << pszName;
}

namespace {

int FstatfsOfVfat(int fd, struct statfs* pst) {
  int nResult = fstatfs(fd, pst);
  // Only the type is overwritten; the other fields and the result stay those of the real call.
  pst->f_type = 0x4d44;  // MSDOS_SUPER_MAGIC
  return nResult;
}

}  // namespace

void TakeFileSystemsForUnordered() { ReplaceSysCall("fstatfs", SysFunctionOf(FstatfsOfVfat)); }

void DeviceDocumentTest::SetUp() {
  ASSERT_TRUE(plexa::sandbox::MountTmpfs(kDeviceDir));
  ASSERT_TRUE(plexa::sandbox::WriteFile(kDeviceFile, m_text));
  ASSERT_EQ(cfg.LoadFile(kDeviceFile.c_str()), 0);
  // Drops what the load reported, so that Reports() in a test body holds only what the test
  // caused.
  ClearReports();
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (struct dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  }
  closedir(d);
  // readdir() promises no order, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<Report> Reports() {
  std::vector<Report> reports;
  for (const plexa::kel::LogCall& call : plexa::kel::Calls()) {
    EXPECT_EQ(call.level, 2) << call.text;
    EXPECT_EQ(call.module, "CFS") << call.text;
    EXPECT_TRUE(call.enveloped) << call.format;
    EXPECT_EQ(call.source, "CConfig") << call.text;
    reports.push_back(Report{call.line, call.message});
  }
  return reports;
}

void ClearReports() { plexa::kel::Clear(); }

FailAllocation::FailAllocation(int nth, bool bAndLater) {
  g_nCountdown = nth;
  g_bAndLater = bAndLater;
  ReplaceSysCall("malloc", SysFunctionOf(FailingMalloc));
  ReplaceSysCall("calloc", SysFunctionOf(FailingCalloc));
  ReplaceSysCall("realloc", SysFunctionOf(FailingRealloc));
}

FailAllocation::~FailAllocation() {
  g_nCountdown = -1;
  cfs::ResetSysCalls();
}

std::string CaptureStdout(const std::function<void()>& fn) {
  // Text buffered before the call must go to the old output, and fn's text to the file before
  // descriptor 1 is put back, hence a flush on either side.
  fflush(stdout);
  FILE* tmp = tmpfile();
  int saved = dup(1);
  dup2(fileno(tmp), 1);
  fn();
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string out;
  // Descriptor 1 shared the file's offset, which now stands behind the captured text.
  rewind(tmp);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, tmp)) > 0) out.append(buf, n);
  fclose(tmp);
  return out;
}

// Two sections can give "[net]ip=1,gw=2;[end]dvr=plexa9000".
std::string Outline(const CConfig& cfg) {
  std::string out;
  for (int i = 0; i < cfg.m_nSectionCount; ++i) {
    const CConfig::tagSection& s = cfg.m_pSectionHead[i];
    if (i > 0) out += ";";
    out += std::string("[") + (s.m_strName ? s.m_strName : "(null)") + "]";
    for (int k = 0; k < s.m_nKeyCount; ++k) {
      out += k == 0 ? "" : ",";
      out += std::string(s.m_pKeyHead[k].m_strName) + "=" + s.m_pKeyHead[k].m_strValue;
    }
  }
  return out;
}

}  // namespace cfstest

std::ostream& operator<<(std::ostream& os, const cfstest::Report& r) {
  return os << "{" << r.line << ", \"" << r.message << "\"}";
}
