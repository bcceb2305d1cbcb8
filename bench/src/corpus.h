// The generated configuration files every contender reads.
#ifndef PLEXA_BENCH_CORPUS_H
#define PLEXA_BENCH_CORPUS_H

#include <stddef.h>

#include <string>
#include <vector>

namespace plexa_bench {

// One (section, key) pair of a file, with iniparser's "section:key" form.
struct KeyRef {
  std::string section;
  std::string key;
  std::string colon;  // "section:key"
};

struct Corpus {
  std::string name;  // "typical" or "large"
  std::string path;  // where the file was written
  std::string text;  // its content
  int sections = 0;
  int keys_per_section = 0;
  std::vector<KeyRef> keys;  // every key, in file order
};

// The text of a device file of the given shape, as the store's writer puts
// it: "\n[name]\n" per section, "key=value\n" per key. The first section is
// [system] opening with dvr=plexa9000, the last [end] opening with
// dvr=plexa9000, so the strict loader accepts it. Deterministic.
std::string MakeIniText(int sections, int keys_per_section, std::vector<KeyRef>* keys);

// Generates the file under dir and fills a Corpus; false when it cannot be
// written.
bool MakeCorpus(const std::string& name, const std::string& dir, int sections, int keys_per_section,
                Corpus* corpus);

// Writes text to path; false on failure.
bool WriteText(const std::string& path, const std::string& text);

}  // namespace plexa_bench

#endif  // PLEXA_BENCH_CORPUS_H
