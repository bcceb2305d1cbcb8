// Helpers shared by the store's tests.
#ifndef CFS_TEST_UTIL_H
#define CFS_TEST_UTIL_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CConfig.h"
#include "Sys.h"
#include "cfs_texts.h"

namespace cfstest {

// One report of the store: its fixed source line and its message text.
struct Report {
  int line;
  std::string message;
  bool operator==(const Report& other) const {
    return line == other.line && message == other.message;
  }
};

// The store's reports since the last ClearReports(). Checks, for every log
// call, level 2, module "CFS", the envelope and the source name "CConfig".
std::vector<Report> Reports();
void ClearReports();

// While alive, the allocation number nth (0: the next one) made through the
// store's memory seam fails; with bAndLater, so does every later one.
class FailAllocation {
 public:
  explicit FailAllocation(int nth, bool bAndLater = false);
  ~FailAllocation();
  FailAllocation(const FailAllocation&) = delete;
  FailAllocation& operator=(const FailAllocation&) = delete;
};

// Puts pfn in place of the seam's entry of that name (see src/Sys.h);
// cfs::ResetSysCalls() puts every entry back.
void ReplaceSysCall(const char* pszName, cfs::SysFunction pfn);

// A function as the seam stores it.
template <typename Fn>
cfs::SysFunction SysFunctionOf(Fn* pfn) {
  return reinterpret_cast<cfs::SysFunction>(pfn);
}

// While alive, the named file call of the store's seam fails with nErrno:
// "open", "write", "fsync", "close", "rename" or "link".
class FailFileCall {
 public:
  FailFileCall(const char* pszCall, int nErrno);
  ~FailFileCall();
  FailFileCall(const FailFileCall&) = delete;
  FailFileCall& operator=(const FailFileCall&) = delete;
};

// From now until cfs::ResetSysCalls(), the store takes every file system
// for one that may put name changes on the medium in any order (FAT,
// ext2): the seam's fstatfs answers vfat's type.
void TakeFileSystemsForUnordered();

// The device's configuration directory, its main file and that file's
// backup.
inline const std::string kDeviceDir = "/usr/local/etc";
inline const std::string kDeviceFile = kDeviceDir + "/Orvik.cfg";
inline const std::string kDeviceBackup = kDeviceFile + "-bak";

// Tests on a document, cfg, loaded from kDeviceFile in a kDeviceDir of
// their own (a tmpfs); the file holds the text the test names.
class DeviceDocumentTest : public testing::Test {
 protected:
  explicit DeviceDocumentTest(const std::string& text) : m_text(text) {}
  void SetUp() override;

  CConfig cfg;

 private:
  std::string m_text;
};

// Names in a directory (without "." and ".."), sorted.
std::vector<std::string> ListDir(const std::string& dir);

// Everything fn writes to standard output.
std::string CaptureStdout(const std::function<void()>& fn);

// The document as "[name]k=v,k=v;[name]..." for compact comparisons.
std::string Outline(const CConfig& cfg);

}  // namespace cfstest

std::ostream& operator<<(std::ostream& os, const cfstest::Report& r);

#endif  // CFS_TEST_UTIL_H
