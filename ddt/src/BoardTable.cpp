// The boards. Adding a board: one row here, plus its exported builder in
// ddt.h and BuildDD.cpp.
#include "BoardTable.h"

namespace ddt {
namespace {

// Longest model name BoardTypeName holds (it keeps a NUL behind it).
constexpr size_t kMaxName = sizeof(tagDeviceDescription::BoardTypeName) - 1;

// Name rule helpers. N counts the literal's NUL, so a name of N - 1
// characters with a two-character suffix must satisfy N + 1 <= kMaxName.
template <size_t N>
constexpr ModelName ThreeWay(const char (&szBase)[N]) {
  static_assert(N + 1 <= kMaxName, "model name too long for BoardTypeName");
  return {false, 0, {kThreeWay, szBase, nullptr}, {kThreeWay, szBase, nullptr}};
}

// Three-way whose bare form is not the base: e.g. "X-T" gives "X-T-T",
// "X-T-S", and bare "X".
template <size_t N, size_t M>
constexpr ModelName ThreeWay(const char (&szBase)[N], const char (&szBare)[M]) {
  static_assert(N + 1 <= kMaxName && M - 1 <= kMaxName, "model name too long for BoardTypeName");
  return {false, 0, {kThreeWay, szBase, szBare}, {kThreeWay, szBase, szBare}};
}

template <size_t N>
constexpr ModelName TwoWay(const char (&szBase)[N]) {
  static_assert(N + 1 <= kMaxName, "model name too long for BoardTypeName");
  return {false, 0, {kTwoWay, szBase, nullptr}, {kTwoWay, szBase, nullptr}};
}

template <size_t N>
constexpr ModelName Fixed(const char (&szName)[N]) {
  static_assert(N - 1 <= kMaxName, "model name too long for BoardTypeName");
  return {false, 0, {kFixed, szName, nullptr}, {kFixed, szName, nullptr}};
}

// tType's name for sensor type nType, tOther's for every other type.
constexpr ModelName BySensor(int nType, const ModelName& tType, const ModelName& tOther) {
  return {true, nType, tType.tRule, tOther.tRule};
}

constexpr bool kCfg = true;     // the config.ini override applies
constexpr bool kNoCfg = false;  // the board keeps its own name

#define BUILDER(chip_model) \
  &BuildDeviceDescriptionByID_##chip_model, "BuildDeviceDescriptionByID_" #chip_model

}  // namespace

// clang-format off
const BoardRow g_aBoards[] = {
  // Columns: board id, builder, main and sub resolution words, audio format,
  // alarm in, alarm out, RS-422 entry, CVBS ports, max disks, mosaic,
  // config override; then the built-in model name.
  {0x201a, BUILDER(Goke_R210),             0x4400, 0x2000a, 12, 0, 0, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-R210")},
  {0x201f, BUILDER(Goke_R110),             0x400,  0x2000a, 12, 0, 0, 128, 1, 0, 132, kCfg,
   BySensor(2, ThreeWay("VUK-R110"), ThreeWay("VUK-R111"))},
  // Only sensor type 6 has a documented name; the others get the same one so
  // that every build writes a name.
  {0x202f, BUILDER(Goke_R310),             0x400,  0x20002, 12, 0, 0, 128, 1, 0, 132, kCfg,
   BySensor(6, ThreeWay("VUK-R310"), ThreeWay("VUK-R310"))},
  {0x2020, BUILDER(Goke_R131),             0xc00,  0x2000a, 12, 0, 0, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-R131")},
  {0x2021, BUILDER(Goke_R132),             0xc00,  0x2000a, 12, 0, 0, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-R132")},
  {0x2022, BUILDER(Goke_S130),             0xc00,  0x2000a, 12, 0, 0, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-S130")},
  {0x202a, BUILDER(Goke_R213),             0x4400, 0x2000a, 12, 0, 0, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-R213")},
  {0x202b, BUILDER(Goke_R110_WIFI),        0x400,  0x20002, 12, 0, 0, 128, 1, 0, 132, kCfg,
   BySensor(2, ThreeWay("VUK-R110-W"), ThreeWay("VUK-R111"))},
  {0x202c, BUILDER(Goke_R311),             0x400,  0x2000a, 12, 2, 1, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-R311")},
  {0x202d, BUILDER(Goke_R331),             0xc00,  0x2000a, 12, 2, 1, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-R331")},
  {0x2030, BUILDER(Goke_R330),             0xc00,  0x20002, 12, 0, 0, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-R330")},
  {0x2032, BUILDER(Goke_R210_T3),          0x4400, 0x2000a, 12, 0, 0, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-R210-T3")},
  {0x2033, BUILDER(Goke_R212),             0x4400, 0x2000a, 12, 0, 0, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-R212")},
  {0x2034, BUILDER(Goke_R133),             0xc00,  0x2000a, 12, 0, 0, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-R133")},
  {0x2035, BUILDER(Goke_R410_AF),          0x400,  0x20002, 12, 0, 0, 129, 1, 0, 132, kCfg,
   BySensor(2, Fixed("VUK-R410-AF"), Fixed("VUK-R411-AF"))},
  // 0x2037 stands before 0x2036, as it always has.
  {0x2037, BUILDER(Goke_R431_AF),          0xc00,  0x2000a, 12, 0, 0, 129, 1, 0, 132, kCfg,
   Fixed("VUK-R431-AF")},
  {0x2036, BUILDER(Goke_R430_AF),          0xc00,  0x2000a, 12, 0, 0, 129, 1, 0, 132, kCfg,
   Fixed("VUK-R430-AF")},
  {0x2038, BUILDER(Goke_R130),             0xc00,  0x2000a, 12, 0, 0, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-R130")},
  {0x2039, BUILDER(Goke_R211),             0x4400, 0x2000a, 12, 0, 0, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-R211")},
  {0x203a, BUILDER(Goke_R131_EAF),         0xc00,  0x2000a, 12, 0, 0, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-R131-EAF")},
  {0x203b, BUILDER(Goke_R211_EAF),         0x4400, 0x2000a, 12, 0, 0, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-R211-EAF")},
  {0x203c, BUILDER(Goke_R210_T3_EAF),      0x4400, 0x2000a, 12, 0, 0, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-R210-T3-EAF")},
  {0x2045, BUILDER(Goke_R212_T),           0x4400, 0x2000a, 12, 0, 0, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-R212-T", "VUK-R212")},
  {0x2047, BUILDER(Goke_R450_T3_AF),       0x4400, 0x2000a, 12, 0, 0, 129, 1, 0, 132, kCfg,
   Fixed("VUK-R450-T3-AF")},
  {0x2048, BUILDER(Goke_S210),             0x4c00, 0x2000a, 12, 0, 0, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-S210")},
  {0x2052, BUILDER(Hi3518EV2_S131),        0xc00,  0x2000a, 12, 0, 0, 128, 0, 0, 132, kCfg,
   TwoWay("VUK-S131")},
  {0x2053, BUILDER(Hi3518EV2_S211),        0x4c00, 0x2000a, 12, 0, 0, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-S211")},
  {0x205e, BUILDER(Hi3516E_F22_1080P),     0x4c00, 0x20048,  4, 0, 0, 128, 1, 1, 130, kNoCfg,
   Fixed("VUK-S511")},
  {0x205f, BUILDER(Hi3516E_IMX307_1080P),  0x4c00, 0x20048,  4, 0, 0, 128, 1, 1, 130, kNoCfg,
   Fixed("VUK-S510")},
  // Not in the lookup.
  {kNoBoardID, BUILDER(Goke_R112),         0x400,  0x2000a, 12, 0, 0, 128, 1, 0, 132, kCfg,
   ThreeWay("VUK-R112")},
};
// clang-format on

const size_t g_nBoards = sizeof g_aBoards / sizeof g_aBoards[0];

}  // namespace ddt
