// ddtinfo: what libddt builds for a board, for people bringing boards up.
// Run "ddtinfo --help" for the usage.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "BoardTable.h"
#include "ddt.h"
#include "plexa/stdout_check.h"

namespace {

// What our QXSys_GetSensorType_EX reports; --sensor sets it.
int g_nSensorType = 0;

const char kUsage[] =
    "Usage: ddtinfo [--sensor N] BOARDID...\n"
    "       ddtinfo --list\n"
    "       ddtinfo --help\n"
    "\n"
    "Prints what libddt fills in for each board id (ORVIKS_DDT_GetDeviceDescriptionByID),\n"
    "in the layout of DumpDeviceInfo. BOARDID is a number in C notation: 0x201a (hex),\n"
    "8218 (decimal) or 020032 (octal).\n"
    "\n"
    "Options:\n"
    "  --sensor N  the sensor type that QXSys_GetSensorType_EX reports (any int, C\n"
    "              notation). Default 0, which like every type but the one a board\n"
    "              names selects its other name: 0x201f is VUK-R111 by default and\n"
    "              VUK-R110 with --sensor 2.\n"
    "  --list      print the board table in lookup order: row, board id, main and sub\n"
    "              resolution words, builder and model name rule; then dump any\n"
    "              BOARDID given.\n"
    "  --help      print this text.\n"
    "\n"
    "The model name also depends on the files the library reads here as on a board:\n"
    "/custom/info/custominfo.ini, /usr/local/etc/config.ini, and whether\n"
    "/usr/lib/libplinkmobile.so and /usr/lib/libqxmobile.so exist.\n"
    "\n"
    "Exit status: 0 every board shown; 1 a board id is in no row; 2 bad arguments;\n"
    "3 standard output could not be written.\n";

void ReportUsageError(const char* pszWhat, const char* pszArg) {
  fprintf(stderr, "ddtinfo: %s '%s' (see ddtinfo --help)\n", pszWhat, pszArg);
}

// A whole unsigned number in C notation that fits 32 bits.
bool ParseBoardID(const char* pszText, unsigned int* pnBoardID) {
  if (pszText[0] < '0' || pszText[0] > '9') return false;
  errno = 0;
  char* pszEnd = nullptr;
  unsigned long nValue = strtoul(pszText, &pszEnd, 0);
  if (errno != 0 || *pszEnd != '\0' || nValue > 0xffffffffUL) return false;
  *pnBoardID = static_cast<unsigned int>(nValue);
  return true;
}

bool ParseInt(const char* pszText, int* pnValue) {
  errno = 0;
  char* pszEnd = nullptr;
  long nValue = strtol(pszText, &pszEnd, 0);
  if (pszEnd == pszText || *pszEnd != '\0' || errno != 0 || nValue < -2147483647L - 1 ||
      nValue > 2147483647L) {
    return false;
  }
  *pnValue = static_cast<int>(nValue);
  return true;
}

void PrintRule(const ddt::NameRule& tRule) {
  static const char* const kForms[] = {"three-way", "two-way", "fixed"};
  printf("%s %s", kForms[tRule.eForm], tRule.pszBase);
  if (tRule.pszBare != nullptr) printf(" (bare %s)", tRule.pszBare);
}

void PrintTable() {
  printf("%-4s %-7s %-7s %-8s %-48s %s\n", "ROW", "ID", "MAIN", "SUB", "BUILDER", "MODEL NAME");
  int nRow = 0;
  for (const ddt::BoardRow& tRow : ddt::g_aBoards) {
    char szRow[16] = "-";
    char szID[16] = "-";
    if (tRow.dwBoardID != ddt::kNoBoardID) {
      snprintf(szRow, sizeof szRow, "%d", nRow++);
      snprintf(szID, sizeof szID, "0x%lx", static_cast<unsigned long>(tRow.dwBoardID));
    }
    char szMain[16];
    char szSub[16];
    snprintf(szMain, sizeof szMain, "0x%lx", static_cast<unsigned long>(tRow.dwMainRes));
    snprintf(szSub, sizeof szSub, "0x%lx", static_cast<unsigned long>(tRow.dwSubRes));
    printf("%-4s %-7s %-7s %-8s %-48s ", szRow, szID, szMain, szSub, tRow.pszBuilder);
    const ddt::BuiltInName& tModel = tRow.tBuiltInName;
    if (tModel.bBySensor) {
      printf("sensor %d: ", tModel.nSensorType);
      PrintRule(tModel.tRule);
      printf("; other: ");
      PrintRule(tModel.tOther);
    } else {
      PrintRule(tModel.tRule);
    }
    printf("%s\n", tRow.bCfgOverride ? "" : "; no config override");
  }
}

// Everything but the final check of the output: the exit status.
int Run(int argc, char** argv) {
  // Check every argument before anything is printed.
  bool bList = false;
  int nBoards = 0;
  for (int i = 1; i < argc; ++i) {
    const char* pszArg = argv[i];
    unsigned int nBoardID = 0;
    if (strcmp(pszArg, "--help") == 0 || strcmp(pszArg, "-h") == 0) {
      fputs(kUsage, stdout);
      return 0;
    }
    if (strcmp(pszArg, "--list") == 0) {
      bList = true;
    } else if (strcmp(pszArg, "--sensor") == 0) {
      if (i + 1 == argc) {
        ReportUsageError("missing sensor type after", pszArg);
        return 2;
      }
      if (!ParseInt(argv[++i], &g_nSensorType)) {
        ReportUsageError("sensor type is not an int:", argv[i]);
        return 2;
      }
    } else if (pszArg[0] == '-') {
      ReportUsageError("unknown option", pszArg);
      return 2;
    } else if (ParseBoardID(pszArg, &nBoardID)) {
      ++nBoards;
    } else {
      ReportUsageError("board id is not a 32-bit number:", pszArg);
      return 2;
    }
  }
  if (!bList && nBoards == 0) {
    fprintf(stderr, "ddtinfo: no board id given (see ddtinfo --help)\n");
    return 2;
  }

  if (bList) PrintTable();
  int nStatus = 0;
  for (int i = 1; i < argc; ++i) {
    unsigned int nBoardID = 0;
    if (strcmp(argv[i], "--sensor") == 0) {
      ++i;  // its value
    } else if (argv[i][0] != '-' && ParseBoardID(argv[i], &nBoardID)) {
      tagDeviceDescription tDD;
      memset(&tDD, 0, sizeof tDD);
      if (ORVIKS_DDT_GetDeviceDescriptionByID(&tDD, nBoardID) == 0) {
        DumpDeviceInfo(&tDD);
      } else {
        fflush(stdout);
        fprintf(stderr, "ddtinfo: no board has id 0x%x\n", nBoardID);
        nStatus = 1;
      }
    }
  }
  return nStatus;
}

}  // namespace

// The host's sensor query, as the library expects it from its host.
int QXSys_GetSensorType_EX(int* pnSensorType) {
  *pnSensorType = g_nSensorType;
  return 0;
}

int main(int argc, char** argv) { return plexa::CheckStdout("ddtinfo", Run(argc, argv)); }
