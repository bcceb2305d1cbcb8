// ddtinfo as built, run in the sandbox.
#include <stdio.h>
#include <strings.h>

#include <sstream>

#include "ddt_test_util.h"
#include "plexa/json_lines.h"
#include "plexa/sandbox.h"
#include "plexa/version.h"

namespace {

using namespace ddt_test;
namespace sb = plexa::sandbox;
namespace json = plexa::json;

// The line after each dump for a name from the built-in rule.
const char kBuiltIn[] = "name_source = built-in\n";

// Each call is a new process. It sees the device files as they stand at that moment, but not this
// program's SetSensorType, so tests pass --sensor instead.
sb::RunResult Ddtinfo(const std::vector<std::string>& args) {
  return sb::RunProgram(DDTINFO_PATH, args);
}

// A line feed at the end adds no empty entry: "a\nb\n" gives two lines, which the line counts
// below rely on.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST_F(DeviceTest, DdtinfoDumpsBoards) {
  // An id may be decimal or hex, with either case of prefix and digits: 8218 is 0x201a. Several
  // ids are dumped in the order given, not sorted, each followed by its own source line.
  struct {
    std::vector<std::string> args;
    std::string out;
  } const cases[] = {
      {{"0x201a"}, Golden("Goke_R210") + kBuiltIn},
      {{"8218"}, Golden("Goke_R210") + kBuiltIn},
      {{"0X205F"}, Golden("Hi3516E_IMX307_1080P") + kBuiltIn},
      {{"0x2037", "0x2036"}, Golden("Goke_R431_AF") + kBuiltIn + Golden("Goke_R430_AF") + kBuiltIn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    sb::RunResult r = Ddtinfo(c.args);
    EXPECT_EQ(r.status, 0);
    // Whole outputs can be compared because the golden dumps assume no device files and sensor
    // type 0, which is what SetUp and the default of --sensor leave.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

// The tool reads the device files like the library does on a board, and
// answers the sensor query with --sensor (0 by default).
TEST_F(DeviceTest, DdtinfoNamesFollowSensorAndFiles) {
  // The option works before or after the id and takes decimal, hex and negative values. The word
  // after --sensor is its value even with a leading dash, so -5 passes here while a lone -1 is an
  // unknown option in DdtinfoErrors.
  struct {
    std::vector<std::string> args;
    const char* name;
  } const cases[] = {
      {{"0x201f"}, "VUK-R111"},
      {{"--sensor", "2", "0x201f"}, "VUK-R110"},
      {{"0x201f", "--sensor", "0x2"}, "VUK-R110"},
      {{"--sensor", "-5", "0x2035"}, "VUK-R411-AF"},
  };
  for (const auto& c : cases) {
    sb::RunResult r = Ddtinfo(c.args);
    EXPECT_EQ(r.status, 0);
    // Label and line feed are part of the search, so VUK-R110 cannot match a longer name that
    // merely starts with it.
    EXPECT_NE(r.out.find(std::string("BoardTypeName = ") + c.name + "\n"), std::string::npos)
        << r.out;
  }
  // Comes last because the library file stays in place, and the cases above expect names made with
  // neither library present.
  SetMobileLibs(false, true);
  EXPECT_NE(Ddtinfo({"0x201a"}).out.find("BoardTypeName = VUK-R210-S\n"), std::string::npos);
}

TEST_F(DeviceTest, DdtinfoListsTheTable) {
  sb::RunResult r = Ddtinfo({"--list"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = Lines(r.out);
  // Fatal on purpose: the fixed indexes below go up to lines[30].
  ASSERT_EQ(lines.size(), 31u);  // heading, 29 rows, Goke_R112
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(lines[0].rfind("ROW  ID      MAIN    SUB      BUILDER", 0), 0u) << lines[0];
  // Ids in hex, resolution words in decimal: as the dump prints them.
  EXPECT_EQ(lines[1],
            "0    0x201a  17408   131082   BuildDeviceDescriptionByID_Goke_R210             "
            "three-way VUK-R210");
  EXPECT_EQ(lines[2],
            "1    0x201f  1024    131082   BuildDeviceDescriptionByID_Goke_R110             "
            "sensor 2: three-way VUK-R110; other: three-way VUK-R111");
  // Row n is lines[n + 1] because of the heading. Here 0x2037 comes before 0x2036: the rows are in
  // table order, not sorted by id.
  EXPECT_EQ(lines[16].substr(0, 13), "15   0x2037  ");
  EXPECT_EQ(lines[17].substr(0, 13), "16   0x2036  ");
  EXPECT_EQ(lines[23],
            "22   0x2045  17408   131082   BuildDeviceDescriptionByID_Goke_R212_T           "
            "three-way VUK-R212-T (bare VUK-R212)");
  EXPECT_EQ(lines[26],
            "25   0x2052  3072    131082   BuildDeviceDescriptionByID_Hi3518EV2_S131        "
            "two-way VUK-S131");
  EXPECT_EQ(lines[28],
            "27   0x205e  19456   131144   BuildDeviceDescriptionByID_Hi3516E_F22_1080P     "
            "fixed VUK-S511; no config override");
  EXPECT_EQ(lines[30],
            "-    -       1024    131082   BuildDeviceDescriptionByID_Goke_R112             "
            "three-way VUK-R112; no board id: only a direct call builds it");
  // Every row's id and builder agree with the builders' own table.
  for (size_t i = 0; i + 1 < Builders().size(); ++i) {
    const Builder& b = Builders()[i];
    std::ostringstream id;
    id << "0x" << std::hex << b.nBoardID;
    EXPECT_NE(lines[i + 1].find(" " + id.str() + " "), std::string::npos) << lines[i + 1];
    // The blank after the name matters: Goke_R210 is also the start of Goke_R210_T3 and
    // Goke_R210_T3_EAF.
    EXPECT_NE(lines[i + 1].find(std::string("BuildDeviceDescriptionByID_") + b.pszName + " "),
              std::string::npos)
        << lines[i + 1];
  }
}

TEST_F(DeviceTest, DdtinfoHelp) {
  sb::RunResult r = Ddtinfo({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Just these fragments are required, so the wording around them can change without touching the
  // test.
  for (const char* text :
       {"Usage: ddtinfo [--sensor N] [--json] BOARDID...", "--list", "--sensor N", "Default 0",
        "--json", "--version", "29 boards", "Exit status"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
  }
  // Help wins even after a valid id: the output is the help text alone, with no dump in front.
  EXPECT_EQ(Ddtinfo({"0x201a", "-h"}).out, r.out);

  sb::RunResult version = Ddtinfo({"--version"});
  EXPECT_EQ(version.status, 0);
  // The version is joined to its neighbours at compile time, so PLEXA_VERSION has to be a macro
  // for a string literal.
  EXPECT_EQ(version.out, "ddtinfo " PLEXA_VERSION "\n");
  EXPECT_EQ(version.err, "");
}

TEST_F(DeviceTest, DdtinfoErrors) {
  const char kSee[] = " (see ddtinfo --help)\n";
  // Status 2 is a wrong command line and leaves standard output empty, even when a good id came
  // first: "0x201a zz" dumps nothing, so the bad word must be found before any dump goes out.
  // Status 1 is a well-formed id that no board has, and the other ids are still dumped, as "0x2031
  // 0x201a" shows. Both 0x100000000 and 4294967296 are 2 to the power 32, one past the largest
  // 32-bit number. The id ' 1' is refused although strtoul would skip the blank.
  struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } const cases[] = {
      {{}, 2, "", "ddtinfo: no board id given (see ddtinfo --help)\n"},
      {{"zz"}, 2, "", std::string("ddtinfo: board id is not a 32-bit number: 'zz'") + kSee},
      {{"0x"}, 2, "", std::string("ddtinfo: board id is not a 32-bit number: '0x'") + kSee},
      {{"201a"}, 2, "", std::string("ddtinfo: board id is not a 32-bit number: '201a'") + kSee},
      {{" 1"}, 2, "", std::string("ddtinfo: board id is not a 32-bit number: ' 1'") + kSee},
      {{"0x100000000"},
       2,
       "",
       std::string("ddtinfo: board id is not a 32-bit number: '0x100000000'") + kSee},
      {{"-1"}, 2, "", std::string("ddtinfo: unknown option '-1'") + kSee},
      {{"--bogus", "0x201a"}, 2, "", std::string("ddtinfo: unknown option '--bogus'") + kSee},
      {{"0x201a", "--sensor"},
       2,
       "",
       std::string("ddtinfo: missing sensor type after '--sensor'") + kSee},
      {{"--sensor", "two", "0x201a"},
       2,
       "",
       std::string("ddtinfo: sensor type is not an int: 'two'") + kSee},
      {{"--sensor", "4294967296", "0x201a"},
       2,
       "",
       std::string("ddtinfo: sensor type is not an int: '4294967296'") + kSee},
      {{"0x201a", "zz"},
       2,
       "",
       std::string("ddtinfo: board id is not a 32-bit number: 'zz'") + kSee},
      {{"0x2031"}, 1, "", "ddtinfo: no board has id 0x2031\n"},
      {{"0"}, 1, "", "ddtinfo: no board has id 0x0\n"},
      {{"0x2031", "0x201a"},
       1,
       Golden("Goke_R210") + kBuiltIn,
       "ddtinfo: no board has id 0x2031\n"},
      {{"--json", "0x2031"}, 1, "", "ddtinfo: no board has id 0x2031\n"},
      {{"--model"}, 2, "", std::string("ddtinfo: missing name after '--model'") + kSee},
  };
  for (const auto& c : cases) {
    std::string all;
    // The brackets keep blanks and word limits visible in a failure message: the argument " 1"
    // shows as [ 1].
    for (const std::string& a : c.args) all += "[" + a + "]";
    SCOPED_TRACE(all);
    sb::RunResult r = Ddtinfo(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// Output that cannot be written (a full disk) is an error, not a success;
// a run that prints nothing on standard output keeps its status.
TEST_F(DeviceTest, DdtinfoOutputNotWritten) {
  const char kFailed[] = "ddtinfo: cannot write standard output";
  struct {
    std::vector<std::string> args;
    int status;
    const char* err;  // the start of standard error
  } const cases[] = {
      {{"0x201a"}, 3, kFailed},
      {{"--json", "0x201a"}, 3, kFailed},
      {{"--list"}, 3, kFailed},
      {{"--help"}, 3, kFailed},
      {{"--model", "VUK-R210"}, 3, kFailed},
      {{"--version"}, 3, kFailed},
      {{"0x2031"}, 1, "ddtinfo: no board has id 0x2031\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // Writing to /dev/full fails for lack of space. With buffered output that error may surface as
    // late as the last flush, so checking the print calls alone could still end in status 0.
    sb::RunResult r = sb::RunProgramWritingTo("/dev/full", DDTINFO_PATH, c.args);
    EXPECT_EQ(r.status, c.status);
    // Compares just the start, so whatever follows kFailed in the message is left open.
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  }
}

// A JSON object shown as the dump shows a record: the check that --json
// carries every field the dump has, in its order, with the same values.
std::string AsDump(const json::Parsed& parsed, size_t i) {
  std::string dump;
  json::Object object = parsed.objects[i];
  // Walks the keys as listed for the object, so a field out of order changes the text and fails
  // the comparison.
  for (const std::string& key : parsed.keys[i]) {
    const json::Value& value = object[key];
    if (key == "name_source" || key == "bytReserved0") continue;  // not in the dump
    if (key == "BoardID") {
      char szID[16];
      // The JSON holds the id as a plain decimal number and the dump as hex, so 8218 is turned
      // back into 0x201a.
      snprintf(szID, sizeof szID, "0x%lx", std::stoul(value.text));
      dump += key + " = " + szID + "\n";
    } else if (value.kind == 'a') {
      // The text of an array is its numbers with a blank between them; the dump also has one after
      // the last number, which is added here.
      dump += key + ":\n" + value.text + " \n";
    } else {
      dump += key + " = " + value.text + "\n";
    }
  }
  return dump;
}

// The golden dump without its banner and with the dump's one label that
// lacks the blank after "=".
std::string DumpBody(const std::string& golden) {
  std::string body;
  std::istringstream in(golden);
  for (std::string line; std::getline(in, line);) {
    // Drops the leading empty line and the lines of plus signs. No field is lost, since the
    // built-in names in the golden dumps carry no line feed of their own.
    if (line.empty() || line[0] == '+') continue;
    // The label up to and including "=" is 21 characters long, so the blank goes in at index 21
    // and "=1" becomes "= 1".
    if (line.rfind("bytAlarmOutChannels =", 0) == 0) line.insert(21, " ");
    body += line + "\n";
  }
  return body;
}

// Every board with an id at once: one object a line, each the record the
// dump shows, plus the reserved byte the dump leaves out and the source.
TEST_F(DeviceTest, DdtinfoJsonHasEveryField) {
  std::vector<std::string> args = {"--json"};
  std::vector<std::string> names;
  for (const Builder& b : Builders()) {
    // Id 0 stands for no id in Builders(); passing it on would make the tool end with status 1.
    if (b.nBoardID == 0) continue;
    args.push_back(std::to_string(b.nBoardID));
    names.push_back(b.pszName);
  }
  sb::RunResult r = Ddtinfo(args);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Counts raw lines apart from the parsed objects, so an object spread over two lines would show
  // up here.
  EXPECT_EQ(Lines(r.out).size(), names.size()) << "one object a line";
  json::Parsed parsed = json::ParseLines(r.out);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  ASSERT_EQ(parsed.objects.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(AsDump(parsed, i), DumpBody(Golden(names[i])));
    // AsDump skips this key and name_source, so both are checked on their own.
    EXPECT_EQ(parsed.objects[i]["bytReserved0"], json::Number("0"));
    EXPECT_EQ(parsed.objects[i]["name_source"], json::String("built-in"));
    EXPECT_EQ(parsed.keys[i].size(), 35u) << "34 fields and name_source";
  }
}

// Where the name came from, in the dump's line and in JSON, with the name
// as the library made it (a customer's or configuration's line end kept).
TEST_F(DeviceTest, DdtinfoSaysWhereTheNameCameFrom) {
  // The quotes and the kept line feed both need escaping in JSON, so this name also tests the way
  // there and back.
  const std::string kCustomer = "[Device]\nDeviceModel=CAM \"7\"\n";
  const std::string kCgiOn = "[CGI]\nbSupportCGI=1\nDeviceModel=CGI-9\n";
  const std::string kCgiOff = "[CGI]\nbSupportCGI=0\nDeviceModel=CGI-9\n";
  const std::string kCgiNoModel = "[CGI]\nbSupportCGI=1\n";
  // The cases fix the order of precedence. A configuration name with bSupportCGI=1 beats the
  // customer's, and the customer's beats the built-in one. With bSupportCGI=0 the configuration
  // name is passed over. Board 0x205e ignores the configuration but still takes a customer name.
  // An override without DeviceModel falls back to the built-in name and makes the library print
  // its message.
  struct {
    const char* what;
    std::string custom;  // empty: no file
    std::string config;
    const char* id;
    std::string name;
    const char* source;
    const char* file;
    std::string said;  // the library's lines: stdout of the dump, stderr with --json
  } const cases[] = {
      {"no files", "", "", "0x201a", "VUK-R210", "built-in", "", ""},
      {"customer", kCustomer, "", "0x201a", "CAM \"7\"\n", "customer",
       " (/custom/info/custominfo.ini)", ""},
      {"configuration over customer", kCustomer, kCgiOn, "0x201a", "CGI-9\n", "config",
       " (/usr/local/etc/config.ini)", ""},
      {"configuration off", kCustomer, kCgiOff, "0x201a", "CAM \"7\"\n", "customer",
       " (/custom/info/custominfo.ini)", ""},
      {"board without the override", "", kCgiOn, "0x205e", "VUK-S511", "built-in", "", ""},
      {"customer on that board", kCustomer, kCgiOn, "0x205e", "CAM \"7\"\n", "customer",
       " (/custom/info/custominfo.ini)", ""},
      {"override without a name", "", kCgiNoModel, "0x201a", "VUK-R210", "built-in", "",
       "Not Found CGI or DeviceModel\n"},
      {"bytes that are not UTF-8", "[Device]\nDeviceModel=C\xe9\x01\n", "", "0x201a", "C\xe9\x01\n",
       "customer", " (/custom/info/custominfo.ini)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp ran once for the whole test, so without this the files of one case would still be
    // there in the next.
    ResetDevice();
    if (!c.custom.empty()) WriteDeviceFile(kCustomInfo, c.custom);
    if (!c.config.empty()) WriteDeviceFile(kConfig, c.config);

    sb::RunResult text = Ddtinfo({c.id});
    EXPECT_EQ(text.status, 0);
    // A dump opens with an empty line and a row of plus signs, so whatever stands before the first
    // "\n++++" came from the library. With no message the match is at position 0 and the text is
    // empty; otherwise the message keeps its own line feed.
    EXPECT_EQ(text.out.substr(0, text.out.find("\n++++")), c.said)
        << "the library's lines, once, before the dump";
    EXPECT_NE(text.out.find("\nBoardTypeName = " + c.name + "\n"), std::string::npos);
    std::string last = "name_source = " + std::string(c.source) + c.file + "\n";
    // The min keeps the subtraction from wrapping round when the output is shorter than the
    // expected line; substr would then throw instead of the comparison failing.
    EXPECT_EQ(text.out.substr(text.out.size() - std::min(text.out.size(), last.size())), last);

    sb::RunResult js = Ddtinfo({"--json", c.id});
    EXPECT_EQ(js.status, 0);
    // In JSON mode the library's lines go to standard error, which leaves standard output
    // parseable line by line.
    EXPECT_EQ(js.err, c.said);
    json::Parsed parsed = json::ParseLines(js.out);
    ASSERT_TRUE(parsed.ok) << parsed.error << js.out;
    ASSERT_EQ(parsed.objects.size(), 1u);
    EXPECT_EQ(parsed.objects[0]["BoardTypeName"], json::String(c.name));
    EXPECT_EQ(parsed.objects[0]["name_source"], json::String(c.source));
  }
}

// --list --json: one object a row, the same facts as the text table (its
// line can be made from the object), and every name the rule can give.
TEST_F(DeviceTest, DdtinfoListsTheTableAsJson) {
  sb::RunResult text = Ddtinfo({"--list"});
  sb::RunResult js = Ddtinfo({"--json", "--list"});
  EXPECT_EQ(js.status, 0);
  EXPECT_EQ(js.err, "");
  json::Parsed parsed = json::ParseLines(js.out);
  ASSERT_TRUE(parsed.ok) << parsed.error;
  std::vector<std::string> lines = Lines(text.out);
  // Fatal, because the loop reads lines[i + 1] for each object.
  ASSERT_EQ(parsed.objects.size() + 1, lines.size()) << "a row for each line but the heading";
  for (size_t i = 0; i < parsed.objects.size(); ++i) {
    SCOPED_TRACE(lines[i + 1]);
    json::Object row = parsed.objects[i];
    EXPECT_EQ(parsed.keys[i],
              (std::vector<std::string>{"row", "board_id", "main_res", "sub_res", "builder",
                                        "name_rule", "names", "config_override"}));
    // The dash stays when board_id is null, as the text table prints it for Goke_R112.
    char id[16] = "-";
    if (row["board_id"].kind == 'n')
      snprintf(id, sizeof id, "0x%lx", std::stoul(row["board_id"].text));
    char line[256];
    // The widths repeat the tool's own columns and have to change together with them: row 0 is
    // padded to four places plus a blank, giving "0    0x201a".
    snprintf(line, sizeof line, "%-4s %-7s %-7s %-8s %-48s %s",
             row["row"].kind == 'n' ? row["row"].text.c_str() : "-", id,
             row["main_res"].text.c_str(), row["sub_res"].text.c_str(), row["builder"].text.c_str(),
             row["name_rule"].text.c_str());
    EXPECT_EQ(line, lines[i + 1]);
    EXPECT_EQ(row["names"].kind, 'l');
    // The text table has no column for this flag. It says "no config override" within the name
    // rule, and the flag has to be false exactly on those lines.
    EXPECT_EQ(row["config_override"].text,
              lines[i + 1].find("no config override") == std::string::npos ? "true" : "false");
  }
  // Compared as raw text, because the parsed check above would not notice a change in spacing.
  EXPECT_EQ(
      js.out.substr(0, js.out.find('\n')),
      "{\"row\":0,\"board_id\":8218,\"main_res\":17408,\"sub_res\":131082,\"builder\":"
      "\"BuildDeviceDescriptionByID_Goke_R210\",\"name_rule\":\"three-way VUK-R210\",\"names\":"
      "[\"VUK-R210-T\",\"VUK-R210-S\",\"VUK-R210\"],\"config_override\":true}");
  EXPECT_NE(js.out.find("{\"row\":null,\"board_id\":null,"), std::string::npos) << "Goke_R112";
}

// --model NAME lists the boards whose built-in name NAME is; the library
// itself gives that name to each of them, with the sensor type and mobile
// library of the case.
TEST_F(DeviceTest, DdtinfoFindsTheBoardsOfAModelName) {
  // Some names belong to several boards: 0x2045 is VUK-R212 when bare, the same as 0x2033, and
  // becomes VUK-R212-T-T with the plink library. The lower case name checks that the search
  // ignores case. VUK-S511 is fixed, so both libraries present leave it unchanged.
  struct {
    const char* model;
    const char* sensor;
    bool plink;
    bool qx;
    std::vector<std::string> ids;  // "-" for the board without an id
  } const cases[] = {
      {"VUK-R111", "0", false, false, {"0x201f", "0x202b"}},
      {"VUK-R110", "2", false, false, {"0x201f"}},
      {"vuk-r210-s", "0", false, true, {"0x201a"}},
      {"VUK-R212", "0", false, false, {"0x2033", "0x2045"}},
      {"VUK-R212-T-T", "0", true, false, {"0x2045"}},
      {"VUK-S131-T", "0", true, false, {"0x2052"}},
      {"VUK-S511", "0", true, true, {"0x205e"}},
      {"VUK-R112", "0", false, false, {"-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    // Runs while neither library is in place and still finds vuk-r210-s, so the search covers each
    // name the rule can give, not just the one the present files lead to.
    sb::RunResult r = Ddtinfo({"--model", c.model});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), c.ids.size() + 1);
    SetMobileLibs(c.plink, c.qx);
    for (size_t i = 0; i < c.ids.size(); ++i) {
      std::istringstream words(lines[i + 1]);
      std::string row;
      std::string id;
      // The first two words of a line are the row number and the id; for Goke_R112 both are
      // dashes.
      words >> row >> id;
      EXPECT_EQ(id, c.ids[i]);
      // Without an id the tool cannot be asked to build the board, so for this one the listing is
      // the whole check.
      if (id == "-") continue;
      json::Parsed board = json::ParseLines(Ddtinfo({"--json", "--sensor", c.sensor, id}).out);
      ASSERT_TRUE(board.ok) << board.error;
      std::string name = board.objects[0]["BoardTypeName"].text;
      EXPECT_EQ(strcasecmp(name.c_str(), c.model), 0) << name;
    }
    // The next --model run should again start without the libraries.
    SetMobileLibs(false, false);
  }
  // Several names at once; one that no board has fails the run.
  sb::RunResult r = Ddtinfo({"--model", "VUK-S510", "--model", "VUK-X", "--model", "VUK-S511"});
  EXPECT_EQ(r.status, 1);
  // The heading and one row each for VUK-S510 and VUK-S511: the unknown name between them does not
  // stop the search.
  EXPECT_EQ(Lines(r.out).size(), 3u);
  EXPECT_EQ(r.err, "ddtinfo: no board has the built-in name 'VUK-X'\n");
}

}  // namespace
