// The entry points besides the builders: the lookup by board id, the
// customer's name, the entry points that are not provided, and the version
// data.
#include "BoardTable.h"
#include "ModelName.h"
#include "ddt.h"

const char szVersion_DDT_20080603[28] = "1.0.0.941 Build Jan 31 2018";
const char* Ovinta__version_ddt = "Build-1_0_0-333-svn111";

int ORVIKS_DDT_GetDeviceDescriptionByID(tagDeviceDescription* pDD, unsigned int nBoardID) {
  if (nBoardID == 0 || pDD == nullptr) return -2;
  const ddt::BoardRow* pRow = ddt::FindBoard(nBoardID);
  if (pRow == nullptr) return -3;
  return pRow->pfnBuild(pDD, nBoardID);
}

int ChkCusInfo(char* pszName) { return ddt::ReadCustomerName(pszName, true); }

int ORVIKS_DDT_GetDeviceDescriptionByName(tagDeviceDescription*, const char*) { return -4; }

void ORVIKS_DDT_EnumDeviceDescriptionTableStart(void) {}

int ORVIKS_DDT_EnumDeviceDescripiontTable(tagDeviceDescription*, unsigned int) { return -4; }

void ORVIKS_DDT_EnumDeviceDescriptionTableStop(void) {}
