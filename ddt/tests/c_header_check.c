/* The header compiled as C: the record, the entry points and the data. */
#include "ddt.h"

int DdtFromC(tagDeviceDescription* pDD, unsigned int nBoardID) {
  ORVIKS_DDT_EnumDeviceDescriptionTableStart();
  ORVIKS_DDT_EnumDeviceDescriptionTableStop();
  return ORVIKS_DDT_GetDeviceDescriptionByID(pDD, nBoardID);
}

const char* DdtVersionFromC(void) { return Ovinta__version_ddt; }
