// The model-name rules: how a build chooses BoardTypeName from the
// customer's file, the board's built-in name rule and the device's
// configuration. Internal to libddt; ddtinfo is built with the same code to
// say where a name came from, and its --list shows the rules.
#ifndef DDT_MODEL_NAME_H
#define DDT_MODEL_NAME_H

#include <stddef.h>

#include "ddt.h"

namespace ddt {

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
struct BuiltInName {
  bool bBySensor;   // query QXSys_GetSensorType_EX
  int nSensorType;  // with bBySensor: the type that selects tRule
  NameRule tRule;   // the name, or the name for nSensorType
  NameRule tOther;  // with bBySensor: the name for every other type
};

// The rules as the board list writes them; each checks that every name it
// can give fits BoardTypeName with its NUL. N counts the literal's NUL, so
// a name of N - 1 characters with a two-character suffix needs N + 1 <=
// kMaxName.
constexpr size_t kMaxName = sizeof(tagDeviceDescription::BoardTypeName) - 1;

template <size_t N>
constexpr BuiltInName ThreeWay(const char (&szBase)[N]) {
  static_assert(N + 1 <= kMaxName, "model name too long for BoardTypeName");
  return {false, 0, {kThreeWay, szBase, nullptr}, {kThreeWay, szBase, nullptr}};
}

// Three-way whose bare form is not the base: e.g. "X-T" gives "X-T-T",
// "X-T-S", and bare "X".
template <size_t N, size_t M>
constexpr BuiltInName ThreeWay(const char (&szBase)[N], const char (&szBare)[M]) {
  static_assert(N + 1 <= kMaxName && M - 1 <= kMaxName, "model name too long for BoardTypeName");
  return {false, 0, {kThreeWay, szBase, szBare}, {kThreeWay, szBase, szBare}};
}

template <size_t N>
constexpr BuiltInName TwoWay(const char (&szBase)[N]) {
  static_assert(N + 1 <= kMaxName, "model name too long for BoardTypeName");
  return {false, 0, {kTwoWay, szBase, nullptr}, {kTwoWay, szBase, nullptr}};
}

template <size_t N>
constexpr BuiltInName Fixed(const char (&szName)[N]) {
  static_assert(N - 1 <= kMaxName, "model name too long for BoardTypeName");
  return {false, 0, {kFixed, szName, nullptr}, {kFixed, szName, nullptr}};
}

// tType's name for sensor type nType, tOther's for every other type.
constexpr BuiltInName BySensor(int nType, const BuiltInName& tType, const BuiltInName& tOther) {
  return {true, nType, tType.tRule, tOther.tRule};
}

// The name tRule gives with the mobile libraries installed as bPlink and bQx
// say, into szName.
void NameByRule(const NameRule& tRule, bool bPlink, bool bQx, char (&szName)[kMaxName + 1]);

// The files a name can come from.
extern const char kCustomInfoFile[];  // "/custom/info/custominfo.ini"
extern const char kConfigFile[];      // "/usr/local/etc/config.ini"

// ChkCusInfo's work: the customer's name (item "DeviceModel" of section
// "Device" in kCustomInfoFile, line feed included) into pszName, 26 bytes;
// 0, or -1 with pszName untouched. bReportMissing: as GetIniSectionItem's.
int ReadCustomerName(char* pszName, bool bReportMissing);

// Where the name of a build came from.
enum NameSource {
  kNameBuiltIn,   // the board's built-in rule
  kNameCustomer,  // kCustomInfoFile
  kNameConfig,    // kConfigFile's override
};

// Writes the model name of a build into pDD->BoardTypeName and answers
// where it came from: the customer's name (ChkCusInfo), else the built-in
// one by tBuiltIn; then, when bCfgOverride, "DeviceModel" of section "CGI"
// in the device configuration while its "bSupportCGI" is non-zero. The
// sensor is asked (at most once) only for a built-in name that depends on
// it. bReportMissing false: no "Not Found" lines (a second look at a build).
NameSource ResolveModelName(tagDeviceDescription* pDD, const BuiltInName& tBuiltIn,
                            bool bCfgOverride, bool bReportMissing = true);

}  // namespace ddt

#endif  // DDT_MODEL_NAME_H
