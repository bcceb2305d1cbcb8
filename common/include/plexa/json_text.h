// Bytes as JSON string text, for the programs' machine-readable output.
//
// Device texts are bytes, not always UTF-8. Printable ASCII and well-formed
// UTF-8 pass as they are; '"' and '\' get a backslash; control bytes and DEL
// are escaped (\n, \t, ... or \u00XX); any other byte B (one that is no part
// of a well-formed UTF-8 sequence) is written as the lone surrogate \udcB,
// which no real text holds. A decoder gets every byte back: in Python,
// json.loads(...).encode("utf-8", "surrogateescape").
//
// C headers only, no C++ runtime: programs built for the boards use it.
#ifndef PLEXA_JSON_TEXT_H
#define PLEXA_JSON_TEXT_H

#include <stddef.h>
#include <stdio.h>

namespace plexa {

// Length of the well-formed UTF-8 sequence (2 to 4 bytes) at p, of the
// nLeft bytes there; 0 when there is none (a stray continuation byte, an
// overlong form, a surrogate, a code point above U+10FFFF, a cut sequence).
inline size_t Utf8SequenceLength(const unsigned char* p, size_t nLeft) {
  size_t nLen = 0;
  unsigned char lo = 0x80;  // bounds of the second byte
  unsigned char hi = 0xbf;
  if (p[0] >= 0xc2 && p[0] <= 0xdf) {
    nLen = 2;
  } else if (p[0] >= 0xe0 && p[0] <= 0xef) {
    nLen = 3;
    if (p[0] == 0xe0) lo = 0xa0;  // overlong
    if (p[0] == 0xed) hi = 0x9f;  // surrogates
  } else if (p[0] >= 0xf0 && p[0] <= 0xf4) {
    nLen = 4;
    if (p[0] == 0xf0) lo = 0x90;  // overlong
    if (p[0] == 0xf4) hi = 0x8f;  // above U+10FFFF
  } else {
    return 0;
  }
  if (nLeft < nLen || p[1] < lo || p[1] > hi) return 0;
  for (size_t i = 2; i < nLen; ++i) {
    if (p[i] < 0x80 || p[i] > 0xbf) return 0;
  }
  return nLen;
}

// The two-character escape of c ("\\n" for a line feed), or null.
inline const char* JsonShortEscape(unsigned char c) {
  static const char kBytes[] = "\"\\\b\f\n\r\t";
  static const char* const kEscapes[] = {"\\\"", "\\\\", "\\b", "\\f", "\\n", "\\r", "\\t"};
  for (size_t i = 0; i < sizeof kEscapes / sizeof kEscapes[0]; ++i) {
    if (c == static_cast<unsigned char>(kBytes[i])) return kEscapes[i];
  }
  return nullptr;
}

// The nLen bytes at pData as the inside of a JSON string (no quotes).
inline void WriteJsonChars(FILE* pOut, const char* pData, size_t nLen) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pData);
  const unsigned char* pEnd = p + nLen;
  while (p < pEnd) {
    unsigned char c = *p;
    const char* pszShort = JsonShortEscape(c);
    size_t nSeq = c >= 0x80 ? Utf8SequenceLength(p, static_cast<size_t>(pEnd - p)) : 0;
    if (pszShort != nullptr) {
      fputs(pszShort, pOut);
    } else if (c < 0x20 || c == 0x7f) {
      fprintf(pOut, "\\u%04x", c);
    } else if (c < 0x80) {
      putc(c, pOut);
    } else if (nSeq > 0) {
      fwrite(p, 1, nSeq, pOut);
      p += nSeq;
      continue;
    } else {
      fprintf(pOut, "\\udc%02x", c);
    }
    ++p;
  }
}

// The nLen bytes at pData as a quoted JSON string.
inline void WriteJsonString(FILE* pOut, const char* pData, size_t nLen) {
  putc('"', pOut);
  WriteJsonChars(pOut, pData, nLen);
  putc('"', pOut);
}

}  // namespace plexa

#endif  // PLEXA_JSON_TEXT_H
