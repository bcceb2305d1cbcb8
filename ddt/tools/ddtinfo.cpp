// ddtinfo: what libddt builds for a board, for people bringing boards up.
// Run "ddtinfo --help" for the usage.
#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include "BoardTable.h"
#include "ModelName.h"
#include "ddt.h"
#include "plexa/json_text.h"
#include "plexa/stdout_check.h"
#include "plexa/version.h"

namespace {

// What our QXSys_GetSensorType_EX reports; --sensor sets it.
int g_nSensorType = 0;

// The board count, file paths and exit statuses are written out by hand, so a change to the table
// or to what Run returns has to be repeated here.
const char kUsage[] =
    "Usage: ddtinfo [--sensor N] [--json] BOARDID...\n"
    "       ddtinfo [--sensor N] [--json] --list [BOARDID...]\n"
    "       ddtinfo [--sensor N] [--json] --model NAME... [BOARDID...]\n"
    "       ddtinfo --help | --version\n"
    "\n"
    "Prints what libddt fills in for each board id (ORVIKS_DDT_GetDeviceDescriptionByID),\n"
    "in the layout of DumpDeviceInfo, then where the model name came from:\n"
    "  name_source = built-in      the board's built-in rule (see --list)\n"
    "  name_source = customer (/custom/info/custominfo.ini)\n"
    "                              its \"DeviceModel\" of section \"Device\"\n"
    "  name_source = config (/usr/local/etc/config.ini)\n"
    "                              its \"DeviceModel\" of section \"CGI\", while\n"
    "                              \"bSupportCGI\" there is not 0\n"
    "BOARDID is a number in C notation: 0x201a (hex), 8218 (decimal) or 020032\n"
    "(octal). The dump and --list show board ids in hex and every other number\n"
    "in decimal, as DumpDeviceInfo prints them.\n"
    "\n"
    "Options:\n"
    "  --sensor N  the sensor type that QXSys_GetSensorType_EX reports (any int, C\n"
    "              notation). Default 0, which like every type but the one a board\n"
    "              names selects its other name: 0x201f is VUK-R111 by default and\n"
    "              VUK-R110 with --sensor 2.\n"
    "  --json      one JSON object a line for each board instead of the dump: every\n"
    "              field of the record under its own name (numbers in decimal, the\n"
    "              arrays whole), BoardTypeName as a string up to its NUL (a line\n"
    "              end shown as \\n, a byte that is not UTF-8 as \\udcXX), and\n"
    "              name_source. The library's \"Not Found\" lines go to standard\n"
    "              error.\n"
    "  --list      print the board table in lookup order: row, board id, main and sub\n"
    "              resolution words, builder and model name rule; then dump any\n"
    "              BOARDID given. 29 boards have an id; the last line is the\n"
    "              builder BuildDeviceDescriptionByID_Goke_R112, which has none: no\n"
    "              lookup reaches it, only a direct call builds its record. With\n"
    "              --json, one object a row: row, board_id (null for none),\n"
    "              main_res, sub_res, builder, name_rule (the text of the table),\n"
    "              names (every built-in name the rule gives), config_override.\n"
    "  --model NAME\n"
    "              as --list, only the rows of the boards whose built-in name NAME\n"
    "              is, by any sensor type and mobile library (letters in either\n"
    "              case); may be given more than once.\n"
    "  -h, --help  print this text.\n"
    "  --version   print the release.\n"
    "\n"
    "The model name also depends on the files the library reads here as on a board:\n"
    "/custom/info/custominfo.ini, /usr/local/etc/config.ini, and whether\n"
    "/usr/lib/libplinkmobile.so and /usr/lib/libqxmobile.so exist.\n"
    "\n"
    "Exit status:\n"
    "  0  every board shown\n"
    "  1  a board id is in no row, or no board has a NAME of --model\n"
    "  2  bad arguments\n"
    "  3  standard output could not be written\n";

// The most --model names one run takes.
constexpr int kMaxModels = 32;

// The name_source words of ddt::NameSource, and the file of each.
const char* const kSourceNames[] = {"built-in", "customer", "config"};
// Both arrays are indexed by the enum value and must keep its order. The null entry makes
// PrintSource leave out the parentheses.
const char* const kSourceFiles[] = {nullptr, ddt::kCustomInfoFile, ddt::kConfigFile};

// The record's fields in their order, for --json.
enum FieldKind { kName, kByte, kWord };
// Says where a field lies and how to print it. The element count is not stored; PrintJsonValue
// divides nSize by the width that eKind implies.
struct Field {
  const char* pszName;
  size_t nOffset;
  size_t nSize;
  FieldKind eKind;
};
// Name, offset and size all come from the one member name, so a JSON key cannot differ from the
// record's own spelling.
#define DDT_FIELD(name, kind) \
  { #name, offsetof(tagDeviceDescription, name), sizeof(tagDeviceDescription::name), kind }
// The order must be that of the record, which the check below enforces. The kind is not checked: a
// word field entered as kByte would still compile and print its bytes one by one.
constexpr Field kFields[] = {
    DDT_FIELD(BoardID, kWord),
    DDT_FIELD(BoardTypeName, kName),
    DDT_FIELD(bytVideoStreamFormatCap, kByte),
    DDT_FIELD(bytAudioStreamFormatCap, kByte),
    DDT_FIELD(bytVideoSteamType, kByte),
    DDT_FIELD(bytMainVideoSreamResolutionCap, kWord),
    DDT_FIELD(bytSubVideoSreamResolutionCap, kWord),
    DDT_FIELD(bytCoreFileType, kByte),
    DDT_FIELD(bytDecChannels, kByte),
    DDT_FIELD(bytAudioInChannels, kByte),
    DDT_FIELD(bytVideoInChannels, kByte),
    DDT_FIELD(bytAudioOutChannels, kByte),
    DDT_FIELD(bytVoiceInChannels, kByte),
    DDT_FIELD(bytSpotOutChannles, kByte),
    DDT_FIELD(bytLoopBackOutChannels, kByte),
    DDT_FIELD(bytReserved0, kByte),
    DDT_FIELD(bytAlarmInChannels, kByte),
    DDT_FIELD(bytAlarmOutChannels, kByte),
    DDT_FIELD(bytRS422Channels, kByte),
    DDT_FIELD(bytRS232Channels, kByte),
    DDT_FIELD(bytRS485Channels, kByte),
    DDT_FIELD(bytVGAChannels, kByte),
    DDT_FIELD(bytUSBChannels, kByte),
    DDT_FIELD(bytCVBSPorts, kByte),
    DDT_FIELD(bytSVideoPorts, kByte),
    DDT_FIELD(bytIDEType, kByte),
    DDT_FIELD(bytMaxDiskNums, kByte),
    DDT_FIELD(bytAimDetectSupport, kByte),
    DDT_FIELD(bytMotionDetectSupport, kByte),
    DDT_FIELD(bytMosaicSupport, kByte),
    DDT_FIELD(dwReserved1, kWord),
    DDT_FIELD(dwReserved2, kWord),
    DDT_FIELD(dwReserved3, kWord),
    DDT_FIELD(dwReserved4, kWord),
};
#undef DDT_FIELD

// Every byte of the record is in exactly one field of the table.
constexpr bool FieldsCoverTheRecord() {
  // The offset at which the next field has to start. BoardID takes it from 0 to 4 and the 32-byte
  // name to 36; a skipped or swapped field, or padding between two, breaks the chain.
  size_t nEnd = 0;
  for (const Field& tField : kFields) {
    if (tField.nOffset != nEnd) return false;
    nEnd += tField.nSize;
  }
  // Catches what the loop cannot see: fields missing at the end of the table, or padding behind
  // the last one.
  return nEnd == sizeof(tagDeviceDescription);
}
static_assert(FieldsCoverTheRecord(), "a field of tagDeviceDescription is missing from kFields");

void ReportUsageError(const char* pszWhat, const char* pszArg) {
  fprintf(stderr, "ddtinfo: %s '%s' (see ddtinfo --help)\n", pszWhat, pszArg);
}

// A whole unsigned number in C notation that fits 32 bits.
bool ParseBoardID(const char* pszText, unsigned int* pnBoardID) {
  // strtoul would skip leading blanks and take a sign, turning "-1" into a huge number. Asking for
  // a digit first shuts both out, and the empty string too.
  if (pszText[0] < '0' || pszText[0] > '9') return false;
  errno = 0;
  char* pszEnd = nullptr;
  // Base 0 reads the C prefixes: 0x201a, 8218 and 020032 all give the same id. In "08" the leading
  // 0 means octal, so parsing stops at the 8 and the text is refused below.
  unsigned long nValue = strtoul(pszText, &pszEnd, 0);
  // Where unsigned long has 64 bits, 0x100000000 sets no errno, hence the explicit bound; where it
  // has 32, overflow shows up in errno instead.
  if (errno != 0 || *pszEnd != '\0' || nValue > 0xffffffffUL) return false;
  *pnBoardID = static_cast<unsigned int>(nValue);
  return true;
}

bool ParseInt(const char* pszText, int* pnValue) {
  errno = 0;
  char* pszEnd = nullptr;
  long nValue = strtol(pszText, &pszEnd, 0);
  // Unlike a board id, a sensor type may have a sign, so nothing is asked of the first character
  // and an empty text has to be caught by pszEnd. The lower bound is written as a subtraction
  // because 2147483648 does not fit a 32-bit long. On failure *pnValue keeps its value.
  if (pszEnd == pszText || *pszEnd != '\0' || errno != 0 || nValue < -2147483647L - 1 ||
      nValue > 2147483647L) {
    return false;
  }
  *pnValue = static_cast<int>(nValue);
  return true;
}

// The value of one field: the name as a string, one number, or an array.
void PrintJsonValue(const tagDeviceDescription& tDD, const Field& tField) {
  const unsigned char* pField = reinterpret_cast<const unsigned char*>(&tDD) + tField.nOffset;
  if (tField.eKind == kName) {
    // strnlen stops at the end of the field, so a name without a NUL would not be read past it.
    plexa::WriteJsonString(stdout, tDD.BoardTypeName, strnlen(tDD.BoardTypeName, tField.nSize));
    return;
  }
  // The element count follows from the size: a word field of 4 bytes is one bare number, one of 16
  // bytes an array of four in brackets.
  size_t nWidth = tField.eKind == kWord ? sizeof(uint32_t) : 1;
  size_t nCount = tField.nSize / nWidth;
  if (nCount > 1) putchar('[');
  for (size_t i = 0; i < nCount; ++i) {
    unsigned long nValue = pField[i];
    if (tField.eKind == kWord) {
      uint32_t dwWord = 0;
      // The word is copied out because pField is a plain byte pointer; reading through a cast
      // pointer would depend on alignment and aliasing rules.
      memcpy(&dwWord, pField + i * nWidth, nWidth);
      nValue = dwWord;
    }
    printf("%s%lu", i > 0 ? "," : "", nValue);
  }
  if (nCount > 1) putchar(']');
}

void PrintJson(const tagDeviceDescription& tDD, ddt::NameSource eSource) {
  putchar('{');
  for (const Field& tField : kFields) {
    // tField is a reference into kFields, so its address tells the first field, the one without a
    // comma before it.
    printf("%s\"%s\":", &tField == kFields ? "" : ",", tField.pszName);
    PrintJsonValue(tDD, tField);
    // Goes right behind the model name and brings its own comma, so the comma logic of the loop
    // does not need to know about it. The words are fixed and need no escaping.
    if (tField.eKind == kName) printf(",\"name_source\":\"%s\"", kSourceNames[eSource]);
  }
  puts("}");
}

void PrintSource(ddt::NameSource eSource) {
  printf("name_source = %s", kSourceNames[eSource]);
  if (kSourceFiles[eSource] != nullptr) printf(" (%s)", kSourceFiles[eSource]);
  putchar('\n');
}

// The lookup with the library's own lines ("Not Found ...") sent to
// standard error, so that standard output holds JSON only.
int LookupOutputToStderr(tagDeviceDescription* pDD, unsigned int nBoardID) {
  // Text still in the stdio buffer belongs to standard output; without this flush it would come
  // out on standard error after the switch.
  fflush(stdout);
  int nSaved = dup(STDOUT_FILENO);
  // If dup failed there would be no way back, so standard output is then left as it is and the
  // lookup still runs.
  if (nSaved >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
  int nResult = ORVIKS_DDT_GetDeviceDescriptionByID(pDD, nBoardID);
  // What the library printed may still be buffered. It has to leave while the descriptor points to
  // standard error, or it would land among the JSON after the restore.
  fflush(stdout);
  if (nSaved >= 0) {
    dup2(nSaved, STDOUT_FILENO);
    close(nSaved);
  }
  return nResult;
}

// One board as the library builds it, then where its name came from: the
// same rules run once more on a scratch record, quietly.
bool ShowBoard(unsigned int nBoardID, bool bJson) {
  tagDeviceDescription tDD;
  // A build copies the name up to its NUL and leaves the bytes behind it, so the record starts
  // from zero and not from whatever was on the stack.
  memset(&tDD, 0, sizeof tDD);
  int nResult = bJson ? LookupOutputToStderr(&tDD, nBoardID)
                      : ORVIKS_DDT_GetDeviceDescriptionByID(&tDD, nBoardID);
  const ddt::BoardRow* pRow = ddt::FindBoard(nBoardID);
  // The row is needed below for its name rule, so both answers must agree that the board exists.
  // Id 0 already fails in the lookup, with -2.
  if (nResult != 0 || pRow == nullptr) {
    // Records printed so far go out first, so that the message follows them when both streams
    // share a terminal.
    fflush(stdout);
    fprintf(stderr, "ddtinfo: no board has id 0x%x\n", nBoardID);
    return false;
  }
  tagDeviceDescription tScratch;
  memset(&tScratch, 0, sizeof tScratch);
  // The lookup returns no source, so it is worked out again from the row's own rule and override
  // flag. The host's query below answers from g_nSensorType each time, so both runs see the same
  // sensor; they differ only if a file changes in between.
  ddt::NameSource eSource =
      ddt::ResolveModelName(&tScratch, pRow->tBuiltInName, pRow->bCfgOverride, false);
  if (bJson) {
    PrintJson(tDD, eSource);
  } else {
    DumpDeviceInfo(&tDD);
    PrintSource(eSource);
  }
  return true;
}

// ---- The board table (--list, --model) --------------------------------------

// The text of a name rule, appended to pszText (nSize bytes).
void AppendRule(char* pszText, size_t nSize, const ddt::NameRule& tRule) {
  // Indexed by the rule's eForm, so the order must be that of its enum.
  static const char* const kForms[] = {"three-way", "two-way", "fixed"};
  // Needs a terminated text on entry. The remaining size then counts at least the NUL, and
  // snprintf cuts a text that is too long instead of running over. A base "VUK-R212-T" with bare
  // form "VUK-R212" reads "three-way VUK-R212-T (bare VUK-R212)".
  size_t nUsed = strlen(pszText);
  snprintf(pszText + nUsed, nSize - nUsed, "%s %s%s%s%s", kForms[tRule.eForm], tRule.pszBase,
           tRule.pszBare != nullptr ? " (bare " : "", tRule.pszBare != nullptr ? tRule.pszBare : "",
           tRule.pszBare != nullptr ? ")" : "");
}

// The model name column of a row: its rule(s) and what sets it apart.
void RuleText(const ddt::BoardRow& tRow, char* pszText, size_t nSize) {
  const ddt::BuiltInName& tModel = tRow.tBuiltInName;
  // AppendRule looks for the end of the text first, so there has to be an empty one before the
  // branch without a sensor.
  pszText[0] = '\0';
  if (tModel.bBySensor) {
    // Two three-way rules chosen by type 2 read "sensor 2: three-way VUK-R110; other: three-way
    // VUK-R111".
    snprintf(pszText, nSize, "sensor %d: ", tModel.nSensorType);
    AppendRule(pszText, nSize, tModel.tRule);
    size_t nUsed = strlen(pszText);
    snprintf(pszText + nUsed, nSize - nUsed, "; other: ");
    AppendRule(pszText, nSize, tModel.tOther);
  } else {
    AppendRule(pszText, nSize, tModel.tRule);
  }
  size_t nUsed = strlen(pszText);
  snprintf(pszText + nUsed, nSize - nUsed, "%s%s", tRow.bCfgOverride ? "" : "; no config override",
           tRow.dwBoardID != ddt::kNoBoardID ? "" : "; no board id: only a direct call builds it");
}

// Every built-in name of a row, each once: by sensor type, then with
// libplinkmobile.so alone, with libqxmobile.so, with neither.
struct RowNames {
  // Two rules by three library states give at most 6 names, so 8 slots are enough. A third rule
  // would need 9.
  char aszName[8][ddt::kMaxName + 1];
  int nCount;
};

void NamesOf(const ddt::BoardRow& tRow, RowNames* pNames) {
  // Both libraries together are left out because that state adds no name: qx decides it, as when
  // it is there alone.
  static const bool kLibraries[][2] = {{true, false}, {false, true}, {false, false}};
  const ddt::BuiltInName& tModel = tRow.tBuiltInName;
  // A row without a sensor choice has a null second rule, which the inner loop's condition skips.
  const ddt::NameRule* apRules[] = {&tModel.tRule, tModel.bBySensor ? &tModel.tOther : nullptr};
  pNames->nCount = 0;
  for (const ddt::NameRule* pRule : apRules) {
    for (size_t i = 0; pRule != nullptr && i < sizeof kLibraries / sizeof kLibraries[0]; ++i) {
      char* pszName = pNames->aszName[pNames->nCount];
      // The name is built in the first free slot and counted only if it is new; a repeat is
      // overwritten by the next one. A two-way rule gives its "-T" name, then the bare one twice,
      // and ends with two names.
      ddt::NameByRule(*pRule, kLibraries[i][0], kLibraries[i][1], pNames->aszName[pNames->nCount]);
      bool bNew = true;
      for (int n = 0; n < pNames->nCount; ++n)
        bNew = bNew && strcmp(pNames->aszName[n], pszName) != 0;
      if (bNew) ++pNames->nCount;
    }
  }
}

bool HasName(const RowNames& tNames, const char* pszName) {
  for (int n = 0; n < tNames.nCount; ++n) {
    if (strcasecmp(tNames.aszName[n], pszName) == 0) return true;
  }
  return false;
}

void PrintRowJson(const ddt::BoardRow& tRow, int nRow, const char* pszRule,
                  const RowNames& tNames) {
  bool bHasID = tRow.dwBoardID != ddt::kNoBoardID;
  // The format for a row without an id has no conversions; printf evaluates the surplus arguments
  // and ignores them.
  printf(bHasID ? "{\"row\":%d,\"board_id\":%lu" : "{\"row\":null,\"board_id\":null", nRow,
         static_cast<unsigned long>(tRow.dwBoardID));
  // The builder name goes out unescaped, so it must stay a plain identifier. The rule text and the
  // model names pass through WriteJsonString.
  printf(",\"main_res\":%lu,\"sub_res\":%lu,\"builder\":\"%s\",\"name_rule\":",
         static_cast<unsigned long>(tRow.dwMainRes), static_cast<unsigned long>(tRow.dwSubRes),
         tRow.pszBuilder);
  plexa::WriteJsonString(stdout, pszRule, strlen(pszRule));
  fputs(",\"names\":[", stdout);
  for (int n = 0; n < tNames.nCount; ++n) {
    if (n > 0) putchar(',');
    plexa::WriteJsonString(stdout, tNames.aszName[n], strlen(tNames.aszName[n]));
  }
  printf("],\"config_override\":%s}\n", tRow.bCfgOverride ? "true" : "false");
}

void PrintRowText(const ddt::BoardRow& tRow, int nRow, const char* pszRule) {
  // The dashes stay for a row without an id; the nRow passed in then belongs to the row before it.
  char szRow[16] = "-";
  char szID[16] = "-";
  if (tRow.dwBoardID != ddt::kNoBoardID) {
    snprintf(szRow, sizeof szRow, "%d", nRow);
    snprintf(szID, sizeof szID, "0x%lx", static_cast<unsigned long>(tRow.dwBoardID));
  }
  // Decimal, as the dump prints the words.
  printf("%-4s %-7s %-7lu %-8lu %-48s %s\n", szRow, szID,
         static_cast<unsigned long>(tRow.dwMainRes), static_cast<unsigned long>(tRow.dwSubRes),
         tRow.pszBuilder, pszRule);
}

// The rows of the table, or (ppszModels not empty) those whose built-in
// names hold one of them; false when a model name is no row's, each such
// name reported.
bool PrintTable(bool bJson, const char* const* ppszModels, int nModels) {
  if (!bJson) {
    // The column widths repeat those in PrintRowText and have to change together with them.
    printf("%-4s %-7s %-7s %-8s %-48s %s\n", "ROW", "ID", "MAIN", "SUB", "BUILDER", "MODEL NAME");
  }
  // One mark for each requested name. Run refuses more than kMaxModels, which keeps the index in
  // range.
  bool abFound[kMaxModels] = {};
  int nRow = -1;
  for (const ddt::BoardRow& tRow : ddt::g_aBoards) {
    // Rows count from 0, and only those with an id. Counting before the filter gives a row the
    // same number under --model as under --list.
    if (tRow.dwBoardID != ddt::kNoBoardID) ++nRow;
    RowNames tNames;
    NamesOf(tRow, &tNames);
    bool bShown = nModels == 0;
    // The loop goes on after a match because two requested names can belong to one row, and each
    // has to be marked as found.
    for (int m = 0; m < nModels; ++m) {
      if (!HasName(tNames, ppszModels[m])) continue;
      bShown = true;
      abFound[m] = true;
    }
    if (!bShown) continue;
    // Rule texts that do not fit are cut by snprintf, in the table as well as in "name_rule".
    char szRule[160];
    RuleText(tRow, szRule, sizeof szRule);
    if (bJson) {
      PrintRowJson(tRow, nRow, szRule, tNames);
    } else {
      PrintRowText(tRow, nRow, szRule);
    }
  }
  bool bAllFound = true;
  for (int m = 0; m < nModels; ++m) {
    if (abFound[m]) continue;
    fflush(stdout);
    fprintf(stderr, "ddtinfo: no board has the built-in name '%s'\n", ppszModels[m]);
    bAllFound = false;
  }
  return bAllFound;
}

// Everything but the final check of the output: the exit status.
int Run(int argc, char** argv) {
  // Check every argument before anything is printed.
  bool bList = false;
  bool bJson = false;
  int nBoards = 0;
  const char* apszModels[kMaxModels];
  int nModels = 0;
  // The first pass checks and counts but shows no board, so a bad argument at the end leaves no
  // half-finished listing. --help and --version end it at once, leaving later arguments unread.
  for (int i = 1; i < argc; ++i) {
    const char* pszArg = argv[i];
    unsigned int nBoardID = 0;
    if (strcmp(pszArg, "--help") == 0 || strcmp(pszArg, "-h") == 0) {
      fputs(kUsage, stdout);
      return 0;
    }
    if (strcmp(pszArg, "--version") == 0) {
      printf("ddtinfo %s\n", PLEXA_VERSION);
      return 0;
    }
    if (strcmp(pszArg, "--list") == 0) {
      bList = true;
    } else if (strcmp(pszArg, "--json") == 0) {
      bJson = true;
    } else if (strcmp(pszArg, "--sensor") == 0 || strcmp(pszArg, "--model") == 0) {
      // The first letter behind the dashes is enough here, as just these two options reach this
      // branch.
      bool bSensor = pszArg[2] == 's';
      if (i + 1 == argc) {
        ReportUsageError(bSensor ? "missing sensor type after" : "missing name after", pszArg);
        return 2;
      }
      // Taken whatever it looks like, so "--sensor -1" works and is not mistaken for an option.
      const char* pszValue = argv[++i];
      // Stored during the first pass, so the type also holds for boards named before the option;
      // when it is given twice, the last one counts.
      if (bSensor && !ParseInt(pszValue, &g_nSensorType)) {
        ReportUsageError("sensor type is not an int:", pszValue);
        return 2;
      }
      if (!bSensor) {
        if (nModels == kMaxModels) {
          ReportUsageError("too many model names, from", pszValue);
          return 2;
        }
        // Keeps the argv pointer without a copy; argv lasts as long as the program.
        apszModels[nModels++] = pszValue;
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
  if (!bList && nModels == 0 && nBoards == 0) {
    fprintf(stderr, "ddtinfo: no board id given (see ddtinfo --help)\n");
    return 2;
  }

  // One miss sets the status to 1 for good, yet the remaining boards are still shown.
  int nStatus = 0;
  if ((bList || nModels > 0) && !PrintTable(bJson, apszModels, nModels)) nStatus = 1;
  for (int i = 1; i < argc; ++i) {
    unsigned int nBoardID = 0;
    // This pass must skip the same values as the first: in "--sensor 0x201a 0x2036" the first
    // number would otherwise be dumped as a board.
    if (strcmp(argv[i], "--sensor") == 0 || strcmp(argv[i], "--model") == 0) {
      ++i;  // its value
    } else if (argv[i][0] != '-' && ParseBoardID(argv[i], &nBoardID)) {
      if (!ShowBoard(nBoardID, bJson)) nStatus = 1;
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

// Run returns on every path, help and usage errors included, instead of calling exit, so its
// status always passes through the output check.
int main(int argc, char** argv) { return plexa::CheckStdout("ddtinfo", Run(argc, argv)); }
