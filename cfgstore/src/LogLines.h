// The numbers of the store's log lines, "[CConfig line N] message".
//
// They are observable and fixed: people look for them in device logs, and
// tests check them. Never renumber a line or give one number to two
// messages; a new message takes a number of its own. (They began as source
// line numbers, which is why they look like them.)
#ifndef CFS_LOG_LINES_H
#define CFS_LOG_LINES_H

namespace cfs {

enum LogLine {
  // The merges.
  kLogRestoreDefaultsNotLoaded = 388,
  kLogRestoreFlagsNotLoaded = 413,
  kLogUpdateFileNotLoaded = 511,
  kLogUpdateFlagsNotLoaded = 535,

  // LoadIniFileRO.
  kLogLoadRoNoPath = 1177,
  kLogLoadRoNoFile = 1189,
  kLogLoadRoHeaderKey = 1224,
  kLogLoadRoHeaderNoKey = 1228,
  kLogLoadRoHeader = 1230,
  kLogLoadRoSectionNoMemory = 1245,
  kLogLoadRoTailShape = 1269,
  kLogLoadRoTailSignature = 1287,
  kLogLoadRoSkeletonHeadKeyNoMemory = 1302,
  kLogLoadRoSkeletonHeadNoMemory = 1318,
  kLogLoadRoSkeletonTailKeyNoMemory = 1339,
  kLogLoadRoSkeletonTailNoMemory = 1356,

  // LoadIniFile, the same messages.
  kLogLoadNoPath = 1403,
  kLogLoadNoFile = 1418,
  kLogLoadHeaderKey = 1454,
  kLogLoadHeaderNoKey = 1458,
  kLogLoadHeader = 1460,
  kLogLoadSectionNoMemory = 1475,
  kLogLoadTailShape = 1499,
  kLogLoadTailSignature = 1517,
  kLogLoadSkeletonHeadKeyNoMemory = 1532,
  kLogLoadSkeletonHeadNoMemory = 1548,
  kLogLoadSkeletonTailKeyNoMemory = 1569,
  kLogLoadSkeletonTailNoMemory = 1586,

  // The writer.
  kLogSaveNoPath = 1772,
  kLogSaveCannotCreate = 1790,

  // The reader.
  kLogReadFault = 1930,
  kLogKeyNameNoMemory = 1977,
  kLogKeyValueNoMemory = 1985,
  kLogKeySlotNoMemory = 1995,
  kLogNoOpenBracket = 2044,
  kLogNoCloseBracket = 2057,
  kLogCharAfterBracket = 2068,
  kLogSectionNameLength = 2087,
  kLogKeyNameEmpty = 2138,
  kLogNoEquals = 2150,
  kLogKeyNameLength = 2167,
  kLogValueLength = 2182,
};

}  // namespace cfs

#endif  // CFS_LOG_LINES_H
