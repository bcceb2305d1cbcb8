// A whole file through LoadFile, SaveAsFile and LoadFile again: a file that
// loaded (0 or 9006) saves, in the writer's form, to a file that loads with
// 0 and gives the same sections and keys in the same order; saving that
// again gives the same bytes.
#include <string>

#include "CConfig.h"
#include "fuzz_support.h"

namespace {

const std::string kPath = "/tmp/fuzz/in.cfg";
const std::string kSaved = "/tmp/fuzz/saved.cfg";
const std::string kSavedAgain = "/tmp/fuzz/saved-again.cfg";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  cfsfuzz::EnterSandbox();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FUZZ_CHECK(cfsfuzz::WriteFile(kPath, cfsfuzz::Text(data, size)), "cannot write %s",
             kPath.c_str());
  CConfig cfg;
  int nResult = cfg.LoadFile(kPath.c_str());
  if (nResult != 0 && nResult != 9006) return 0;
  const std::vector<cfsfuzz::Section> loaded = cfsfuzz::Sections(cfg);

  cfsfuzz::RemoveFile(kSaved);
  int nSaved = cfg.SaveAsFile(kSaved.c_str());
  FUZZ_CHECK(nSaved == 0, "SaveAsFile answered %d after load answered %d", nSaved, nResult);
  std::string text;
  FUZZ_CHECK(cfsfuzz::ReadFile(kSaved, &text), "no saved file");
  FUZZ_CHECK(text == cfsfuzz::Rendered(loaded), "the saved text is not the writer's form of %s",
             cfsfuzz::Outline(loaded).c_str());

  CConfig reloaded;
  int nReloaded = reloaded.LoadFile(kSaved.c_str());
  FUZZ_CHECK(nReloaded == 0, "the saved file loads with %d (first load %d): %s", nReloaded,
             nResult, cfsfuzz::Outline(loaded).c_str());
  const std::vector<cfsfuzz::Section> again = cfsfuzz::Sections(reloaded);
  FUZZ_CHECK(again == loaded, "round trip changed the document:\n  %s\n  %s",
             cfsfuzz::Outline(loaded).c_str(), cfsfuzz::Outline(again).c_str());

  FUZZ_CHECK(reloaded.SaveAsFile(kSavedAgain.c_str()) == 0, "second save failed");
  std::string textAgain;
  FUZZ_CHECK(cfsfuzz::ReadFile(kSavedAgain, &textAgain) && textAgain == text,
             "saving the reloaded document wrote other bytes");
  return 0;
}
