// The line reader: section headers, key lines, whole sections from a stream.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "cfs_test_util.h"

using cfstest::Report;
using cfstest::Reports;

namespace {

const int kLine = 7;  // line counter value the messages must quote

std::string Msg(const char* format, int a = kLine, int b = kLine) {
  char buf[256];
  snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

// The longest name accepted and the shortest one refused for its length, for sections and keys
// alike. The case tables keep c_str() of these strings, so the strings have to outlive the tables.
const std::string k48(48, 'n');
const std::string k49(49, 'n');

// Result 0 has two meanings, told apart by the name: a header was read, or the line is blank or a
// comment.
struct HeaderCase {
  std::string line;
  int result;
  const char* name;  // stored name, or null when none
  std::vector<Report> reports;
};

const char kNoBracket[] = "Invalid File Format, \"[\" Not Found In Section Line, Error Line = %d\n";
const char kNoClose[] = "Invalid File Format, No \"]\" Follow SectionName, Error Line = %d\n";
const char kBadChar[] =
    "Invalid File Format, Invalid Character 0x%x Follow \"]\", Error Line = %d\n";
const char kNameLength[] = "Invalid File Format, SectionName Length > %d or = 0, Error Line = %d\n";

// Blanks before the name are dropped and those after it kept, so "[ net ]" stores "net ". After
// the "]" come blanks, line ends or a comment, and other characters are refused. A ";" or line
// feed inside the brackets ends the search for "]". The byte 0xe9 must be reported unsigned, not
// sign-extended.
std::vector<HeaderCase> HeaderCases() {
  return {
      {"[net]\n", 0, "net", {}},
      {"[ net ]\n", 0, "net ", {}},
      {" [net] ; note\n", 0, "net", {}},
      {"[net]\r\n", 0, "net", {}},
      {"[net]#c", 0, "net", {}},
      {"[net] \t \r\n", 0, "net", {}},
      {"\t[n e\tt\r]", 0, "n e\tt\r", {}},
      {"[" + k48 + "]", 0, k48.c_str(), {}},
      {"", 0, nullptr, {}},
      {"   \t\n", 0, nullptr, {}},
      {"\r\n", 0, nullptr, {}},
      {"; comment\n", 0, nullptr, {}},
      {"  # comment\n", 0, nullptr, {}},
      {"x\n", 9005, nullptr, {{2044, Msg(kNoBracket)}}},
      {"a=b\n", 9005, nullptr, {{2044, Msg(kNoBracket)}}},
      {"[net", 9005, nullptr, {{2057, Msg(kNoClose)}}},
      {"[ne;t]\n", 9005, nullptr, {{2057, Msg(kNoClose)}}},
      {"[ne\nt]", 9005, nullptr, {{2057, Msg(kNoClose)}}},
      {"[net]x\n", 9005, nullptr, {{2068, Msg(kBadChar, 0x78)}}},
      {"[net] \xe9", 9005, nullptr, {{2068, Msg(kBadChar, 0xe9)}}},
      {"[]x", 9005, nullptr, {{2068, Msg(kBadChar, 0x78)}}},  // characters before length
      {"[]\n", 9005, nullptr, {{2087, Msg(kNameLength, 48)}}},
      {"[   ]\n", 9005, nullptr, {{2087, Msg(kNameLength, 48)}}},
      {"[" + k49 + "]", 9005, nullptr, {{2087, Msg(kNameLength, 48)}}},
  };
}

// Result 0 is a key line, -1 a blank or comment line, 1 a section header and 9005 a malformed
// line. Key and value are set for 0 alone.
struct KeyCase {
  std::string line;
  int result;
  const char* key;
  const char* value;
  std::vector<Report> reports;
};

const char kNoKey[] = "Invalid File Format, KeyName Is NULL, Error Line = %d\n";
const char kNoEquals[] = "Invalid File Format, No \"=\" operator Follow KeyName, Error Line = %d\n";
const char kKeyLength[] = "Invalid File Format, KeyName Lenth > %d, Error Line = %d\n";
const char kValueLength[] = "Invalid File Format, KeyValue Lenth > %d, Error Line = %d\n";

const std::string v255(255, 'v');

// The first "=" splits the line. The key is trimmed on both sides before its length is checked, so
// 48 characters plus blanks pass. The value keeps its blanks, ";" and "#" and runs to the line
// feed or a carriage return. Before the "=", a ";", "#" or carriage return makes the line
// malformed.
std::vector<KeyCase> KeyCases() {
  return {
      {"  port = 80 \n", 0, "port", " 80 ", {}},
      {"url=a=b;c#d\n", 0, "url", "a=b;c#d", {}},
      {"name=\n", 0, "name", "", {}},
      {"name=", 0, "name", "", {}},
      {"name=\r\n", 0, "name", "", {}},
      {"key=val\rue\n", 0, "key", "val", {}},
      {"k \t=v", 0, "k", "v", {}},
      {"a b=c d\n", 0, "a b", "c d", {}},
      {k48 + "  =x\n", 0, k48.c_str(), "x", {}},
      {"k=" + v255 + "\n", 0, "k", v255.c_str(), {}},
      {";c\n", -1, nullptr, nullptr, {}},
      {"  #c\n", -1, nullptr, nullptr, {}},
      {"", -1, nullptr, nullptr, {}},
      {" \t\n", -1, nullptr, nullptr, {}},
      {"\r\n", -1, nullptr, nullptr, {}},
      {"[next]\n", 1, nullptr, nullptr, {}},
      {"  [x", 1, nullptr, nullptr, {}},
      {"=5\n", 9005, nullptr, nullptr, {{2138, Msg(kNoKey)}}},
      {" =5\n", 9005, nullptr, nullptr, {{2138, Msg(kNoKey)}}},
      {"flag\n", 9005, nullptr, nullptr, {{2150, Msg(kNoEquals)}}},
      {"fl;ag=1\n", 9005, nullptr, nullptr, {{2150, Msg(kNoEquals)}}},
      {"fl#ag=1\n", 9005, nullptr, nullptr, {{2150, Msg(kNoEquals)}}},
      {"fl\rag=1\n", 9005, nullptr, nullptr, {{2150, Msg(kNoEquals)}}},
      {k49 + "=x\n", 9005, nullptr, nullptr, {{2167, Msg(kKeyLength, 48)}}},
      {"k=" + v255 + "v\n", 9005, nullptr, nullptr, {{2182, Msg(kValueLength, 255)}}},
  };
}

// A seekable stream holding text.
FILE* StreamOf(const std::string& text) {
  // fwrite gets the size, so NUL bytes in the text are written too. rewind goes back to the start
  // and is also required between writing and reading the same stream. The caller closes it, which
  // deletes the file.
  FILE* fp = tmpfile();
  fwrite(text.data(), 1, text.size(), fp);
  rewind(fp);
  return fp;
}

struct ReadResult {
  int result;
  std::string outline;  // "[name]k=v,..." of the section read
};

// A read that returns 0 and leaves the name null has reached the end of the text, and the outline
// is then empty. A section without keys still gives "[b]", so the two cannot be confused.
ReadResult ReadOne(CConfig& cfg, FILE* fp) {
  CConfig::tagSection s = {nullptr, nullptr, 0, 0};
  int result = cfg.ReadIniSection(fp, &s);
  std::string out = s.m_strName ? std::string("[") + s.m_strName + "]" : "";
  for (int k = 0; k < s.m_nKeyCount; ++k) {
    out += std::string(k ? "," : "") + s.m_pKeyHead[k].m_strName + "=" + s.m_pKeyHead[k].m_strValue;
  }
  return {result, out};
}

// The last element is the read that ended the loop: the end of the text or the failure.
std::vector<ReadResult> ReadAll(const std::string& text, CConfig& cfg) {
  FILE* fp = StreamOf(text);
  std::vector<ReadResult> sections;
  for (;;) {
    ReadResult r = ReadOne(cfg, fp);
    sections.push_back(r);
    if (r.result != 0 || r.outline.empty()) break;
  }
  fclose(fp);
  return sections;
}

}  // namespace

TEST(Reader, SectionHeaderLines) {
  for (const HeaderCase& c : HeaderCases()) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    cfstest::ClearReports();
    CConfig cfg;
    cfg.m_nLineNo = kLine;
    std::string line = c.line;
    char* name = nullptr;
    EXPECT_EQ(cfg.GetIniSectionName(&name, line.data()), c.result);
    if (c.name != nullptr) {
      ASSERT_NE(name, nullptr);
      EXPECT_STREQ(name, c.name);
    } else {
      EXPECT_EQ(name, nullptr);
    }
    free(name);
    EXPECT_EQ(Reports(), c.reports);
  }
}

TEST(Reader, SectionHeaderOverwritesTheBracketInPlace) {
  CConfig cfg;
  char line[] = "[net] ;c";
  char* name = nullptr;
  ASSERT_EQ(cfg.GetIniSectionName(&name, line), 0);
  // Index 4 held the "]" and index 5 the blank after it, so the buffer no longer holds the header
  // line once the call returns.
  EXPECT_EQ(line[4], '\0');
  EXPECT_EQ(line[5], '\0');
  free(name);
  EXPECT_EQ(cfg.GetIniSectionName(&name, nullptr), 0);
}

TEST(Reader, SectionNameCopyOutOfMemory) {
  CConfig cfg;
  char line[] = "[net]";
  // Starts as a bad non-null pointer, so the check below shows that the failing call itself sets
  // it to null.
  char* name = reinterpret_cast<char*>(1);
  cfstest::FailAllocation fail(0);
  EXPECT_EQ(cfg.GetIniSectionName(&name, line), 12);
  EXPECT_EQ(name, nullptr);
}

TEST(Reader, KeyLines) {
  for (const KeyCase& c : KeyCases()) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    cfstest::ClearReports();
    CConfig cfg;
    cfg.m_nLineNo = kLine;
    std::string line = c.line;
    char* key = nullptr;
    char* value = nullptr;
    EXPECT_EQ(cfg.GetIniKey(line.data(), &key, &value), c.result);
    if (c.key != nullptr) {
      EXPECT_STREQ(key, c.key);
      EXPECT_STREQ(value, c.value);
    } else {
      EXPECT_EQ(key, nullptr);
      EXPECT_EQ(value, nullptr);
    }
    if (c.result == 1) {
      EXPECT_EQ(line, c.line);  // a header is left as it was
    }
    EXPECT_EQ(Reports(), c.reports);
  }
}

TEST(Reader, KeyLineOutParametersMayBeNull) {
  CConfig cfg;
  char line[] = "a=b";
  // The outputs are optional, and the line is still parsed for its result. A null line counts as a
  // blank one.
  EXPECT_EQ(cfg.GetIniKey(line, nullptr, nullptr), 0);
  EXPECT_EQ(cfg.GetIniKey(nullptr, nullptr, nullptr), -1);
}

TEST(Reader, SectionsOneByOne) {
  CConfig cfg;
  FILE* fp = StreamOf("\n[a]\nk=v\n\n[b]\n");
  ReadResult first = ReadOne(cfg, fp);
  EXPECT_EQ(first.result, 0);
  EXPECT_EQ(first.outline, "[a]k=v");
  EXPECT_EQ(cfg.m_nLineNo, 4);
  EXPECT_EQ(ftell(fp), 10);  // at the "[b]" line, read again next time
  ReadResult second = ReadOne(cfg, fp);
  EXPECT_EQ(second.result, 0);
  EXPECT_EQ(second.outline, "[b]");
  EXPECT_EQ(cfg.m_nLineNo, 5);
  ReadResult end = ReadOne(cfg, fp);
  EXPECT_EQ(end.result, 0);
  EXPECT_EQ(end.outline, "");
  fclose(fp);
}

TEST(Reader, WholeTexts) {
  const std::string long_comment = ";" + std::string(330, 'x') + "\n";
  // Repeated keys are both kept, in order. The text with a NUL byte passes its size, 19, because a
  // string built from the literal alone would end at the NUL.
  const struct {
    std::string text;
    std::vector<std::string> sections;  // outlines; the last read ends the text
    int result;
    int line;
    std::vector<Report> reports;
  } kCases[] = {
      {"[a]\nk=1\nk=2\n", {"[a]k=1,k=2"}, 0, 3, {}},
      {"[a]\r\nk=v\r\n", {"[a]k=v"}, 0, 2, {}},
      {"[a]\nk=v", {"[a]k=v"}, 0, 2, {}},
      {"; lead\n\n[a]\n;c\nk=v\n[b]\nq=1\n", {"[a]k=v", "[b]q=1"}, 0, 7, {}},
      // A NUL byte in a header line: the header is handed back whole.
      {std::string("[a]\nk=v\n[b]\0zz\nq=1\n", 19), {"[a]k=v", "[b]q=1"}, 0, 4, {}},
      // Lines of more than 319 characters are read, and counted, in pieces.
      {"[a]\nk=" + std::string(300, 'x') + "\n",
       {},
       9005,
       2,
       {{2182, Msg(kValueLength, 255, 2)}}},
      {"[a]\n" + long_comment + "k=v\n", {}, 9005, 3, {{2150, Msg(kNoEquals, 3)}}},
      {"[a]\nk=v\nbad\n", {}, 9005, 3, {{2150, Msg(kNoEquals, 3)}}},
      {"x\n[a]\n", {}, 9005, 1, {{2044, Msg(kNoBracket, 1)}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    cfstest::ClearReports();
    CConfig cfg;
    std::vector<ReadResult> read = ReadAll(c.text, cfg);
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.back().result, c.result);
    std::vector<std::string> outlines;
    // Leaves out the read that ended the text, which is not a section.
    for (size_t i = 0; i + 1 < read.size(); ++i) outlines.push_back(read[i].outline);
    if (c.result != 0) outlines.clear();
    EXPECT_EQ(outlines, c.sections);
    EXPECT_EQ(cfg.m_nLineNo, c.line);
    EXPECT_EQ(Reports(), c.reports);
  }
}

TEST(Reader, NullArguments) {
  CConfig cfg;
  CConfig::tagSection s = {nullptr, nullptr, 0, 0};
  EXPECT_EQ(cfg.ReadIniSection(nullptr, &s), 1);
  FILE* fp = StreamOf("[a]\n");
  EXPECT_EQ(cfg.ReadIniSection(fp, nullptr), 1);
  fclose(fp);
}

TEST(Reader, ReadErrorIsAnIoFault) {
  // A directory opens as a stream but cannot be read.
  FILE* fp = fopen("/tmp", "r");
  ASSERT_NE(fp, nullptr);
  CConfig cfg;
  CConfig::tagSection s = {nullptr, nullptr, 0, 0};
  cfstest::ClearReports();
  // The end of a text returns 0 with no section, so a failed read needs a result of its own, or an
  // unreadable file would pass for an empty one.
  EXPECT_EQ(cfg.ReadIniSection(fp, &s), 10);
  EXPECT_EQ(Reports(), (std::vector<Report>{{1930, "ERR: IO Fault\n"}}));
  fclose(fp);
}

TEST(Reader, KeyAllocationFailures) {
  const std::string kNoMemory = "Add Key Failed, Can not Allocate Memory\n";
  // Allocations for a key line: key copy, value copy, then the key array.
  const struct {
    int nth;
    int line;
  } kCases[] = {{0, 1977}, {1, 1985}, {2, 1995}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.nth);
    cfstest::ClearReports();
    CConfig cfg;
    // With the name already set, the reader takes key lines at once. The name is copied before the
    // fault is armed, so allocation 0 is the key's copy.
    CConfig::tagSection s = {strdup("a"), nullptr, 0, 0};
    FILE* fp = StreamOf("k=v\n");
    {
      cfstest::FailAllocation fail(c.nth);
      EXPECT_EQ(cfg.ReadIniSection(fp, &s), 12);
    }
    // A key counts once its copies and its place in the array exist; whichever allocation fails,
    // none is added.
    EXPECT_EQ(s.m_nKeyCount, 0);
    EXPECT_EQ(Reports(), (std::vector<Report>{{c.line, kNoMemory}}));
    fclose(fp);
  }
}

TEST(Reader, KeyArrayGrowsBy5AndKeepsKeysWhenItCannot) {
  CConfig cfg;
  CConfig::tagSection s = {strdup("a"), nullptr, 0, 0};
  FILE* fp = StreamOf("k1=1\nk2=2\nk3=3\nk4=4\nk5=5\nk6=6\n");
  {
    // 5 keys: 2 copies each plus the first array; the 6th grows the array.
    cfstest::FailAllocation fail(5 * 2 + 1 + 2);
    // Allocations count from 0: numbers 0 to 10 serve the first five keys, 11 and 12 copy k6 and
    // its value, and 13, the larger array, fails.
    EXPECT_EQ(cfg.ReadIniSection(fp, &s), 12);
  }
  // The old array has to survive the failed growth with its five keys intact, and k6 is not
  // counted.
  EXPECT_EQ(s.m_nKeyCount, 5);
  EXPECT_EQ(s.m_nKeyCapacity, 5);
  EXPECT_STREQ(s.m_pKeyHead[4].m_strValue, "5");
  fclose(fp);

  CConfig::tagSection grown = {strdup("a"), nullptr, 0, 0};
  fp = StreamOf(std::string("k=v\n") + "k=v\nk=v\nk=v\nk=v\nk=v\nk=v\nk=v\nk=v\nk=v\nk=v\n");
  EXPECT_EQ(cfg.ReadIniSection(fp, &grown), 0);
  // Eleven keys take the capacity from 5 to 10 and then to 15.
  EXPECT_EQ(grown.m_nKeyCount, 11);
  EXPECT_EQ(grown.m_nKeyCapacity, 15);
  fclose(fp);
}
