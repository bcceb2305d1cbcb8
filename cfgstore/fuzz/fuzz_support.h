// Shared by the store's fuzz targets: checks that stop the run, the sandbox
// (the targets write files, and /tmp there is a private tmpfs, so saving
// costs no disk flushes), file helpers and the document's outline.
#ifndef CFS_FUZZ_SUPPORT_H
#define CFS_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "CConfig.h"

// A broken property: print it and abort, which libFuzzer reports as a crash
// and keeps the input.
#define FUZZ_CHECK(cond, ...)                                             \
  do {                                                                    \
    if (!(cond)) cfsfuzz::Fail(__FILE__, __LINE__, #cond, __VA_ARGS__);   \
  } while (0)

namespace cfsfuzz {

[[noreturn]] void Fail(const char* pszFile, int nLine, const char* pszCond, const char* pszFormat,
                       ...) __attribute__((format(printf, 4, 5)));

// Enters the test sandbox; exits the process when that is not possible.
void EnterSandbox();

// Whole-file helpers; false when the file cannot be written or read.
bool WriteFile(const std::string& path, const std::string& content);
bool ReadFile(const std::string& path, std::string* content);
void RemoveFile(const std::string& path);

// The input as text (NUL bytes included).
std::string Text(const uint8_t* data, size_t size);

// Splits an input for two files at the first separator line; without one
// the second file is empty.
extern const char kSeparator[];
std::pair<std::string, std::string> Split(const std::string& input);

// Files that the merge targets start from: valid configuration files.
extern const char* const kMergeTargets[];
extern const size_t kMergeTargetCount;

// One section of a document, as plain strings.
struct Section {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
  bool operator==(const Section& other) const {
    return name == other.name && keys == other.keys;
  }
};
std::vector<Section> Sections(const CConfig& cfg);
// "[name]k=v,k=v;[name]..." for messages.
std::string Outline(const std::vector<Section>& sections);

// What the reader takes back unchanged and the loader accepts: every name
// and value within the reader's limits, the header and tail signatures.
// Empty when the document is such a document, else what is wrong.
std::string CheckLoadedShape(const CConfig& cfg);

// The writer's text form of a document.
std::string Rendered(const std::vector<Section>& sections);

}  // namespace cfsfuzz

#endif  // CFS_FUZZ_SUPPORT_H
