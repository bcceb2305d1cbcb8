// The line cutter against the reader it mirrors: fgets on a file with the
// same bytes, for every buffer size that matters.
#include "plexa/text_lines.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// The pieces fgets with a buffer of line_size bytes reads from text (NUL
// bytes included: a piece's length is how far the stream moved).
std::vector<std::string> FgetsPieces(const std::string& text, size_t line_size) {
  // A piece's length is the difference of two stream positions, because strlen would stop at a NUL
  // inside it: "ab\0cd\n" read with a 16-byte buffer is one piece of 6 bytes, not 2.
  std::vector<std::string> pieces;
  FILE* fp = tmpfile();
  if (fp == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return pieces;
  }
  fwrite(text.data(), 1, text.size(), fp);
  // Besides going back to the start, this is the repositioning that stdio requires between writing
  // and reading one stream.
  rewind(fp);
  std::vector<char> buf(line_size);
  long start = ftell(fp);
  while (fgets(buf.data(), static_cast<int>(line_size), fp) != nullptr) {
    long end = ftell(fp);
    pieces.emplace_back(buf.data(), static_cast<size_t>(end - start));
    start = end;
  }
  fclose(fp);
  return pieces;
}

TEST(TextLines, CutsAsFgets) {
  // The text with NUL bytes has 8 written characters; the length 9 also takes the literal's own
  // terminator, so it ends in a lone NUL without a line feed.
  const std::string texts[] = {
      "",
      "a",
      "a\n",
      "\n\n\n",
      "abc\ndef",
      "[Device]\r\nDeviceModel=X\r\n",
      std::string("ab\0cd\n\0\n", 9),
      std::string(1023, 'a') + "\n",
      std::string(1022, 'a') + "\n" + std::string(1024, 'b'),
      std::string(3000, 'l') + "\nshort\n" + std::string(2047, 'm'),
  };
  // A buffer of n bytes takes at most n - 1 per piece. For the line of 1023 letters and a line
  // feed, size 1024 leaves the line feed as a piece of its own, while 1025 takes the line whole.
  for (size_t line_size : {2u, 3u, 4u, 16u, 1023u, 1024u, 1025u}) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(testing::Message()
                   << "line size " << line_size << ", text of " << text.size() << " bytes");
      const std::vector<std::string> want = FgetsPieces(text, line_size);

      // Two cutters over the same text, each with its own position: one copies pieces out through
      // Next, the other only points at them through NextPiece.
      plexa::TextLines copied(text.data(), text.size(), line_size);
      plexa::TextLines pointed(text.data(), text.size(), line_size);
      std::vector<char> line(line_size, '#');
      size_t offset = 0;
      for (const std::string& piece : want) {
        ASSERT_EQ(copied.Peek(), static_cast<unsigned char>(piece[0]));
        ASSERT_EQ(copied.Next(line.data()), piece.size());
        EXPECT_EQ(std::string(line.data(), piece.size()), piece);
        // The index stays in range because a piece is at most line_size - 1 bytes long.
        EXPECT_EQ(line[piece.size()], '\0');
        const char* start = nullptr;
        ASSERT_EQ(pointed.NextPiece(&start), piece.size());
        EXPECT_EQ(start, text.data() + offset);
        offset += piece.size();
        EXPECT_EQ(copied.Offset(), offset);
      }
      // At the end Peek answers -1 and both readers answer 0, with the caller's pointer left as it
      // was. The empty text comes straight here.
      EXPECT_EQ(copied.Peek(), -1);
      EXPECT_EQ(copied.Next(line.data()), 0u);
      const char* untouched = nullptr;
      EXPECT_EQ(pointed.NextPiece(&untouched), 0u);
      EXPECT_EQ(untouched, nullptr);
    }
  }
}

TEST(TextLines, PeekAndHandBack) {
  const std::string text = "[a]\nk=v\n\xff[b]\n";
  plexa::TextLines lines(text.data(), text.size(), 1024);
  char line[1024];
  ASSERT_EQ(lines.Next(line), 4u);
  ASSERT_EQ(lines.Next(line), 4u);
  // Read as a signed char, this byte would be -1 and look like the end of the text.
  EXPECT_EQ(lines.Peek(), 0xff) << "bytes above 127 peek as unsigned";
  size_t n = lines.Next(line);
  ASSERT_EQ(n, 5u);
  // The position goes from 13 back to 8, so the next call must cut the same 5 bytes again.
  lines.HandBack(n);
  EXPECT_EQ(lines.Offset(), 8u);
  ASSERT_EQ(lines.Next(line), 5u);
  EXPECT_STREQ(line, "\xff[b]\n");
  lines.HandBack(100);  // never before the start
  EXPECT_EQ(lines.Offset(), 0u);
  EXPECT_EQ(lines.Peek(), '[');
}

}  // namespace
