// The model-name rules: the customer's name (ChkCusInfo), the built-in
// names by mobile library and sensor type, and the configuration override.
// Compiled into libddt and into ddtinfo.
#include "ModelName.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "ItemReader.h"

namespace ddt {

const char kCustomInfoFile[] = "/custom/info/custominfo.ini";
const char kConfigFile[] = "/usr/local/etc/config.ini";

}  // namespace ddt

namespace {

const char kPlinkMobileLib[] = "/usr/lib/libplinkmobile.so";
const char kQxMobileLib[] = "/usr/lib/libqxmobile.so";

// Longest customer model name, line feed included.
constexpr size_t kMaxCustomerName = 25;

bool Exists(const char* pszPath) { return access(pszPath, F_OK) == 0; }

// The built-in name by rule, as the installed libraries choose it; copied
// with its NUL, the bytes behind it stay.
void SetBuiltInName(char* pszName, const ddt::NameRule& tRule) {
  char szName[ddt::kMaxName + 1];
  bool bByLibraries = tRule.eForm != ddt::kFixed;
  ddt::NameByRule(tRule, bByLibraries && Exists(kPlinkMobileLib),
                  bByLibraries && Exists(kQxMobileLib), szName);
  memcpy(pszName, szName, strlen(szName) + 1);
}

// "DeviceModel" of section "CGI" replaces the name while "bSupportCGI" there
// converts to a non-zero number; the whole name field is cleared first.
// Both items come from one read of the file. True when it did.
bool ApplyConfigOverride(tagDeviceDescription* pDD, bool bReportMissing) {
  const ddt::IniFileText config(ddt::kConfigFile);
  char szValue[ddt::kValueSize] = {};
  if (config.GetItem("CGI", "bSupportCGI", szValue, sizeof szValue, bReportMissing) != 0) {
    return false;
  }
  if (strtol(szValue, nullptr, 10) == 0) return false;
  memset(szValue, 0, sizeof szValue);
  if (config.GetItem("CGI", "DeviceModel", szValue, sizeof pDD->BoardTypeName, bReportMissing) !=
      0) {
    return false;
  }
  memset(pDD->BoardTypeName, 0, sizeof pDD->BoardTypeName);
  memcpy(pDD->BoardTypeName, szValue, strlen(szValue) + 1);
  return true;
}

}  // namespace

namespace ddt {

void NameByRule(const NameRule& tRule, bool bPlink, bool bQx, char (&szName)[kMaxName + 1]) {
  const char* pszSuffix = nullptr;  // null: the bare name
  if (tRule.eForm != kFixed && bPlink && !bQx) {
    pszSuffix = "-T";
  } else if (tRule.eForm == kThreeWay && bQx) {
    pszSuffix = "-S";
  }
  // The rule helpers keep every form within the field.
  if (pszSuffix != nullptr) {
    snprintf(szName, sizeof szName, "%s%s", tRule.pszBase, pszSuffix);
  } else {
    snprintf(szName, sizeof szName, "%s", tRule.pszBare != nullptr ? tRule.pszBare : tRule.pszBase);
  }
}

int ReadCustomerName(char* pszName, bool bReportMissing) {
  char szValue[kValueSize] = {};
  if (GetIniSectionItem(kCustomInfoFile, "Device", "DeviceModel", szValue, sizeof szValue,
                        bReportMissing) != 0) {
    return -1;
  }
  size_t nLen = strlen(szValue);
  if (nLen == 0 || nLen > kMaxCustomerName) return -1;
  memcpy(pszName, szValue, nLen + 1);
  return 0;
}

NameSource ResolveModelName(tagDeviceDescription* pDD, const BuiltInName& tBuiltIn,
                            bool bCfgOverride, bool bReportMissing) {
  NameSource eSource = kNameCustomer;
  if (ReadCustomerName(pDD->BoardTypeName, bReportMissing) != 0) {
    const NameRule* pRule = &tBuiltIn.tRule;
    if (tBuiltIn.bBySensor) {
      int nSensorType = 0;  // what a host that stores nothing gets
      QXSys_GetSensorType_EX(&nSensorType);
      if (nSensorType != tBuiltIn.nSensorType) pRule = &tBuiltIn.tOther;
    }
    SetBuiltInName(pDD->BoardTypeName, *pRule);
    eSource = kNameBuiltIn;
  }
  if (bCfgOverride && ApplyConfigOverride(pDD, bReportMissing)) eSource = kNameConfig;
  return eSource;
}

}  // namespace ddt
