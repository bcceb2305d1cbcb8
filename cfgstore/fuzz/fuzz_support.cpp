/*
 * Turns a CConfig document into plain strings and judges its shape, so that fuzz targets can
 * compare documents by value and report what differs. Sections copies the object's arrays, and
 * Outline and Rendered work from that copy alone. CheckLoadedShape reads the arrays directly and
 * answers a reason, leaving it to the caller to stop the run through Fail. EnterSandbox belongs
 * before the first use of the file helpers, so that their writes land in the private /tmp.
 */
#include "fuzz_support.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "plexa/sandbox.h"

// libCFS takes its log sink from the process. Formatting every message
// keeps the store's format strings and arguments under the sanitizers;
// nothing is printed, so the fuzzer's output stays readable.
extern "C" int plexa_kel_log(int nLevel, const char* pszModule, const char* pszFormat, ...) {
  // A bad level or a null pointer is a broken call by the store, so it stops the run like a failed
  // check.
  if (nLevel < 0 || pszModule == nullptr || pszFormat == nullptr) abort();
  char szLine[1024];
  va_list args;
  va_start(args, pszFormat);
  int nLen = vsnprintf(szLine, sizeof szLine, pszFormat, args);
  va_end(args);
  // A message longer than 1023 characters is cut and still answers 0; only a formatting error
  // gives -1.
  return nLen < 0 ? -1 : 0;
}

namespace cfsfuzz {

void Fail(const char* pszFile, int nLine, const char* pszCond, const char* pszFormat, ...) {
  fprintf(stderr, "%s:%d: check failed: %s\n  ", pszFile, nLine, pszCond);
  va_list args;
  va_start(args, pszFormat);
  vfprintf(stderr, pszFormat, args);
  va_end(args);
  fputc('\n', stderr);
  abort();
}

void EnterSandbox() {
  std::string why;
  if (!plexa::sandbox::Enter(&why)) {
    fprintf(stderr, "fuzz target: no sandbox (%s); it needs root\n", why.c_str());
    // A plain exit, not abort, keeps a missing sandbox apart from a broken property.
    exit(2);
  }
}

bool WriteFile(const std::string& path, const std::string& content) {
  return plexa::sandbox::WriteFile(path, content);
}

bool ReadFile(const std::string& path, std::string* content) {
  return plexa::sandbox::ReadFile(path, content);
}

void RemoveFile(const std::string& path) {
  // A file that is already absent is the wanted result; any other failure would leave stale
  // content for the next input, so it aborts.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    fprintf(stderr, "cannot remove %s: %s\n", path.c_str(), strerror(errno));
    abort();
  }
}

std::string Text(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

const char kSeparator[] = "\n%%%%\n";

// For "a=1\n%%%%\nb=2" the separator is found at 3, giving "a=1\n" and, from 3 + 6 = 9, "b=2".
// Later separators stay in the second part. An input that opens with the percent signs has no line
// feed before them and is not split there.
std::pair<std::string, std::string> Split(const std::string& input) {
  size_t pos = input.find(kSeparator);
  if (pos == std::string::npos) return {input, std::string()};
  // The first file keeps its line feed, so the split costs no final one.
  return {input.substr(0, pos + 1), input.substr(pos + strlen(kSeparator))};
}

// The first two use one signature pair each. The third opens with the dvr pair and closes with the
// device pair, a mix CheckLoadedShape accepts because it tests the two ends separately.
const char* const kMergeTargets[] = {
    "[system]\ndvr=plexa9000\n[net]\nip=10.0.0.7\nport=8080\n[video]\nfps=15\n[end]\ndvr=plexa9000\n",
    "[oxlen]\ndevice=oxlentech\nmodel=R210\n[net]\nport=80\n[tail]\ndevice=oxlentech\nmark=1\n",
    // Signature sections that also hold other keys, and a section name
    // used twice.
    "[system]\ndvr=plexa9000\ndevice=oxlentech\n[end]\nx=1\n[tail]\ndevice=oxlentech\ndvr=plexa9000\n",
};
const size_t kMergeTargetCount = sizeof kMergeTargets / sizeof kMergeTargets[0];

// The strings are copies, so the result stays valid after cfg is reloaded or destroyed. Null names
// and values become "(null)", since a std::string can't be built from a null pointer.
std::vector<Section> Sections(const CConfig& cfg) {
  std::vector<Section> sections;
  for (int i = 0; i < cfg.m_nSectionCount; ++i) {
    const CConfig::tagSection& s = cfg.m_pSectionHead[i];
    Section section;
    section.name = s.m_strName != nullptr ? s.m_strName : "(null)";
    for (int k = 0; k < s.m_nKeyCount; ++k) {
      const CConfig::tagKey& key = s.m_pKeyHead[k];
      section.keys.emplace_back(key.m_strName != nullptr ? key.m_strName : "(null)",
                                key.m_strValue != nullptr ? key.m_strValue : "(null)");
    }
    sections.push_back(section);
  }
  return sections;
}

// Two keys in [a] and none in [b] give "[a]x=1,y=2;[b]".
std::string Outline(const std::vector<Section>& sections) {
  std::string out;
  for (size_t i = 0; i < sections.size(); ++i) {
    if (i > 0) out += ";";
    out += "[" + sections[i].name + "]";
    for (size_t k = 0; k < sections[i].keys.size(); ++k) {
      if (k > 0) out += ",";
      out += sections[i].keys[k].first + "=" + sections[i].keys[k].second;
    }
  }
  return out;
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string CheckSectionName(const char* psz) {
  if (psz == nullptr) return "a section without a name";
  size_t n = strlen(psz);
  // The length test comes first, so psz[0] below is a real character. A blank at the end of the
  // name is accepted here, unlike in CheckKey.
  if (n < 1 || n > 48) return "section name length " + std::to_string(n);
  if (IsBlank(psz[0])) return "section name starts with a blank";
  if (strpbrk(psz, "\n];#") != nullptr) return "section name holds a character the reader stops at";
  return "";
}

std::string CheckKey(const CConfig::tagKey& key) {
  if (key.m_strName == nullptr || key.m_strValue == nullptr) return "a key without name or value";
  const char* psz = key.m_strName;
  size_t n = strlen(psz);
  if (n < 1 || n > 48) return "key name length " + std::to_string(n);
  // n is at least 1 by now; with an empty name, n - 1 would wrap around and index far outside the
  // string.
  if (IsBlank(psz[0]) || IsBlank(psz[n - 1])) return "key name with a blank at an end";
  if (psz[0] == '[') return "key name starts with [";
  if (strpbrk(psz, "\r\n=;#") != nullptr) return "key name holds a character the reader stops at";
  size_t nValue = strlen(key.m_strValue);
  // An empty value passes, and so do "=", ";" and "#" within one: only the length and line ends
  // limit a value.
  if (nValue > 255) return "value length " + std::to_string(nValue);
  if (strpbrk(key.m_strValue, "\r\n") != nullptr) return "value holds a line end";
  return "";
}

// Only the section name is tested for null. The key's name and value must have passed CheckKey
// before, which is why CheckLoadedShape calls this after its loop.
bool FirstKeyIs(const CConfig::tagSection& s, const char* pszSection, const char* pszKey,
                const char* pszValue) {
  return s.m_strName != nullptr && strcmp(s.m_strName, pszSection) == 0 && s.m_nKeyCount > 0 &&
         strcmp(s.m_pKeyHead[0].m_strName, pszKey) == 0 &&
         strcmp(s.m_pKeyHead[0].m_strValue, pszValue) == 0;
}

}  // namespace

std::string CheckLoadedShape(const CConfig& cfg) {
  if (cfg.m_nSectionCount < 2 || cfg.m_pSectionHead == nullptr) {
    return "fewer than two sections: " + std::to_string(cfg.m_nSectionCount);
  }
  // Tested before the walk, because a count above the capacity would lead the loop past the
  // allocated slots. The key counts get the same test below.
  if (cfg.m_nSectionCount > cfg.m_nSectionCapacity) return "more sections than slots";
  for (int i = 0; i < cfg.m_nSectionCount; ++i) {
    const CConfig::tagSection& s = cfg.m_pSectionHead[i];
    std::string why = CheckSectionName(s.m_strName);
    if (!why.empty()) return why;
    if (s.m_nKeyCount > s.m_nKeyCapacity) return "more keys than slots";
    for (int k = 0; k < s.m_nKeyCount; ++k) {
      why = CheckKey(s.m_pKeyHead[k]);
      if (!why.empty()) return why + " in [" + s.m_strName + "]";
    }
  }
  const CConfig::tagSection& first = cfg.m_pSectionHead[0];
  const CConfig::tagSection& last = cfg.m_pSectionHead[cfg.m_nSectionCount - 1];
  // The signature has to be the section's first key; further keys may follow it.
  if (!FirstKeyIs(first, "system", "dvr", "plexa9000") &&
      !FirstKeyIs(first, "oxlen", "device", "oxlentech")) {
    return "the first section carries no header signature";
  }
  if (!FirstKeyIs(last, "end", "dvr", "plexa9000") &&
      !FirstKeyIs(last, "tail", "device", "oxlentech")) {
    return "the last section carries no tail signature";
  }
  return "";
}

std::string Rendered(const std::vector<Section>& sections) {
  std::string text;
  for (const Section& s : sections) {
    // The line feed in front puts an empty line before every section, the first included: [a] with
    // x=1 becomes "\n[a]\nx=1\n". An empty list gives an empty text.
    text += "\n[" + s.name + "]\n";
    for (const auto& key : s.keys) text += key.first + "=" + key.second + "\n";
  }
  return text;
}

}  // namespace cfsfuzz
