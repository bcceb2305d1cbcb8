// The INI item reader of libddt: small files of the device, read whole.
#ifndef DDT_ITEM_READER_H
#define DDT_ITEM_READER_H

#include <stddef.h>

namespace ddt {

// The buffer every caller hands the reader for one value.
constexpr size_t kValueSize = 64;

// Copies the value of Item in section [Section] of FileName, from after the
// first '=' to the end of its line (line feed included, nothing trimmed),
// into Value. 0 when copied; -1 when an argument is null, the file cannot
// be read, the section or item is missing (with a "Not Found" line on
// standard output when the name occurs nowhere in the file, unless
// bReportMissing is false), the value is empty, or it does not fit
// nValueSize bytes with its NUL (Value is then untouched).
//
// Only a regular file of at most plexa::kMaxWholeFile bytes (1 MiB, far
// above any real one) is read: anything else, such as a FIFO or a link to a
// device, counts as a file that cannot be opened, so a lookup never waits
// and never reads without bound.
int GetIniSectionItem(const char* FileName, const char* Section, const char* Item, char* Value,
                      size_t nValueSize, bool bReportMissing = true);

// A file read once for several lookups: its text, as GetIniSectionItem
// would read it, held until the object ends.
class IniFileText {
 public:
  explicit IniFileText(const char* FileName);
  ~IniFileText();
  IniFileText(const IniFileText&) = delete;
  IniFileText& operator=(const IniFileText&) = delete;

  // GetIniSectionItem on this text; -1 when it could not be read.
  int GetItem(const char* Section, const char* Item, char* Value, size_t nValueSize,
              bool bReportMissing = true) const;

 private:
  char* m_pText;
  size_t m_nText;
};

}  // namespace ddt

#endif  // DDT_ITEM_READER_H
