// DumpDeviceInfo: the fixed text layout, exercised on a hand-filled record.
#include <string.h>

#include "ddt_test_util.h"

namespace {

using ddt_test::CaptureStdout;

// "v 0 0 ... " with n numbers, the line feed added.
std::string Values(const std::string& first, int n) {
  // The last number keeps its blank before the line feed: Values("3", 3) gives "3 0 0 \n".
  std::string line = first + " ";
  for (int i = 1; i < n; ++i) line += "0 ";
  return line + "\n";
}

// Parentheses are needed: with braces, 76 and '+' would be taken as a list of two characters,
// giving "L+".
const std::string kRule(76, '+');

TEST(Dump, PrintsEveryFieldInOrder) {
  tagDeviceDescription tDD;
  // Whatever is not set below prints as 0, so each array row is its first value followed by zeros,
  // as Values builds it.
  memset(&tDD, 0, sizeof tDD);
  tDD.BoardID = 0x201a;
  // The dump adds a line feed of its own, which is why the expected text has an empty line after
  // the name.
  strcpy(tDD.BoardTypeName, "VUK-X\n");  // a customised name keeps its line feed
  tDD.bytVideoStreamFormatCap[0] = 130;  // unsigned, never negative
  tDD.bytAudioStreamFormatCap[0] = 255;
  tDD.bytVideoSteamType[0] = 3;
  tDD.bytMainVideoSreamResolutionCap[0] = 0xffffffffu;  // full 32 bits on every build
  tDD.bytSubVideoSreamResolutionCap[0] = 131082;
  tDD.bytCoreFileType = 1;
  // Neighbouring fields get different values, so printing one under the label of the next would
  // change the text.
  tDD.bytDecChannels = 2;
  tDD.bytAudioInChannels = 3;
  tDD.bytVideoInChannels = 4;
  tDD.bytAudioOutChannels = 5;
  tDD.bytVoiceInChannels = 6;
  tDD.bytSpotOutChannles = 7;
  tDD.bytLoopBackOutChannels = 8;
  tDD.bytReserved0 = 99;  // never printed
  tDD.bytAlarmInChannels = 9;
  // Expected as "bytAlarmOutChannels =1", with no blank after the equals sign, unlike the other
  // labels.
  tDD.bytAlarmOutChannels = 1;
  tDD.bytRS422Channels[0] = 128;
  tDD.bytRS232Channels[0] = 130;
  tDD.bytRS485Channels[0] = 11;
  tDD.bytVGAChannels = 12;
  tDD.bytUSBChannels = 13;
  tDD.bytCVBSPorts = 14;
  tDD.bytSVideoPorts = 15;
  tDD.bytIDEType = 16;
  tDD.bytMaxDiskNums = 17;
  tDD.bytAimDetectSupport = 18;
  tDD.bytMotionDetectSupport = 19;
  tDD.bytMosaicSupport = 132;
  tDD.dwReserved1 = 21;
  tDD.dwReserved2 = 22;
  tDD.dwReserved3 = 23;
  tDD.dwReserved4 = 4294967295u;

  const std::string expected =
      "\n" + kRule + "\n" +
      "++++++                         Device Info Dump                       ++++++\n" + kRule +
      "\n"
      "BoardID = 0x201a\n"
      "BoardTypeName = VUK-X\n"
      "\n"
      "bytVideoStreamFormatCap:\n" +
      Values("130", 32) + "bytAudioStreamFormatCap:\n" + Values("255", 32) +
      "bytVideoSteamType:\n" + Values("3", 32) + "bytMainVideoSreamResolutionCap:\n" +
      Values("4294967295", 32) + "bytSubVideoSreamResolutionCap:\n" + Values("131082", 32) +
      "bytCoreFileType = 1\n"
      "bytDecChannels = 2\n"
      "bytAudioInChannels = 3\n"
      "bytVideoInChannels = 4\n"
      "bytAudioOutChannels = 5\n"
      "bytVoiceInChannels = 6\n"
      "bytSpotOutChannles = 7\n"
      "bytLoopBackOutChannels = 8\n"
      "bytAlarmInChannels = 9\n"
      "bytAlarmOutChannels =1\n"
      "bytRS422Channels:\n"
      "128 0 0 0 \n"
      "bytRS232Channels:\n"
      "130 0 0 0 \n"
      "bytRS485Channels:\n"
      "11 0 0 0 \n"
      "bytVGAChannels = 12\n"
      "bytUSBChannels = 13\n"
      "bytCVBSPorts = 14\n"
      "bytSVideoPorts = 15\n"
      "bytIDEType = 16\n"
      "bytMaxDiskNums = 17\n"
      "bytAimDetectSupport = 18\n"
      "bytMotionDetectSupport = 19\n"
      "bytMosaicSupport = 132\n"
      "dwReserved1 = 21\n"
      "dwReserved2 = 22\n"
      "dwReserved3 = 23\n"
      "dwReserved4 = 4294967295\n" +
      kRule + "\n" +
      "++++++                        End                                     ++++++\n" + kRule +
      "\n";
  // One comparison of the whole text, so labels, order, blanks and both banners are all fixed by
  // it.
  EXPECT_EQ(CaptureStdout([&] { DumpDeviceInfo(&tDD); }), expected);
}

// Sets only the last element of three arrays, one of them with four elements and two with 32. A
// loop that stopped one short would leave out the value searched for.
TEST(Dump, LastElementsOfEveryArrayArePrinted) {
  tagDeviceDescription tDD;
  memset(&tDD, 0, sizeof tDD);
  tDD.bytVideoSteamType[31] = 200;
  tDD.bytSubVideoSreamResolutionCap[31] = 65536;
  tDD.bytRS485Channels[3] = 250;
  std::string out = CaptureStdout([&] { DumpDeviceInfo(&tDD); });
  // This search and the next run on into the following label, which proves that the value ends its
  // row. The third spells out its whole row of four instead.
  EXPECT_NE(out.find(" 0 200 \nbytMainVideoSreamResolutionCap:"), std::string::npos) << out;
  EXPECT_NE(out.find(" 0 65536 \nbytCoreFileType"), std::string::npos) << out;
  EXPECT_NE(out.find("bytRS485Channels:\n0 0 0 250 \n"), std::string::npos) << out;
}

}  // namespace
