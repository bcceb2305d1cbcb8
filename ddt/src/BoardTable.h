// The board table: what the library knows about each board, as data, one
// row per entry of BoardList.def. Internal to libddt (and compiled into
// ddtinfo for its --list); nothing here is exported.
#ifndef DDT_BOARD_TABLE_H
#define DDT_BOARD_TABLE_H

#include <stddef.h>
#include <stdint.h>

#include "ModelName.h"
#include "ddt.h"

namespace ddt {

using BuilderFn = int (*)(tagDeviceDescription*, unsigned long);

// Board id of the rows that the lookup never reaches (0 is no valid id).
constexpr uint32_t kNoBoardID = 0;

// One board. The defaults are the values of board 0x201a, the base that the
// list's rows differ from; the capability fields not here are the same on
// every board (Builders.cpp fills them).
struct BoardRow {
  uint32_t dwBoardID = kNoBoardID;   // lookup key; kNoBoardID: direct builder call only
  BuilderFn pfnBuild = nullptr;      // the exported builder of the board
  const char* pszBuilder = nullptr;  // its name
  BuiltInName tBuiltInName = {};     // built-in model name
  bool bCfgOverride = true;          // "/usr/local/etc/config.ini" may replace the name
  uint32_t dwMainRes = 0x4400;       // bytMainVideoSreamResolutionCap[0]
  uint32_t dwSubRes = 0x2000a;       // bytSubVideoSreamResolutionCap[0]
  uint8_t bytAudioFormat = 12;       // bytAudioStreamFormatCap[0]
  uint8_t bytAlarmIn = 0;            // bytAlarmInChannels
  uint8_t bytAlarmOut = 0;           // bytAlarmOutChannels
  uint8_t bytRS422 = 128;            // bytRS422Channels[0]
  uint8_t bytCVBS = 1;               // bytCVBSPorts
  uint8_t bytMaxDisks = 0;           // bytMaxDiskNums
  uint8_t bytMosaic = 132;           // bytMosaicSupport
};

// The row of each board in g_aBoards: kBoard_<chip_model>.
enum BoardIndex {
#define DDT_BOARD(id, chip_model, ...) kBoard_##chip_model,
#define DDT_BOARD_WITHOUT_ID(chip_model, ...) kBoard_##chip_model,
#include "BoardList.def"
#undef DDT_BOARD
#undef DDT_BOARD_WITHOUT_ID
  kBoardCount
};

// In the list's order, which is the lookup's.
extern const BoardRow g_aBoards[kBoardCount];

// The lookup's row for nBoardID: the first with that id; null when none
// (also for kNoBoardID).
const BoardRow* FindBoard(uint32_t nBoardID);

}  // namespace ddt

#endif  // DDT_BOARD_TABLE_H
