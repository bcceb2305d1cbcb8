// A formatted text: in its buffer when it fits, else formatted again into
// a heap block of its length; cut where no block can be had.
#include "plexa/format_text.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdlib.h>

#include <string>

namespace {

int g_nAllocations = 0;

void* CountedMalloc(size_t nSize) {
  ++g_nAllocations;
  return malloc(nSize);
}

void* NoMemory(size_t) {
  ++g_nAllocations;
  return NULL;
}

struct Formatted {
  std::string text;  // "(null)" for none
  int length;
  int allocations;
};

__attribute__((format(printf, 2, 3))) Formatted Format(void* (*pfnAllocate)(size_t),
                                                       const char* pszFormat, ...) {
  g_nAllocations = 0;
  va_list args;
  va_start(args, pszFormat);
  plexa::FormattedText<8> text(pfnAllocate, pszFormat, args);
  va_end(args);
  return {text.Text() != NULL ? text.Text() : "(null)", text.Length(), g_nAllocations};
}

TEST(FormatText, InTheBufferOrFormattedAgainOnTheHeap) {
  const std::string kLong = "/usr/local/etc/" + std::string(300, 'x');
  struct {
    const char* what;
    std::string arg;
    void* (*pfnAllocate)(size_t);
    Formatted expected;
  } const cases[] = {
      {"fits", "abc", CountedMalloc, {"<abc>", 5, 0}},
      {"fills the buffer", "abcde", CountedMalloc, {"<abcde>", 7, 0}},
      {"one byte too long", "abcdef", CountedMalloc, {"<abcdef>", 8, 1}},
      {"a long path", kLong, CountedMalloc, {"<" + kLong + ">", 317, 1}},
      {"no memory: cut", kLong, NoMemory, {"</usr/l", 317, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Formatted got = Format(c.pfnAllocate, "<%s>", c.arg.c_str());
    EXPECT_EQ(got.text, c.expected.text);
    EXPECT_EQ(got.length, c.expected.length);
    EXPECT_EQ(got.allocations, c.expected.allocations);
  }
}

TEST(FormatText, NoTextAfterAFormattingError) {
  // A wide character the C locale cannot write.
  Formatted got = Format(CountedMalloc, "%ls", L"\x20ac");
  EXPECT_EQ(got.text, "(null)");
  EXPECT_LT(got.length, 0);
  EXPECT_EQ(got.allocations, 0);
}

}  // namespace
