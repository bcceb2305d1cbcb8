#include "corpus.h"

#include <stdio.h>

#include <cstdint>

namespace plexa_bench {
namespace {

// Names a camera's settings file is made of: varied first letters and
// lengths, and the type-marked key names the firmware uses, so name
// comparisons cost what they cost on a device.
const char* const kSectionWords[] = {
    "Network", "Video",  "Audio",  "Alarm", "Ptz",    "Record",  "Osd",      "Motion",
    "Image",   "Encode", "Ftp",    "Smtp",  "Ntp",    "Ddns",    "Upnp",     "Wifi",
    "Storage", "User",   "Rtsp",   "Onvif", "Cloud",  "Privacy", "Schedule", "Snapshot",
    "Led",     "Ircut",  "Serial", "Log",   "Mobile", "Sensor",  "Zoom",     "Focus"};

const char* const kKeyWords[] = {
    "bEnable",      "nBitrate",     "nFrameRate",   "szName",      "nWidth",      "nHeight",
    "nGop",         "nQuality",     "szAddress",    "nPort",       "szUser",      "szPassword",
    "bAuto",        "nInterval",    "nTimeout",     "szServer",    "nChannel",    "nMode",
    "nBrightness",  "nContrast",    "nSaturation",  "nSharpness",  "nHue",        "bMirror",
    "bFlip",        "nDayNight",    "nSensitivity", "szGateway",   "szNetmask",   "szDns1",
    "szDns2",       "bDhcp",        "nMtu",         "szMac",       "nStreamType", "nProfile",
    "nLevel",       "nDelay",       "nRetry",       "szPath",      "nSize",       "nMaxFiles",
    "bOverwrite",   "nPreRecord",   "nPostRecord",  "szTimeZone",  "nDst",        "szSchedule",
    "nAudioFormat", "nVolume",      "bMute",        "nSampleRate", "nZone",       "nThreshold",
    "szTitle",      "nPosX",        "nPosY",        "nColor",      "bShowTime",   "szFont",
    "nLanguage",    "nVideoSystem", "bLed",         "nIrMode"};

const size_t kSectionWordCount = sizeof kSectionWords / sizeof kSectionWords[0];
const size_t kKeyWordCount = sizeof kKeyWords / sizeof kKeyWords[0];

// xorshift32: the same file on every run and every machine.
struct Random {
  uint32_t state = 2463534242u;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

// A value like the ones in a device file: mostly small numbers, some
// addresses and names. No ';' or '#', which some of the other readers take
// as the start of a comment.
std::string MakeValue(Random& rnd) {
  char sz[64];
  switch (rnd.Next() % 8) {
    case 0:
      snprintf(sz, sizeof sz, "%u.%u.%u.%u", 10 + rnd.Next() % 200, rnd.Next() % 256,
               rnd.Next() % 256, 1 + rnd.Next() % 254);
      break;
    case 1:
      snprintf(sz, sizeof sz, "Camera-%04u Lobby East", rnd.Next() % 10000);
      break;
    case 2:
      snprintf(sz, sizeof sz, "rtsp://server%u.example.local:554/stream%u", rnd.Next() % 100,
               rnd.Next() % 4);
      break;
    case 3:
      snprintf(sz, sizeof sz, "%u", rnd.Next() % 2);
      break;
    default:
      snprintf(sz, sizeof sz, "%u", rnd.Next() % 100000);
      break;
  }
  return sz;
}

std::string SectionName(int index, int count) {
  if (index == 0) return "system";
  if (index == count - 1) return "end";
  return std::string(kSectionWords[static_cast<size_t>(index) % kSectionWordCount]) +
         std::to_string(index);
}

// Key names are unique within a section: the word list is longer than the
// widest section, and rotated per section so sections differ.
std::string KeyName(int section, int index) {
  size_t word = (static_cast<size_t>(section) * 7 + static_cast<size_t>(index)) % kKeyWordCount;
  std::string name = kKeyWords[word];
  if (static_cast<size_t>(index) >= kKeyWordCount) name += std::to_string(index);
  return name;
}

}  // namespace

std::string MakeIniText(int sections, int keys_per_section, std::vector<KeyRef>* keys) {
  Random rnd;
  std::string text;
  for (int s = 0; s < sections; ++s) {
    const std::string section = SectionName(s, sections);
    text += "\n[" + section + "]\n";
    for (int k = 0; k < keys_per_section; ++k) {
      // The signature key opens the first and the last section.
      const bool signature = k == 0 && (s == 0 || s == sections - 1);
      const std::string key = signature ? "dvr" : KeyName(s, k);
      const std::string value = signature ? "plexa9000" : MakeValue(rnd);
      text += key + "=" + value + "\n";
      if (keys != nullptr) keys->push_back(KeyRef{section, key, section + ":" + key});
    }
  }
  return text;
}

bool WriteText(const std::string& path, const std::string& text) {
  FILE* fp = fopen(path.c_str(), "w");
  if (fp == nullptr) return false;
  bool ok = fwrite(text.data(), 1, text.size(), fp) == text.size();
  return fclose(fp) == 0 && ok;
}

bool MakeCorpus(const std::string& name, const std::string& dir, int sections, int keys_per_section,
                Corpus* corpus) {
  corpus->name = name;
  corpus->path = dir + "/" + name + ".ini";
  corpus->sections = sections;
  corpus->keys_per_section = keys_per_section;
  corpus->keys.clear();
  corpus->text = MakeIniText(sections, keys_per_section, &corpus->keys);
  return WriteText(corpus->path, corpus->text);
}

}  // namespace plexa_bench
