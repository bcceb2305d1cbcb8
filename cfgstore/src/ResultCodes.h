// The store's result codes (0 is success) and their meanings in words, as
// cfgtool reports them. The numbers are part of the interface and never
// change; CConfig.h says which operation answers which.
#ifndef CFS_RESULT_CODES_H
#define CFS_RESULT_CODES_H

namespace cfs {

enum ResultCode {
  kResultOk = 0,
  kResultMissingArgument = 1,
  kResultBadParameter = 2,
  kResultReadError = 10,
  kResultNoMemory = 12,
  kResultNoFile = 17,
  kResultCannotCreate = 20,
  kResultWriteFailed = 22,       // the previous file is left intact
  kResultCardCannotCreate = 23,  // as 20, for a path that begins with "/usb/sd"
  kResultCardWriteFailed = 25,   // as 22, for a path that begins with "/usb/sd"
  kResultNothingLoaded = 9001,   // the document holds no sections
  kResultBadFormat = 9005,
  kResultNoSection = 9006,   // the document holds the default skeleton and is loaded
  kResultUnrecognised = -1,  // file type not recognised
  kResultNotLoaded = -1,     // no file loaded in the document
};

struct ResultMeaning {
  int nCode;
  const char* pszWords;
};

// Every code above but 0, in words; a new code takes a row here too.
const ResultMeaning kResultMeanings[] = {
    {kResultMissingArgument, "missing argument"},
    {kResultBadParameter, "bad name, value or path"},
    {kResultReadError, "read error"},
    {kResultNoMemory, "out of memory"},
    {kResultNoFile, "file missing or cannot be opened"},
    {kResultCannotCreate, "file cannot be opened for writing"},
    {kResultWriteFailed, "write failed"},
    {kResultCardCannotCreate, "file cannot be opened for writing"},
    {kResultCardWriteFailed, "write failed"},
    {kResultNothingLoaded, "nothing loaded"},
    {kResultBadFormat, "invalid file format"},
    {kResultNoSection, "file holds no section"},
    {kResultUnrecognised, "file type not recognised"},
};

// The code in words, or null for a code the store does not answer.
inline const char* ResultText(int nCode) {
  for (const ResultMeaning& meaning : kResultMeanings) {
    if (meaning.nCode == nCode) return meaning.pszWords;
  }
  return 0;
}

}  // namespace cfs

#endif  // CFS_RESULT_CODES_H
