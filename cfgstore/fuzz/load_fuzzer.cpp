// A whole file through LoadFile (and LoadFileRO): one of the loader's
// answers; a loaded document holds only what the reader accepts, opens and
// closes with the signatures, and is the same through both loaders; a
// refused one leaves the document empty; the file itself never changes.
#include <string>

#include "CConfig.h"
#include "fuzz_support.h"

namespace {

const std::string kPath = "/tmp/fuzz/load.cfg";

bool IsLoaded(int nResult) { return nResult == 0 || nResult == 9006; }

void CheckAfterLoad(const CConfig& cfg, int nResult, const char* pszLoader) {
  FUZZ_CHECK(nResult == 0 || nResult == 9005 || nResult == 9006 || nResult == -1,
             "%s answered %d", pszLoader, nResult);
  FUZZ_CHECK((nResult == -1) == (cfg.m_nFileType == CFG_FILE_UNRECOGNISED),
             "%s answered %d for file type %d", pszLoader, nResult, cfg.m_nFileType);
  if (!IsLoaded(nResult)) {
    FUZZ_CHECK(cfg.m_nSectionCount == 0 && cfg.m_strFileName == nullptr,
               "%s answered %d and left %d sections", pszLoader, nResult, cfg.m_nSectionCount);
    return;
  }
  FUZZ_CHECK(cfg.m_strFileName != nullptr && kPath == cfg.m_strFileName, "%s kept no file name",
             pszLoader);
  std::string why = cfsfuzz::CheckLoadedShape(cfg);
  FUZZ_CHECK(why.empty(), "%s answered %d: %s", pszLoader, nResult, why.c_str());
  if (nResult == 9006) {
    FUZZ_CHECK(cfsfuzz::Outline(cfsfuzz::Sections(cfg)) ==
                   "[oxlen]device=oxlentech;[tail]device=oxlentech",
               "9006 without the skeleton");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cfsfuzz::EnterSandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string content = cfsfuzz::Text(data, size);
  FUZZ_CHECK(cfsfuzz::WriteFile(kPath, content), "cannot write %s", kPath.c_str());

  CConfig cfg;
  cfg.LockBakFile();
  int nResult = cfg.LoadFile(kPath.c_str());
  CheckAfterLoad(cfg, nResult, "LoadFile");
  FUZZ_CHECK(cfg.m_bBakLocked == 0, "LoadFile left the backup lock");

  CConfig ro;
  int nResultRO = ro.LoadFileRO(kPath.c_str());
  CheckAfterLoad(ro, nResultRO, "LoadFileRO");
  FUZZ_CHECK(nResultRO == nResult, "LoadFile answered %d, LoadFileRO %d", nResult, nResultRO);
  FUZZ_CHECK(cfsfuzz::Sections(ro) == cfsfuzz::Sections(cfg), "the two loaders read differently");

  // Loading again in place of a loaded (or refused) document.
  int nAgain = cfg.LoadFile(kPath.c_str());
  FUZZ_CHECK(nAgain == nResult, "a second load answered %d, the first %d", nAgain, nResult);
  FUZZ_CHECK(cfsfuzz::Sections(ro) == cfsfuzz::Sections(cfg), "a second load read differently");

  std::string after;
  FUZZ_CHECK(cfsfuzz::ReadFile(kPath, &after) && after == content, "loading changed the file");
  return 0;
}
