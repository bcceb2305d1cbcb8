// The calls one operation made that may change files, as recorded (by the
// store's seam in the tests' own process, seam_recorder.h, or by the
// recording shim preloaded into a program, recording_shim.c), in one text
// format read back here.
//
// One call a line: fields separated by one space, the line ended by "\n":
//   NAME RESULT ERRNO ARG...
// Every byte of a field outside '!'..'~', and '%', is written as %XX (two
// hex digits), so no field holds a space or a line end; an empty field is
// empty. Numbers are decimal. The arguments per call:
//   open PATH FLAGS MODE (RESULT: the descriptor)   write FD BYTES-WRITTEN
//   pwrite FD BYTES OFFSET   fsync FD   fdatasync FD   close FD
//   rename FROM TO   link FROM TO   unlink PATH   rmdir PATH
//   mkdir PATH MODE   symlink TARGET PATH   fchmod FD MODE   chmod PATH MODE
//   fchown FD UID GID   chown PATH UID GID   lchown PATH UID GID
//   ftruncate FD LENGTH   truncate PATH LENGTH   dup FD   dup2 FD FD2
// Paths are absolute (a recorder makes a relative one so). A call of any
// other name, or one a recorder could not take apart ("?" for its
// arguments), is kept as it is: the replay refuses it.
#ifndef CRASH_TRACE_H
#define CRASH_TRACE_H

#include <string>
#include <vector>

namespace crash {

struct Call {
  std::string name;
  long long result = 0;
  int err = 0;
  std::vector<std::string> args;
};

// The line of one call, as both recorders write it.
std::string TraceLine(const Call& call);

// The calls of a trace file; false (with *why) when it cannot be read or a
// line is not of the form above.
bool ReadTrace(const std::string& path, std::vector<Call>* calls, std::string* why);

}  // namespace crash

#endif  // CRASH_TRACE_H
