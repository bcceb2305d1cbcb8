// The item reader and ChkCusInfo through the library's entry points, on an
// arbitrary "/custom/info/custominfo.ini" and "/usr/local/etc/config.ini"
// (inside the test sandbox, where these paths are private):
//   - ChkCusInfo writes at most the 26 bytes it may (the buffer here is
//     exactly that long, so the sanitizer sees any byte more), and nothing
//     at all when it answers -1;
//   - a build writes nothing outside the record, the model name is
//     terminated within BoardTypeName's 32 bytes and is the customer's,
//     the built-in or (where the board allows it) the configuration's
//     name, and every other field holds the builder's constants: those of
//     the same board built with neither file.
//
// Input: one byte choosing the board (a table row, or the builder without
// a row), one byte choosing the sensor type, the mobile libraries present
// and which of the two files exist, then custominfo.ini, the separator line
// and config.ini.
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "BoardTable.h"
#include "ddt.h"
#include "plexa/sandbox.h"

namespace sb = plexa::sandbox;

namespace {

const char kCustomInfo[] = "/custom/info/custominfo.ini";
const char kConfig[] = "/usr/local/etc/config.ini";
const char kPlinkLib[] = "/usr/lib/libplinkmobile.so";
const char kQxLib[] = "/usr/lib/libqxmobile.so";
const char kSeparator[] = "\n%%%%\n";

const int kSensorTypes[] = {2, 5, 6};
const int kSensorCount = 3;
const int kLibStates = 4;  // bit 0: libplinkmobile.so, bit 1: libqxmobile.so

// What ChkCusInfo may write into: 25 characters and the NUL.
const size_t kCustomerBuffer = 26;
const unsigned char kFill = 0xa5;

int g_nSensorType = 0;

[[noreturn]] __attribute__((format(printf, 1, 2))) void Fail(const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  fputs("check failed: ", stderr);
  vfprintf(stderr, pszFormat, args);
  fputc('\n', stderr);
  va_end(args);
  abort();
}

#define FUZZ_CHECK(cond, ...)  \
  do {                         \
    if (!(cond)) Fail(__VA_ARGS__); \
  } while (0)

void Remove(const char* pszPath) {
  if (unlink(pszPath) != 0 && errno != ENOENT) Fail("cannot remove %s", pszPath);
}

void Put(const char* pszPath, const std::string& content) {
  if (!sb::WriteFile(pszPath, content)) Fail("cannot write %s", pszPath);
}

void SetLibs(int nLibs) {
  if (nLibs & 1) Put(kPlinkLib, ""); else Remove(kPlinkLib);
  if (nLibs & 2) Put(kQxLib, ""); else Remove(kQxLib);
}

int Build(const ddt::BoardRow& tRow, tagDeviceDescription* pDD) {
  // Rows with an id go through the lookup; the builder without one is
  // called directly, as a host would.
  if (tRow.dwBoardID != ddt::kNoBoardID) {
    return ORVIKS_DDT_GetDeviceDescriptionByID(pDD, tRow.dwBoardID);
  }
  return tRow.pfnBuild(pDD, 0x2f00);
}

// The record of each board, sensor type and library state with neither file.
std::vector<tagDeviceDescription> g_aReference;

tagDeviceDescription& Reference(size_t nRow, int nSensor, int nLibs) {
  return g_aReference[(nRow * kSensorCount + static_cast<size_t>(nSensor)) * kLibStates +
                      static_cast<size_t>(nLibs)];
}

const size_t kNameOffset = offsetof(tagDeviceDescription, BoardTypeName);
const size_t kNameSize = sizeof(tagDeviceDescription::BoardTypeName);
const size_t kAfterName = kNameOffset + kNameSize;

std::string NameOf(const tagDeviceDescription& tDD) {
  return std::string(tDD.BoardTypeName, strnlen(tDD.BoardTypeName, kNameSize));
}

bool AllBytes(const unsigned char* p, size_t n, unsigned char c) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != c) return false;
  }
  return true;
}

// ChkCusInfo on a buffer of exactly the size it may use: its answer, and
// the name when it gave one.
int CheckCustomerName(const std::string& custom, std::string* pName) {
  unsigned char* pBuffer = static_cast<unsigned char*>(malloc(kCustomerBuffer));
  memset(pBuffer, kFill, kCustomerBuffer);
  int nResult = ChkCusInfo(reinterpret_cast<char*>(pBuffer));
  FUZZ_CHECK(nResult == 0 || nResult == -1, "ChkCusInfo answered %d", nResult);
  if (nResult == 0) {
    size_t nLen = strnlen(reinterpret_cast<char*>(pBuffer), kCustomerBuffer);
    FUZZ_CHECK(nLen >= 1 && nLen <= 25, "customer name of %zu characters", nLen);
    FUZZ_CHECK(AllBytes(pBuffer + nLen + 1, kCustomerBuffer - nLen - 1, kFill),
               "ChkCusInfo wrote behind the name's NUL");
    pName->assign(reinterpret_cast<char*>(pBuffer), nLen);
    FUZZ_CHECK(custom.find(*pName) != std::string::npos, "customer name not from the file");
  } else {
    FUZZ_CHECK(AllBytes(pBuffer, kCustomerBuffer, kFill), "ChkCusInfo answered -1 and wrote");
  }
  free(pBuffer);
  return nResult;
}

}  // namespace

// The host's sensor query.
int QXSys_GetSensorType_EX(int* pnSensorType) {
  *pnSensorType = g_nSensorType;
  return 0;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string why;
  if (!sb::Enter(&why)) {
    fprintf(stderr, "fuzz target: no sandbox (%s); it needs root\n", why.c_str());
    exit(2);
  }
  // The reader's "Not Found" lines would bury the fuzzer's own.
  int fd = open("/dev/null", O_WRONLY);
  if (fd < 0 || dup2(fd, 1) < 0) Fail("cannot silence standard output");
  close(fd);

  Remove(kCustomInfo);
  Remove(kConfig);
  g_aReference.resize(ddt::kBoardCount * kSensorCount * kLibStates);
  for (size_t nRow = 0; nRow < ddt::kBoardCount; ++nRow) {
    for (int nSensor = 0; nSensor < kSensorCount; ++nSensor) {
      g_nSensorType = kSensorTypes[nSensor];
      for (int nLibs = 0; nLibs < kLibStates; ++nLibs) {
        SetLibs(nLibs);
        tagDeviceDescription& tRef = Reference(nRow, nSensor, nLibs);
        memset(&tRef, 0, sizeof tRef);
        if (Build(ddt::g_aBoards[nRow], &tRef) != 0) Fail("reference build failed");
      }
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t nRow = data[0] % ddt::kBoardCount;
  const ddt::BoardRow& tRow = ddt::g_aBoards[nRow];
  const int nSensor = data[1] % kSensorCount;
  const int nLibs = (data[1] >> 2) % kLibStates;
  const bool bCustomFile = (data[1] & 0x10) == 0;
  const bool bConfigFile = (data[1] & 0x20) == 0;
  std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string custom = input;
  std::string config;
  size_t nSplit = input.find(kSeparator);
  if (nSplit != std::string::npos) {
    custom = input.substr(0, nSplit + 1);
    config = input.substr(nSplit + strlen(kSeparator));
  }

  g_nSensorType = kSensorTypes[nSensor];
  SetLibs(nLibs);
  if (bCustomFile) Put(kCustomInfo, custom); else Remove(kCustomInfo);
  if (bConfigFile) Put(kConfig, config); else Remove(kConfig);

  std::string customer;
  bool bCustomer = CheckCustomerName(custom, &customer) == 0;
  FUZZ_CHECK(bCustomFile || !bCustomer, "a customer name without the file");

  // Exactly the record's size, so that a byte written past it is seen.
  tagDeviceDescription* pDD =
      static_cast<tagDeviceDescription*>(malloc(sizeof(tagDeviceDescription)));
  memset(pDD, 0x5a, sizeof *pDD);
  int nResult = Build(tRow, pDD);
  FUZZ_CHECK(nResult == 0, "%s answered %d", tRow.pszBuilder, nResult);

  const tagDeviceDescription& tRef = Reference(nRow, nSensor, nLibs);
  const unsigned char* pGot = reinterpret_cast<const unsigned char*>(pDD);
  const unsigned char* pWant = reinterpret_cast<const unsigned char*>(&tRef);
  FUZZ_CHECK(memcmp(pGot, pWant, kNameOffset) == 0 &&
                 memcmp(pGot + kAfterName, pWant + kAfterName, sizeof *pDD - kAfterName) == 0,
             "%s: fields other than the name differ from the builder's constants",
             tRow.pszBuilder);

  size_t nLen = strnlen(pDD->BoardTypeName, kNameSize);
  FUZZ_CHECK(nLen < kNameSize, "%s: the model name fills BoardTypeName without a NUL",
             tRow.pszBuilder);
  const std::string name = NameOf(*pDD);
  const std::string expected = bCustomer ? customer : NameOf(tRef);
  const unsigned char* pTail = pGot + kNameOffset + nLen + 1;
  const size_t nTail = kNameSize - nLen - 1;
  bool bUnchangedTail = AllBytes(pTail, nTail, 0x5a);
  if (name != expected || !bUnchangedTail) {
    // Only the configuration's name may stand instead, in a cleared field.
    FUZZ_CHECK(tRow.bCfgOverride && bConfigFile, "%s: model name \"%s\", expected \"%s\"",
               tRow.pszBuilder, name.c_str(), expected.c_str());
    FUZZ_CHECK(AllBytes(pTail, nTail, 0), "%s: the configuration's name in an uncleared field",
               tRow.pszBuilder);
    FUZZ_CHECK(config.find(name) != std::string::npos,
               "%s: model name \"%s\" is not from config.ini", tRow.pszBuilder, name.c_str());
  }
  free(pDD);
  return 0;
}
