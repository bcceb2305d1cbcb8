// A device process in miniature, built the way the device's own programs
// are: against the installed headers and libraries only. It counts its
// starts in a configuration file, asks for its board's description and has
// itself watched for a moment.
//
//   host_example CONFIG_FILE
//
// Exit status 0 when every library answered as documented.
#include <CConfig.h>
#include <ddt.h>
#include <kel.h>
#include <watch.h>
#include <stdio.h>
#include <string.h>

// libddt asks its host which sensor the board carries.
extern "C" int QXSys_GetSensorType_EX(int* pnSensorType) {
  *pnSensorType = 2;
  return 0;
}

static int Fail(const char* pszWhat, int nCode) {
  fprintf(stderr, "host_example: %s failed (%d)\n", pszWhat, nCode);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: host_example CONFIG_FILE\n");
    return 2;
  }
  printf("libCFS %s, libddt %s (%s), libwatch %s (%s)\n", Ovinta_Hi3516EV100_version_CFS,
         szVersion_DDT_20080603, Ovinta__version_ddt, szVersion_WATCH,
         Ovinta_Ambarella_version_watch);

  CConfig* pConfig = CConfig::NewInstance();
  int nResult = pConfig->LoadFile(argv[1]);  // 9006: a new file, holding the skeleton
  if (nResult != 0 && nResult != 9006) return Fail("LoadFile", nResult);
  int nStarts = pConfig->GetValue("host", "starts", 0) + 1;
  if ((nResult = pConfig->SetValue("host", "starts", nStarts)) != 0) return Fail("SetValue", nResult);
  if ((nResult = pConfig->SaveFile()) != 0) return Fail("SaveFile", nResult);
  CConfig::ReleaseInstance(pConfig);
  printf("%s: start number %d\n", argv[1], nStarts);

  tagDeviceDescription stDesc;
  memset(&stDesc, 0, sizeof stDesc);
  nResult = ORVIKS_DDT_GetDeviceDescriptionByID(&stDesc, 0x201f);
  if (nResult != 0) return Fail("ORVIKS_DDT_GetDeviceDescriptionByID", nResult);
  printf("board 0x%x: %s, main resolutions 0x%x, %u alarm inputs\n",
         static_cast<unsigned int>(stDesc.BoardID), stDesc.BoardTypeName,
         static_cast<unsigned int>(stDesc.bytMainVideoSreamResolutionCap[0]),
         static_cast<unsigned int>(stDesc.bytAlarmInChannels));

  int nTaskID = -1;
  if ((nResult = WATCH_AddTask(30, &nTaskID, "host_example")) != 0) return Fail("WATCH_AddTask", nResult);
  if ((nResult = WATCH_NotifyTaskLive(nTaskID)) != 0) return Fail("WATCH_NotifyTaskLive", nResult);
  if ((nResult = WATCH_RemoveTask(nTaskID)) != 0) return Fail("WATCH_RemoveTask", nResult);

  plexa_kel_log(1, "[host]", "all libraries answered\n");
  return 0;
}
