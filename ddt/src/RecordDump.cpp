// DumpDeviceInfo: the diagnostic dump of a record.
#include <stdio.h>

#include "ddt.h"

namespace {

const char kRule[] = "++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++";
// sizeof counts the terminating NUL, hence the - 1. The check covers kRule alone: the two title
// lines in DumpDeviceInfo are spelled out by hand and have to be edited with it if the width
// changes.
static_assert(sizeof kRule - 1 == 76, "banner lines are 76 characters");

// N is deduced from the array itself, so the loop always covers the whole field, and a bare
// pointer does not compile. Elements are promoted to int for %d: a stored 128 prints as 128, not
// as a negative number.
template <size_t N>
void PrintBytes(const char* pszLabel, const unsigned char (&aBytes)[N]) {
  printf("%s:\n", pszLabel);
  for (size_t i = 0; i < N; ++i) printf("%d ", aBytes[i]);
  printf("\n");
}

// %lu with a cast: the words are 32 bits on every build, unsigned long is not.
void PrintWords(const char* pszLabel, const uint32_t (&aWords)[32]) {
  printf("%s:\n", pszLabel);
  // Values come out in decimal, so the table's default 0x4400 shows as 17408 and 0x2000a as
  // 131082.
  for (uint32_t dwWord : aWords) printf("%lu ", static_cast<unsigned long>(dwWord));
  printf("\n");
}

}  // namespace

// Only reads the record and writes to standard output. pDD must point to a record that a builder
// has already filled, since every field is printed whatever it holds.
void DumpDeviceInfo(tagDeviceDescription* pDD) {
  printf("\n");
  printf("%s\n", kRule);
  printf("++++++                         Device Info Dump                       ++++++\n");
  printf("%s\n", kRule);
  printf("BoardID = 0x%x\n", static_cast<unsigned>(pDD->BoardID));
  // %s relies on the NUL that the name rules copy with the name. A name taken from an INI file can
  // still carry its line feed, which then shows as an empty line here.
  printf("BoardTypeName = %s\n", pDD->BoardTypeName);
  PrintBytes("bytVideoStreamFormatCap", pDD->bytVideoStreamFormatCap);
  PrintBytes("bytAudioStreamFormatCap", pDD->bytAudioStreamFormatCap);
  PrintBytes("bytVideoSteamType", pDD->bytVideoSteamType);
  PrintWords("bytMainVideoSreamResolutionCap", pDD->bytMainVideoSreamResolutionCap);
  PrintWords("bytSubVideoSreamResolutionCap", pDD->bytSubVideoSreamResolutionCap);
  printf("bytCoreFileType = %d\n", pDD->bytCoreFileType);
  printf("bytDecChannels = %d\n", pDD->bytDecChannels);
  printf("bytAudioInChannels = %d\n", pDD->bytAudioInChannels);
  printf("bytVideoInChannels = %d\n", pDD->bytVideoInChannels);
  printf("bytAudioOutChannels = %d\n", pDD->bytAudioOutChannels);
  printf("bytVoiceInChannels = %d\n", pDD->bytVoiceInChannels);
  printf("bytSpotOutChannles = %d\n", pDD->bytSpotOutChannles);
  printf("bytLoopBackOutChannels = %d\n", pDD->bytLoopBackOutChannels);
  printf("bytAlarmInChannels = %d\n", pDD->bytAlarmInChannels);
  printf("bytAlarmOutChannels =%d\n", pDD->bytAlarmOutChannels);
  PrintBytes("bytRS422Channels", pDD->bytRS422Channels);
  PrintBytes("bytRS232Channels", pDD->bytRS232Channels);
  PrintBytes("bytRS485Channels", pDD->bytRS485Channels);
  printf("bytVGAChannels = %d\n", pDD->bytVGAChannels);
  printf("bytUSBChannels = %d\n", pDD->bytUSBChannels);
  printf("bytCVBSPorts = %d\n", pDD->bytCVBSPorts);
  printf("bytSVideoPorts = %d\n", pDD->bytSVideoPorts);
  printf("bytIDEType = %d\n", pDD->bytIDEType);
  printf("bytMaxDiskNums = %d\n", pDD->bytMaxDiskNums);
  printf("bytAimDetectSupport = %d\n", pDD->bytAimDetectSupport);
  printf("bytMotionDetectSupport = %d\n", pDD->bytMotionDetectSupport);
  printf("bytMosaicSupport = %d\n", pDD->bytMosaicSupport);
  // Same cast as in PrintWords, so that the argument matches %lu where unsigned long is 64 bits.
  printf("dwReserved1 = %lu\n", static_cast<unsigned long>(pDD->dwReserved1));
  printf("dwReserved2 = %lu\n", static_cast<unsigned long>(pDD->dwReserved2));
  printf("dwReserved3 = %lu\n", static_cast<unsigned long>(pDD->dwReserved3));
  printf("dwReserved4 = %lu\n", static_cast<unsigned long>(pDD->dwReserved4));
  printf("%s\n", kRule);
  printf("++++++                        End                                     ++++++\n");
  printf("%s\n", kRule);
}
