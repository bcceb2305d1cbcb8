// The text rules shared by the reader and the setters: the reader's
// limits, its character classes, and which names and values may be stored
// (those the reader takes back exactly as they were written).
#ifndef CFS_TEXT_RULES_H
#define CFS_TEXT_RULES_H

#include <stddef.h>

namespace cfs {

const int kLineBufferSize = 320;  // a line is read in pieces of 319 characters
const size_t kMaxNameLength = 48;
const size_t kMaxValueLength = 255;
const size_t kMaxPathLength = 4096;
// The most the store reads of a file: far above any configuration file (the
// largest seen on devices hold a few hundred KiB). A larger file, or anything
// but a regular file, is one the store cannot open.
const size_t kMaxFileSize = 8 * 1024 * 1024;

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsComment(char c) { return c == ';' || c == '#'; }
inline bool IsLineEnd(char c) { return c == '\n' || c == '\r' || c == '\0'; }

inline char* SkipBlanks(char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Character classes of the reader's scans and the setters' tests, so each
// byte costs one table lookup instead of a chain of comparisons.
enum : unsigned char {
  kClassLineEnd = 1,       // NUL, CR, LF: ends a key name or a value
  kClassComment = 2,       // ";" "#"
  kClassEquals = 4,        // "="
  kClassNotInSection = 8,  // LF "]" ";" "#": end a section name (a CR is part of it)
  kClassNotInKey = 16,     // CR LF "=" ";" "#": end a key name
  kClassNotInValue = 32,   // CR LF: end a value
  // NUL ends every text, so it carries all three.
  kClassNotInAny = kClassNotInSection | kClassNotInKey | kClassNotInValue,
};

struct CharClasses {
  unsigned char aClass[256];
  constexpr CharClasses() : aClass() {
    aClass[0] = kClassLineEnd | kClassNotInAny;
    aClass[static_cast<unsigned char>('\r')] = kClassLineEnd | kClassNotInKey | kClassNotInValue;
    aClass[static_cast<unsigned char>('\n')] = kClassLineEnd | kClassNotInAny;
    aClass[static_cast<unsigned char>(';')] = kClassComment | kClassNotInSection | kClassNotInKey;
    aClass[static_cast<unsigned char>('#')] = kClassComment | kClassNotInSection | kClassNotInKey;
    aClass[static_cast<unsigned char>('=')] = kClassEquals | kClassNotInKey;
    aClass[static_cast<unsigned char>(']')] = kClassNotInSection;
  }
};

inline constexpr CharClasses kCharClasses;

inline unsigned char ClassOf(char c) { return kCharClasses.aClass[static_cast<unsigned char>(c)]; }

// Whether a section name, a key name and a value may be stored: exactly
// those the reader takes back as they were written. The setters refuse
// anything else, so one bad value cannot make the whole file unloadable or
// forge sections, and refuse nothing the reader accepts (a CR inside a
// section name, for one). Reads the texts only (pure), so callers
// keep what they loaded from them across the call.
bool IsStorable(const char* pszSection, const char* pszKey, const char* pszValue)
    __attribute__((pure));

}  // namespace cfs

#endif  // CFS_TEXT_RULES_H
