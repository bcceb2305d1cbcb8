/*
 * Puts CConfig, inih, iniparser, SimpleIni and a bare fgets reader behind one table of plain
 * functions, so that a benchmark can drive each of them in the same way. A load returns an opaque
 * pointer, or null on failure, and only functions of the same table row may cast it back. Each
 * document that was loaded goes to its row's release once, after the last get or set.
 */
#include "contenders.h"

// The char-only SimpleIni compiled into this program, as upstream ships it
// (header-only); no wide-character converter needed.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <ini.h>
#include <iniparser.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <utility>

#include "CConfig.h"

namespace plexa_bench {
namespace {

// ---- CConfig -----------------------------------------------------------------

void* CfsLoad(const char* path) {
  CConfig* cfg = CConfig::NewInstance();
  if (cfg->LoadFile(path) != 0) {
    CConfig::ReleaseInstance(cfg);
    return nullptr;
  }
  return cfg;
}

void CfsRelease(void* doc) { CConfig::ReleaseInstance(static_cast<CConfig*>(doc)); }

// Sums the value lengths, so that every value is really read: "80" and an empty value give 2. A
// total of 0 is therefore valid, and only -1 reports a missing key.
long CfsGetAll(void* doc, const std::vector<KeyRef>& keys) {
  CConfig* cfg = static_cast<CConfig*>(doc);
  // Room for the longest value the store holds.
  char value[256];
  long total = 0;
  for (const KeyRef& ref : keys) {
    if (cfg->GetValue(ref.section.c_str(), ref.key.c_str(), "", value, sizeof value) == nullptr) {
      return -1;
    }
    total += static_cast<long>(strlen(value));
  }
  return total;
}

// Stops at the first key that fails; the values set before it stay in the document.
bool CfsSetAll(void* doc, const std::vector<KeyRef>& keys, const char* value) {
  CConfig* cfg = static_cast<CConfig*>(doc);
  for (const KeyRef& ref : keys) {
    if (cfg->SetValue(ref.section.c_str(), ref.key.c_str(), value) != 0) return false;
  }
  return true;
}

bool CfsSetSave(void* doc, const KeyRef& key, const char* value, const char* path) {
  CConfig* cfg = static_cast<CConfig*>(doc);
  return cfg->SetValue(key.section.c_str(), key.key.c_str(), value) == 0 &&
         cfg->SaveAsFile(path) == 0;
}

// ---- inih, copying -----------------------------------------------------------

// What a caller of ini_parse has to build to keep the data: the sections in
// file order, each with copies of its names and values.
struct InihDoc {
  // Holds bare strdup pointers and has no destructor, so the vector can move sections as it grows
  // without freeing their strings. ~InihDoc frees them instead, which is why an InihDoc must not
  // be copied.
  struct Section {
    char* name;
    std::vector<std::pair<char*, char*>> keys;
  };
  std::vector<Section> sections;

  ~InihDoc() {
    for (Section& section : sections) {
      for (auto& key : section.keys) {
        free(key.first);
        free(key.second);
      }
      free(section.name);
    }
  }
};

int InihHandler(void* user, const char* section, const char* name, const char* value) {
  InihDoc* doc = static_cast<InihDoc*>(user);
  // Only the last section is compared: keys under [a], [b], then [a] again give three entries. The
  // empty test has to come first, as back() needs an element.
  if (doc->sections.empty() || strcmp(doc->sections.back().name, section) != 0) {
    doc->sections.push_back(InihDoc::Section{strdup(section), {}});
  }
  doc->sections.back().keys.emplace_back(strdup(name), strdup(value));
  // inih takes a nonzero return as success; 0 would make ini_parse report an error for this line.
  return 1;
}

void* InihLoad(const char* path) {
  InihDoc* doc = new InihDoc;
  // Any nonzero result, be it an unopened file or a bad line, discards the partly filled document
  // together with its strings.
  if (ini_parse(path, InihHandler, doc) != 0) {
    delete doc;
    return nullptr;
  }
  return doc;
}

void InihRelease(void* doc) { delete static_cast<InihDoc*>(doc); }

// ---- iniparser ---------------------------------------------------------------

void* IniparserLoad(const char* path) { return iniparser_load(path); }

void IniparserRelease(void* doc) { iniparser_freedict(static_cast<dictionary*>(doc)); }

long IniparserGetAll(void* doc, const std::vector<KeyRef>& keys) {
  const dictionary* dict = static_cast<const dictionary*>(doc);
  long total = 0;
  for (const KeyRef& ref : keys) {
    // iniparser takes section and key as one "section:key" string. The null default tells an
    // absent key from an empty value.
    const char* value = iniparser_getstring(dict, ref.colon.c_str(), nullptr);
    if (value == nullptr) return -1;
    total += static_cast<long>(strlen(value));
  }
  return total;
}

bool IniparserSetAll(void* doc, const std::vector<KeyRef>& keys, const char* value) {
  dictionary* dict = static_cast<dictionary*>(doc);
  for (const KeyRef& ref : keys) {
    if (iniparser_set(dict, ref.colon.c_str(), value) != 0) return false;
  }
  return true;
}

bool IniparserSetSave(void* doc, const KeyRef& key, const char* value, const char* path) {
  dictionary* dict = static_cast<dictionary*>(doc);
  if (iniparser_set(dict, key.colon.c_str(), value) != 0) return false;
  FILE* fp = fopen(path, "w");
  if (fp == nullptr) return false;
  iniparser_dump_ini(dict, fp);
  // Buffered output may reach the file only here, so a failed write can first show in the result
  // of fclose.
  return fclose(fp) == 0;
}

// ---- SimpleIni ---------------------------------------------------------------

void* SimpleIniLoad(const char* path) {
  CSimpleIniA* ini = new CSimpleIniA;
  if (ini->LoadFile(path) < 0) {
    delete ini;
    return nullptr;
  }
  return ini;
}

void SimpleIniRelease(void* doc) { delete static_cast<CSimpleIniA*>(doc); }

long SimpleIniGetAll(void* doc, const std::vector<KeyRef>& keys) {
  const CSimpleIniA* ini = static_cast<const CSimpleIniA*>(doc);
  long total = 0;
  for (const KeyRef& ref : keys) {
    const char* value = ini->GetValue(ref.section.c_str(), ref.key.c_str(), nullptr);
    if (value == nullptr) return -1;
    total += static_cast<long>(strlen(value));
  }
  return total;
}

bool SimpleIniSetAll(void* doc, const std::vector<KeyRef>& keys, const char* value) {
  CSimpleIniA* ini = static_cast<CSimpleIniA*>(doc);
  for (const KeyRef& ref : keys) {
    // SimpleIni's errors are negative, while its successes include positive codes for an updated
    // or inserted key, so a test against 0 would reject good sets.
    if (ini->SetValue(ref.section.c_str(), ref.key.c_str(), value) < 0) return false;
  }
  return true;
}

bool SimpleIniSetSave(void* doc, const KeyRef& key, const char* value, const char* path) {
  CSimpleIniA* ini = static_cast<CSimpleIniA*>(doc);
  // The false argument keeps SimpleIni from writing a UTF-8 signature at the start of the file.
  return ini->SetValue(key.section.c_str(), key.key.c_str(), value) >= 0 &&
         ini->SaveFile(path, false) >= 0;
}

// ---- The floor -----------------------------------------------------------------

// Reads every line into a buffer of the store's line size and keeps nothing:
// what any reader of the file has to pay at least.
long g_floor_sink = 0;

void* FgetsLoad(const char* path) {
  FILE* fp = fopen(path, "r");
  if (fp == nullptr) return nullptr;
  char line[320];
  long lines = 0;
  while (fgets(line, sizeof line, fp) != nullptr) lines += line[0];
  fclose(fp);
  // Despite its name, the local holds the sum of first characters, not a line count.
  g_floor_sink += lines;
  // A non-null token that passes the callers' load check; nothing is allocated, so FgetsRelease
  // has nothing to free.
  return &g_floor_sink;
}

void FgetsRelease(void*) {}

}  // namespace

const std::vector<Contender>& Contenders() {
  // Built once and never changed, so the pointers to rows that registered benchmarks keep stay
  // valid. A null entry marks an operation the row lacks, to be tested before the call.
  static const std::vector<Contender> contenders = {
      {"CConfig", CfsLoad, CfsRelease, CfsGetAll, CfsSetAll, CfsSetSave},
      {"inih", InihLoad, InihRelease, nullptr, nullptr, nullptr},
      {"iniparser", IniparserLoad, IniparserRelease, IniparserGetAll, IniparserSetAll,
       IniparserSetSave},
      {"SimpleIni", SimpleIniLoad, SimpleIniRelease, SimpleIniGetAll, SimpleIniSetAll,
       SimpleIniSetSave},
      {"fgets", FgetsLoad, FgetsRelease, nullptr, nullptr, nullptr},
  };
  return contenders;
}

// The match is exact and an unknown name gives null. The benchmarks use the results for "CConfig"
// and "SimpleIni" without a null check, so those two names must stay in the table.
const Contender* FindContender(const std::string& name) {
  for (const Contender& contender : Contenders()) {
    if (name == contender.name) return &contender;
  }
  return nullptr;
}

bool WriteFloor(const std::string& path, const std::string& text) { return WriteText(path, text); }

}  // namespace plexa_bench
