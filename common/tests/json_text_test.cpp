// Bytes as JSON string text: what each kind of byte becomes, and that a JSON
// parser gives every byte back.
#include "plexa/json_text.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "plexa/json_lines.h"

namespace {

// Gives the exact bytes WriteJsonString prints, quotes included, by letting it write to a memory
// stream. The length comes from the stream and not from a NUL, so a stray NUL in the output would
// show up in the comparison.
std::string AsJson(const std::string& bytes) {
  char* pText = nullptr;
  size_t nText = 0;
  FILE* pOut = open_memstream(&pText, &nText);
  plexa::WriteJsonString(pOut, bytes.data(), bytes.size());
  // pText and nText are valid only after a flush or close, so the stream is closed before they are
  // read. The block then belongs to the caller, hence the free below.
  fclose(pOut);
  std::string text(pText, nText);
  free(pText);
  return text;
}

struct Case {
  const char* what;
  std::string bytes;
  std::string json;
};

const Case kCases[] = {
    {"plain", "VUK-R210", R"("VUK-R210")"},
    {"empty", "", R"("")"},
    {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
    {"line ends and tab", "x\r\n\t", R"("x\r\n\t")"},
    {"backspace, form feed", "\b\f", R"("\b\f")"},
    {"other control bytes, DEL", std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
    {"NUL inside", std::string("a\0b", 3), R"("a\u0000b")"},
    {"two-byte UTF-8", "gr\xc3\xbc\xc3\x9f", "\"gr\xc3\xbc\xc3\x9f\""},
    {"three- and four-byte UTF-8", "\xe2\x82\xac\xf0\x9f\x93\xb7",
     "\"\xe2\x82\xac\xf0\x9f\x93\xb7\""},
    {"Latin-1 byte", "caf\xe9", R"("caf\udce9")"},
    {"stray continuation byte", "\x80", R"("\udc80")"},
    {"overlong slash", "\xc0\xaf", R"("\udcc0\udcaf")"},
    {"overlong three-byte", "\xe0\x80\xaf", R"("\udce0\udc80\udcaf")"},
    {"surrogate in UTF-8", "\xed\xa0\x80", R"("\udced\udca0\udc80")"},
    {"above U+10FFFF", "\xf4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},
    {"cut sequence at the end", "a\xe2\x82", R"("a\udce2\udc82")"},
    {"cut sequence before ASCII", "\xe2\x82z", R"("\udce2\udc82z")"},
    {"byte 0xff", "\xff", R"("\udcff")"},
};

TEST(JsonText, EachKindOfByte) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AsJson(c.bytes), c.json);
  }
}

// A parser reads every case back to the very bytes (one object a line, as
// the programs print them); every byte value alone too.
TEST(JsonText, ParserGetsEveryByteBack) {
  std::string lines;
  std::vector<std::string> inputs;
  for (const Case& c : kCases) inputs.push_back(c.bytes);
  for (int b = 0; b < 256; ++b) inputs.push_back(std::string(1, static_cast<char>(b)));
  for (const std::string& bytes : inputs) lines += "{\"v\": " + AsJson(bytes) + "}\n";

  plexa::json::Parsed parsed = plexa::json::ParseLines(lines);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  // Must stop the test on a mismatch, since the loop indexes both vectors by the same i.
  ASSERT_EQ(parsed.objects.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(parsed.objects[i]["v"], plexa::json::String(inputs[i])) << "input " << i;
  }
}

}  // namespace
