// The board builders: every exported builder fills a record from its own
// row of the board table.
#include <string.h>

#include "BoardTable.h"
#include "ModelName.h"
#include "ddt.h"

namespace {

// Capability arrays: element 0 set, the rest cleared.
template <typename T, size_t N>
void SetFirst(T (&aField)[N], unsigned long nFirst) {
  memset(aField, 0, sizeof aField);
  aField[0] = static_cast<T>(nFirst);
}

// The one builder: fills every field of *pDD from the board's row.
int BuildFromRow(const ddt::BoardRow& tRow, tagDeviceDescription* pDD, unsigned long nBoardID) {
  pDD->BoardID = static_cast<uint32_t>(nBoardID);
  ddt::ResolveModelName(pDD, tRow.tBuiltInName, tRow.bCfgOverride);

  SetFirst(pDD->bytVideoStreamFormatCap, 2);
  SetFirst(pDD->bytAudioStreamFormatCap, tRow.bytAudioFormat);
  SetFirst(pDD->bytVideoSteamType, 3);
  SetFirst(pDD->bytMainVideoSreamResolutionCap, tRow.dwMainRes);
  SetFirst(pDD->bytSubVideoSreamResolutionCap, tRow.dwSubRes);
  pDD->bytCoreFileType = 1;
  pDD->bytDecChannels = 1;
  pDD->bytAudioInChannels = 1;
  pDD->bytVideoInChannels = 1;
  pDD->bytAudioOutChannels = 1;
  pDD->bytVoiceInChannels = 1;
  pDD->bytSpotOutChannles = 0;
  pDD->bytLoopBackOutChannels = 0;
  pDD->bytReserved0 = 0;
  pDD->bytAlarmInChannels = tRow.bytAlarmIn;
  pDD->bytAlarmOutChannels = tRow.bytAlarmOut;
  SetFirst(pDD->bytRS422Channels, tRow.bytRS422);
  SetFirst(pDD->bytRS232Channels, 130);
  SetFirst(pDD->bytRS485Channels, 0);
  pDD->bytVGAChannels = 0;
  pDD->bytUSBChannels = 0;
  pDD->bytCVBSPorts = tRow.bytCVBS;
  pDD->bytSVideoPorts = 0;
  pDD->bytIDEType = 4;
  pDD->bytMaxDiskNums = tRow.bytMaxDisks;
  pDD->bytAimDetectSupport = 0;
  pDD->bytMotionDetectSupport = 1;
  pDD->bytMosaicSupport = tRow.bytMosaic;
  pDD->dwReserved1 = 0;
  pDD->dwReserved2 = 0;
  pDD->dwReserved3 = 0;
  pDD->dwReserved4 = 0;
  return 0;
}

}  // namespace

// One exported builder per entry of the board list, on that entry's row.
#define DDT_BUILDER(chip_model)                                                                    \
  int BuildDeviceDescriptionByID_##chip_model(tagDeviceDescription* pDD, unsigned long nBoardID) { \
    return BuildFromRow(ddt::g_aBoards[ddt::kBoard_##chip_model], pDD, nBoardID);                  \
  }
#define DDT_BOARD(id, chip_model, ...) DDT_BUILDER(chip_model)
#define DDT_BOARD_WITHOUT_ID(chip_model, ...) DDT_BUILDER(chip_model)
#include "BoardList.def"
