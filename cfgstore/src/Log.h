// The store's one way of reporting: plexa_kel_log at level 2, module "CFS",
// in the envelope "[CConfig line N] message".
#ifndef CFS_LOG_H
#define CFS_LOG_H

#include "LogLines.h"

namespace cfs {

// nLine is the fixed number that identifies the message to people who read
// device logs (LogLines.h); it is part of the message, not __LINE__.
void Log(LogLine nLine, const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

}  // namespace cfs

#endif  // CFS_LOG_H
