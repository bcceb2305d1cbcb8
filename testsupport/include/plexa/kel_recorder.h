// A plexa_kel_log for test programs: records every call instead of printing.
//
// Link the target plexa_kel_recorder into a test program that loads libCFS:
// the library takes plexa_kel_log from the process, so it finds this one.
#ifndef PLEXA_KEL_RECORDER_H
#define PLEXA_KEL_RECORDER_H

#include <string>
#include <vector>

namespace plexa::kel {

struct LogCall {
  int level = 0;
  std::string module;
  std::string format;  // the format as passed
  std::string text;    // the whole formatted line
  // For the store's envelope "[%s line %d] %s": its three arguments.
  bool enveloped = false;
  std::string source;
  int line = 0;
  std::string message;
};

// All calls since the last Clear(), in order. Thread-safe.
std::vector<LogCall> Calls();
void Clear();

}  // namespace plexa::kel

#endif  // PLEXA_KEL_RECORDER_H
