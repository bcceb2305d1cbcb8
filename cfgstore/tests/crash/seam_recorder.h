// The recorder behind the store's seam (src/Sys.h): every entry of the
// seam is wrapped, generically over its name and its own parameter types
// (the seam's X-macro), and every call of an entry that may change a file
// or a name is written to a trace (trace.h) with its arguments and its
// result, the bytes of each write included. Entries that only look are
// passed through unrecorded.
//
// An entry of a new shape (parameter types no wrapper formats) is recorded
// by its name alone, and the replay refuses it: a new seam entry is
// either declared here as one that only looks, or taught to the recorder
// and the replay, before the crash tests pass again.
#ifndef CRASH_SEAM_RECORDER_H
#define CRASH_SEAM_RECORDER_H

namespace crash {

// Wraps every entry of the seam around the entry there now (so what is
// already in place, a failing stand-in, still runs), writing the calls to
// the descriptor fdTrace. Meant for a child process that runs one
// operation and ends: nothing takes the wrappers out again but
// cfs::ResetSysCalls().
void RecordSeam(int fdTrace);

// Whether the seam entry of that name only looks (never changes a file or
// a name, and is never recorded).
bool SeamEntryOnlyLooks(const char* name);

}  // namespace crash

#endif  // CRASH_SEAM_RECORDER_H
