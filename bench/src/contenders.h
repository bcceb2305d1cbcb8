// The libraries under comparison, behind one small table: libCFS's CConfig,
// inih with a handler that copies every name and value, iniparser,
// SimpleIni, and the floor (reading the lines with fgets).
#ifndef PLEXA_BENCH_CONTENDERS_H
#define PLEXA_BENCH_CONTENDERS_H

#include <string>
#include <vector>

#include "corpus.h"

namespace plexa_bench {

struct Contender {
  const char* name;
  // Loads the file into a document of the library's own; null on failure.
  void* (*load)(const char* path);
  void (*release)(void* doc);
  // Looks every key up once and answers the sum of the value lengths (so no
  // lookup can be dropped), or -1 when a key is missing. Null: no lookup.
  long (*get_all)(void* doc, const std::vector<KeyRef>& keys);
  // Sets every key of the list to value: true on success. Null: no setter.
  bool (*set_all)(void* doc, const std::vector<KeyRef>& keys, const char* value);
  // Sets one key, then writes the document to path: true on success. Null:
  // no writer.
  bool (*set_save)(void* doc, const KeyRef& key, const char* value, const char* path);
};

// CConfig, inih, iniparser, SimpleIni, fgets (the floor), in this order.
const std::vector<Contender>& Contenders();
const Contender* FindContender(const std::string& name);

// The floor of a save: the same text written with one fopen, fwrite and
// fclose.
bool WriteFloor(const std::string& path, const std::string& text);

}  // namespace plexa_bench

#endif  // PLEXA_BENCH_CONTENDERS_H
