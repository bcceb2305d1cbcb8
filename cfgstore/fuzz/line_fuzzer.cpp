// One line through the reader's two parsers, GetIniSectionName and
// GetIniKey: whatever the line, the answer is one of theirs, what they hand
// out lies within the line and the reader's limits, a header handed back is
// left as it was, and what they accept reads back the same once written in
// the writer's form.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "CConfig.h"
#include "fuzz_support.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<char> Buffer(const std::string& line) {
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  return buffer;
}

bool Inside(const char* p, const std::vector<char>& buffer) {
  return p >= buffer.data() && p < buffer.data() + buffer.size();
}

// The section name of a line, or "" with the answer when there is none.
std::string SectionName(CConfig& cfg, const std::string& line, int* pnResult) {
  std::vector<char> buffer = Buffer(line);
  char* pszName = nullptr;
  *pnResult = cfg.GetIniSectionName(&pszName, buffer.data());
  FUZZ_CHECK(*pnResult == 0 || *pnResult == 9005, "GetIniSectionName answered %d", *pnResult);
  FUZZ_CHECK(*pnResult == 0 || pszName == nullptr, "a name stored with answer %d", *pnResult);
  std::string name = pszName != nullptr ? pszName : "";
  FUZZ_CHECK(pszName == nullptr || !Inside(pszName, buffer), "the name is not a copy");
  free(pszName);
  return name;
}

void CheckSectionLine(CConfig& cfg, const std::string& line) {
  int nResult = 0;
  std::string name = SectionName(cfg, line, &nResult);
  if (name.empty()) {
    // Blank and comment lines store nothing; neither does anything the
    // reader refuses.
    size_t first = line.find_first_not_of(" \t");
    bool bHeaderLike = first != std::string::npos && line[first] == '[';
    FUZZ_CHECK(nResult == 9005 || !bHeaderLike, "a header line gave no name and no error");
    return;
  }
  FUZZ_CHECK(name.size() >= 1 && name.size() <= 48, "section name of %zu characters", name.size());
  FUZZ_CHECK(name.find_first_of("\n];#") == std::string::npos && !IsBlank(name[0]),
             "section name \"%s\" holds what ends a name", name.c_str());
  // The name is the text right after "[" and its blanks.
  size_t open = line.find('[');
  size_t start = line.find_first_not_of(" \t", open + 1);
  FUZZ_CHECK(line.compare(start, name.size(), name) == 0 && line[start + name.size()] == ']',
             "section name \"%s\" is not the line's", name.c_str());
  // Written as the writer writes it, the header reads back the same.
  int nAgain = 0;
  std::string again = SectionName(cfg, "[" + name + "]\n", &nAgain);
  FUZZ_CHECK(nAgain == 0 && again == name, "header [%s] reads back as \"%s\" (%d)", name.c_str(),
             again.c_str(), nAgain);
}

void CheckKeyLine(CConfig& cfg, const std::string& line) {
  std::vector<char> buffer = Buffer(line);
  const std::vector<char> before = buffer;
  char* pszKey = nullptr;
  char* pszValue = nullptr;
  int nResult = cfg.GetIniKey(buffer.data(), &pszKey, &pszValue);
  FUZZ_CHECK(nResult == -1 || nResult == 0 || nResult == 1 || nResult == 9005,
             "GetIniKey answered %d", nResult);
  if (nResult == 1) {
    FUZZ_CHECK(buffer == before, "a header line was changed before it was handed back");
    return;
  }
  // Null out-parameters are allowed and give the same answer.
  std::vector<char> other = before;
  FUZZ_CHECK(cfg.GetIniKey(other.data(), nullptr, nullptr) == nResult,
             "the answer depends on the out-parameters");
  if (nResult != 0) {
    FUZZ_CHECK(pszKey == nullptr && pszValue == nullptr, "results handed out with answer %d",
               nResult);
    return;
  }
  FUZZ_CHECK(Inside(pszKey, buffer) && Inside(pszValue, buffer) && pszKey < pszValue,
             "key or value outside the line");
  std::string key = pszKey;
  std::string value = pszValue;
  FUZZ_CHECK(key.size() >= 1 && key.size() <= 48, "key name of %zu characters", key.size());
  FUZZ_CHECK(value.size() <= 255, "value of %zu characters", value.size());
  FUZZ_CHECK(key.find_first_of("=;#\r\n") == std::string::npos && key[0] != '[' &&
                 !IsBlank(key[0]) && !IsBlank(key.back()),
             "key name \"%s\" holds what ends a key", key.c_str());
  FUZZ_CHECK(value.find_first_of("\r\n") == std::string::npos, "value holds a line end");
  // The value is everything after the first "=" up to the line's end.
  size_t equals = line.find('=');
  FUZZ_CHECK(line.compare(equals + 1, value.size(), value) == 0, "value is not the line's");
  // Written as the writer writes it, the key line reads back the same.
  std::vector<char> written = Buffer(key + "=" + value + "\n");
  char* pszKey2 = nullptr;
  char* pszValue2 = nullptr;
  int nAgain = cfg.GetIniKey(written.data(), &pszKey2, &pszValue2);
  FUZZ_CHECK(nAgain == 0 && key == pszKey2 && value == pszValue2,
             "\"%s=%s\" reads back differently (%d)", key.c_str(), value.c_str(), nAgain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line = cfsfuzz::Text(data, size);
  CConfig cfg;
  cfg.m_nLineNo = 1;
  CheckSectionLine(cfg, line);
  CheckKeyLine(cfg, line);
  // A null line is answered, not read.
  char* pszName = nullptr;
  FUZZ_CHECK(cfg.GetIniSectionName(&pszName, nullptr) == 0 && pszName == nullptr, "null line");
  FUZZ_CHECK(cfg.GetIniKey(nullptr, nullptr, nullptr) == -1, "null line");
  return 0;
}
