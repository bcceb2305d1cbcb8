// The board table: what the library knows about each board, as data.
// Internal to libddt (and compiled into ddtinfo for its --list); nothing here
// is exported.
#ifndef DDT_BOARD_TABLE_H
#define DDT_BOARD_TABLE_H

#include <stddef.h>
#include <stdint.h>

#include "ddt.h"

namespace ddt {

using BuilderFn = int (*)(tagDeviceDescription*, unsigned long);

// How a built-in model name depends on the two mobile libraries.
enum NameForm {
  kThreeWay,  // plink only: base + "-T"; qx (with or without plink): base + "-S"; none: bare
  kTwoWay,    // plink only: base + "-T"; otherwise bare
  kFixed,     // base, whatever is installed
};

struct NameRule {
  NameForm eForm;
  const char* pszBase;
  const char* pszBare;  // name with neither library; null: pszBase
};

// The built-in model name of a board: one rule, or one of two chosen by the
// host's sensor type.
struct ModelName {
  bool bBySensor;   // query QXSys_GetSensorType_EX
  int nSensorType;  // with bBySensor: the type that selects tRule
  NameRule tRule;   // the name, or the name for nSensorType
  NameRule tOther;  // with bBySensor: the name for every other type
};

// Board id of the rows that the lookup never reaches (0 is no valid id).
constexpr uint32_t kNoBoardID = 0;

// One board. The capability fields not listed here are the same on every
// board (BuildDD.cpp fills them).
struct BoardRow {
  uint32_t dwBoardID;      // lookup key; kNoBoardID: direct builder call only
  BuilderFn pfnBuild;      // the exported builder of the board
  const char* pszBuilder;  // its name
  uint32_t dwMainRes;      // bytMainVideoSreamResolutionCap[0]
  uint32_t dwSubRes;       // bytSubVideoSreamResolutionCap[0]
  uint8_t bytAudioFormat;  // bytAudioStreamFormatCap[0]
  uint8_t bytAlarmIn;      // bytAlarmInChannels
  uint8_t bytAlarmOut;     // bytAlarmOutChannels
  uint8_t bytRS422;        // bytRS422Channels[0]
  uint8_t bytCVBS;         // bytCVBSPorts
  uint8_t bytMaxDisks;     // bytMaxDiskNums
  uint8_t bytMosaic;       // bytMosaicSupport
  bool bCfgOverride;       // "/usr/local/etc/config.ini" may replace the name
  ModelName tModelName;    // built-in model name
};

// In lookup order: the lookup takes the first row with the id.
extern const BoardRow g_aBoards[];
extern const size_t g_nBoards;

}  // namespace ddt

#endif  // DDT_BOARD_TABLE_H
