// cfgtool as built, run in the sandbox: the reading commands, their
// formats, check, diff, the command line and standard output.
#include "cfgtool_test.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plexa/version.h"

namespace cfgtool_test {

// Hand-written: a comment, blank lines, blanks around "=", a duplicate key.
const char kCam[] =
    "# lab camera\n"
    "[system]\n"
    "dvr=plexa9000\n"
    "model=VUK-R210\n"
    "\n"
    "[network]\n"
    "ip=192.168.1.88\n"
    "port = 554 \n"
    "title=\n"
    "http_port=80\n"
    "http_port=81\n"
    "\n"
    "[end]\n"
    "dvr=plexa9000\n";

// kCam as the store reads it, in the writer's form.
const std::string kCamSaved = Written(
    "model=VUK-R210\n"
    "\n[network]\n"
    "ip=192.168.1.88\n"
    "port= 554 \n"
    "title=\n"
    "http_port=80\n"
    "http_port=81\n");

// Gives the saved form of kCam after one edit, so a test states only what changes. The match must
// begin a line and only the bytes of from are replaced: "title=" to "title=x" turns the line
// "title=" into "title=x". To drop a line whole, from must include its newline.
std::string CamSavedWith(const std::string& from, const std::string& to) {
  std::string text = kCamSaved;
  size_t at = text.find(from);
  // The search stops at the first occurrence, so text found in the middle of a line counts as a
  // failure even if a later line starts with it. The npos test has to come first, because at - 1
  // would otherwise index far outside the text.
  if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) {
    // ADD_FAILURE marks the test failed but lets it go on. A fatal ASSERT cannot be used here,
    // since it returns no value and this function must return a string.
    ADD_FAILURE() << "no line " << from << " in kCamSaved";
    return text;
  }
  return text.replace(at, from.size(), to);
}

sb::RunResult Cfgtool(const std::vector<std::string>& args, const std::string& stdin_text) {
  return sb::RunProgram(CFGTOOL_PATH, args, stdin_text);
}

// Compares both streams byte for byte, so a stray warning fails a test as surely as a wrong
// result. The checks are EXPECT, not ASSERT, so a bad run shows its status, output and error text
// together.
void ExpectRun(const std::vector<std::string>& args, int status, const std::string& out,
               const std::string& err, const std::string& stdin_text) {
  sb::RunResult r = Cfgtool(args, stdin_text);
  EXPECT_EQ(r.status, status);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
}

// Drops one final newline, then takes what follows the newline before it. For "a\nb\n" end is 3,
// the search from 2 finds the newline at 1, start becomes 2 and the result is "b". Empty text
// gives an empty string.
std::string LastLine(const std::string& text) {
  size_t end = text.size();
  if (end > 0 && text[end - 1] == '\n') --end;
  // Starts at end - 1 so that the newline just dropped is not found again. With end at 0 that
  // would wrap round to the largest size_t, hence the separate case.
  size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  start = start == std::string::npos ? 0 : start + 1;
  // For a text of one newline, start is 1 and end is 0. The length then wraps to a huge number,
  // which substr cuts to what is left, so the result is still empty.
  return text.substr(start, end - start);
}

namespace {

// A section that comes twice, keys that do, and a section without keys.
const std::string kTwice = Framed(
    "[net]\nip=1\nip=2\n"
    "[empty]\n"
    "[net]\ngw=3\n");

const char kPython[] = "/usr/bin/python3";

// Both http_port lines are in kCamSaved, so show has to print the repeat that get and keys leave
// out. The comment line of kCam is lost, and "port = 554 " loses the blank before "=" but keeps
// those after it.
TEST_F(CfgtoolTest, ShowPrintsTheDocumentInTheWritersForm) {
  ExpectRun({"show", kFile}, 0, kCamSaved, "");
  ExpectUntouched();
}

// The value is followed by one newline. A key with an empty value therefore prints a bare newline
// with status 0, which a script can tell from a missing key: status 1 and nothing on standard
// output.
TEST_F(CfgtoolTest, GetPrintsTheStoredValue) {
  struct {
    const char* section;
    const char* key;
    const char* out;
  } const cases[] = {
      {"system", "model", "VUK-R210\n"}, {"network", "port", " 554 \n"},    // nothing trimmed
      {"network", "title", "\n"},        {"network", "http_port", "80\n"},  // the first of two
      {"end", "dvr", "plexa9000\n"},
  };
  for (const auto& c : cases) {
    // All rows share the same expectation line, so the trace is what names the failing row.
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    ExpectRun({"get", kFile, c.section, c.key}, 0, c.out, "");
  }
  ExpectUntouched();
}

// sections, keys and get of a section list what the store's lookups find:
// a repeated section or key once, with its first value.
TEST_F(CfgtoolTest, ListingsShowWhatLookupsFind) {
  // The second [net] of kTwice holds gw=3, which must not show up under net because the lookup
  // stops at the first one. A section without keys is still listed, and asking for its keys is a
  // success with no output.
  ASSERT_TRUE(sb::WriteFile(kOther, kTwice));
  struct {
    std::vector<std::string> args;
    const char* out;
  } const cases[] = {
      {{"sections", kFile}, "system\nnetwork\nend\n"},
      {{"keys", kFile, "network"}, "ip\nport\ntitle\nhttp_port\n"},
      {{"get", kFile, "network"}, "ip=192.168.1.88\nport= 554 \ntitle=\nhttp_port=80\n"},
      {{"sections", kOther}, "system\nnet\nempty\nend\n"},
      {{"keys", kOther, "net"}, "ip\n"},
      {{"keys", kOther, "empty"}, ""},
      {{"get", kOther, "net"}, "ip=1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    ExpectRun(c.args, 0, c.out, "");
  }
}

// A missing key is reported, neither invented nor added to the file. Names
// from the command line cannot break the one line of the report.
TEST_F(CfgtoolTest, MissingKeyOrSectionIsReportedOnOneLine) {
  // Section and key names are matched by case, so System and IP are not found. A missing section
  // is reported before its key is looked at. Control bytes in a name come out as \x and two
  // digits: a newline becomes \x0a and an escape byte \x1b.
  struct {
    std::vector<std::string> args;
    const char* err;
  } const cases[] = {
      {{"get", kFile, "video", "fps"}, "cfgtool: /tmp/cfg/cam.cfg: no section [video]\n"},
      {{"get", kFile, "System", "model"}, "cfgtool: /tmp/cfg/cam.cfg: no section [System]\n"},
      {{"get", kFile, "network", "gateway"},
       "cfgtool: /tmp/cfg/cam.cfg: no key gateway in section [network]\n"},
      {{"get", kFile, "network", "IP"},
       "cfgtool: /tmp/cfg/cam.cfg: no key IP in section [network]\n"},
      {{"get", kFile, "video"}, "cfgtool: /tmp/cfg/cam.cfg: no section [video]\n"},
      {{"keys", kFile, "video"}, "cfgtool: /tmp/cfg/cam.cfg: no section [video]\n"},
      {{"show", kFile, "video"}, "cfgtool: /tmp/cfg/cam.cfg: no section [video]\n"},
      {{"get", kFile, "net\nwork\x1b[2J", "ip"},
       "cfgtool: /tmp/cfg/cam.cfg: no section [net\\x0awork\\x1b[2J]\n"},
      // Options stand before the operands: after them, "--help" is a name.
      {{"get", kFile, "network", "--help"},
       "cfgtool: /tmp/cfg/cam.cfg: no key --help in section [network]\n"},
      {{"show", "/tmp/cfg/a\nb.cfg"}, "cfgtool: /tmp/cfg/a\\x0ab.cfg: no such file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    ExpectRun(c.args, 1, "", c.err);
  }
  ExpectUntouched();
}

// The formats treat repeats differently. ini prints them as they stand, lines and json number them
// from the second on (http_port#2, net#2), and sh keeps the first only, without a warning. That is
// why gw of the second [net] is missing from the sh output.
TEST_F(CfgtoolTest, ShowFormats) {
  ASSERT_TRUE(sb::WriteFile(kOther, kTwice));
  // The rows also cover the ways to give an option: "--format=ini", "--format lines" as two words,
  // and "--" to end the options. A section without keys appears in ini and json but leaves no
  // trace in lines or sh. Naming a repeated section shows its first occurrence only.
  struct {
    std::vector<std::string> args;
    std::string out;
  } const cases[] = {
      {{"show", "--format=ini", kFile, "network"},
       "\n[network]\nip=192.168.1.88\nport= 554 \ntitle=\nhttp_port=80\nhttp_port=81\n"},
      {{"show", "--format", "lines", kFile},
       "system.dvr=plexa9000\nsystem.model=VUK-R210\n"
       "network.ip=192.168.1.88\nnetwork.port= 554 \nnetwork.title=\n"
       "network.http_port=80\nnetwork.http_port#2=81\n"
       "end.dvr=plexa9000\n"},
      {{"show", "--format=sh", kFile},
       "CFG_system_dvr='plexa9000'\nCFG_system_model='VUK-R210'\n"
       "CFG_network_ip='192.168.1.88'\nCFG_network_port=' 554 '\nCFG_network_title=''\n"
       "CFG_network_http_port='80'\n"
       "CFG_end_dvr='plexa9000'\n"},
      {{"show", "--format=json", kFile},
       "{\n"
       "  \"system\": {\n    \"dvr\": \"plexa9000\",\n    \"model\": \"VUK-R210\"\n  },\n"
       "  \"network\": {\n    \"ip\": \"192.168.1.88\",\n    \"port\": \" 554 \",\n"
       "    \"title\": \"\",\n    \"http_port\": \"80\",\n    \"http_port#2\": \"81\"\n  },\n"
       "  \"end\": {\n    \"dvr\": \"plexa9000\"\n  }\n"
       "}\n"},
      {{"show", "--format=json", kFile, "system"},
       "{\n  \"system\": {\n    \"dvr\": \"plexa9000\",\n    \"model\": \"VUK-R210\"\n  }\n}\n"},
      {{"show", "--format=ini", kOther},
       Written("\n[net]\nip=1\nip=2\n\n[empty]\n\n[net]\ngw=3\n")},
      {{"show", "--format=lines", kOther},
       "system.dvr=plexa9000\nnet.ip=1\nnet.ip#2=2\nnet#2.gw=3\nend.dvr=plexa9000\n"},
      {{"show", "--format=json", kOther},
       "{\n  \"system\": {\n    \"dvr\": \"plexa9000\"\n  },\n"
       "  \"net\": {\n    \"ip\": \"1\",\n    \"ip#2\": \"2\"\n  },\n"
       "  \"empty\": {},\n"
       "  \"net#2\": {\n    \"gw\": \"3\"\n  },\n"
       "  \"end\": {\n    \"dvr\": \"plexa9000\"\n  }\n}\n"},
      {{"show", "--format=sh", kOther},
       "CFG_system_dvr='plexa9000'\nCFG_net_ip='1'\nCFG_end_dvr='plexa9000'\n"},
      {{"show", "--format=lines", kOther, "net"}, "net.ip=1\nnet.ip#2=2\n"},
      {{"show", "--", kFile}, kCamSaved},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    ExpectRun(c.args, 0, c.out, "");
  }
}

// Values (and names) holding every kind of byte a file can hold.
struct OddValue {
  // Also the tail of a shell variable name, CFG_odd_ plus the key, so use only letters, digits and
  // underscores.
  const char* key;
  // Held as a C string and written on one line of the file, so it can contain neither a NUL nor a
  // newline.
  const char* value;
};
// The tests build their expectations by looping over this table, so a new row needs no other
// change. In a literal, a \x escape swallows every hex digit after it; split the string if a digit
// or a letter from a to f has to follow one.
const OddValue kOddValues[] = {
    {"quotes", "it's \"quoted\" ''"},
    {"dollar", "$HOME $(id) `id` ${x:-y} $1"},
    {"backslash", "back\\slash \\\\ \\n \\' end\\"},
    {"blanks", "  two  spaces\tand tab "},
    {"controls", "\x01\x1b[31mred\x7f\x08"},
    {"utf8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
    {"not_utf8", "\xff\xfe \xe9t\xe9 \xc3 \xed\xa0\x80 \xf4\x90\x80\x80 \xc0\xaf \xe2\x82"},
    {"shell", "; rm -rf / & | > < ( ) { } * ? [a] ~ # ! \\"},
    {"json", "\"}, \"x\": {\"y\": \"\\u0000"},
    {"empty", ""},
};

// Puts every odd value in [odd], then adds a section and a key whose names hold bytes that no
// shell variable name allows. Those names test the sh mapping and the json escaping of names, not
// just of values.
std::string OddFile() {
  std::string middle = "[odd]\n";
  for (const OddValue& v : kOddValues) middle += std::string(v.key) + "=" + v.value + "\n";
  return Framed(middle + "[caf\xc3\xa9 \xff.x]\nk-1=v\n");
}

// eval of the sh output in a POSIX shell gives back every value exactly.
TEST_F(CfgtoolTest, ShFormatEvaluatesToEveryValueByteForByte) {
  ASSERT_TRUE(sb::WriteFile(kFile, OddFile()));
  sb::RunResult shown = Cfgtool({"show", "--format=sh", kFile});
  // Fatal, because the rest of the test would feed the output of a failed run to a shell.
  ASSERT_EQ(shown.status, 0);
  ASSERT_EQ(shown.err, "");

  // The sh output arrives as $1, and status 9 marks an eval that failed. printf reuses its format
  // for each argument left, so every value gets its own line, an empty one included.
  std::string script = "eval \"$1\" || exit 9\nprintf '%s\\n'";
  std::string expected;
  // Script and expected text grow in the same loop, which keeps the printed values and the
  // expected lines in one order.
  for (const OddValue& v : kOddValues) {
    script += std::string(" \"$CFG_odd_") + v.key + "\"";
    expected += std::string(v.value) + "\n";
  }
  // Each byte that cannot stand in a variable name becomes one underscore. Between "caf" and "x"
  // there are five: the two bytes of the accented letter, the blank, \xff and the dot. The dash of
  // k-1 gives the underscore before 1.
  script += " \"$CFG_caf_____x_k_1\"";
  expected += "v\n";
  for (const char* shell : {"/bin/sh", "/bin/bash"}) {
    if (access(shell, X_OK) != 0) continue;
    SCOPED_TRACE(shell);
    // After -c and the script, the next word becomes $0, so "sh" is there only to make the output
    // land in $1.
    sb::RunResult r = sb::RunProgram(shell, {"-c", script, "sh", shown.out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
  }
}

// Two names that map to one variable: the first keeps it.
TEST_F(CfgtoolTest, ShFormatLeavesOutANameWhoseVariableIsTaken) {
  // Both [a.b] c and [a_b] c map to CFG_a_b_c. The first keeps it with the value 1 and the second
  // is left out, while d of the same section still gets CFG_a_b_d. Status stays 0; the loss is
  // told only by the warning, which a plain repeated key does not get.
  ASSERT_TRUE(sb::WriteFile(kFile, Framed("[a.b]\nc=1\n[a_b]\nc=2\nd=3\n")));
  sb::RunResult r = Cfgtool({"show", "--format=sh", kFile});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "CFG_system_dvr='plexa9000'\nCFG_a_b_c='1'\nCFG_a_b_d='3'\nCFG_end_dvr='plexa9000'\n");
  EXPECT_EQ(r.err,
            "cfgtool: /tmp/cfg/cam.cfg: warning: c in [a_b] left out: CFG_a_b_c already holds c "
            "in [a.b]\n");
}

// Two lower-case digits a byte, the form Python's bytes.hex() prints, so the two sides can be
// compared as text.
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  // The loop variable is unsigned because a plain char may be signed: \xff would then be negative
  // and index before the start of the digits.
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// The json output is strict JSON (UTF-8), and every name and value decodes
// back to its bytes.
TEST_F(CfgtoolTest, JsonFormatParsesAndKeepsEveryByte) {
  if (access(kPython, X_OK) != 0) GTEST_SKIP() << "no " << kPython;
  ASSERT_TRUE(sb::WriteFile(kFile, OddFile()));
  sb::RunResult shown = Cfgtool({"show", "--format=json", kFile});
  ASSERT_EQ(shown.status, 0);
  ASSERT_EQ(shown.err, "");

  // json.tool exits with a failure on text that does not parse, so its status alone is the syntax
  // check.
  sb::RunResult tool = sb::RunProgram(kPython, {"-m", "json.tool"}, shown.out);
  EXPECT_EQ(tool.status, 0) << tool.err;

  const char kDecode[] =
      "import json, sys\n"
      "doc = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
      "b = lambda s: s.encode('utf-8', 'surrogateescape').hex()\n"
      "for s, keys in doc.items():\n"
      "    for k, v in keys.items():\n"
      "        print(b(s), b(k), b(v))\n";
  // The order counts: Python's dicts keep the order of the document, so the lines must come in
  // file order, from system through the odd values to end.
  std::string expected = Hex("system") + " " + Hex("dvr") + " " + Hex("plexa9000") + "\n";
  for (const OddValue& v : kOddValues) {
    expected += Hex("odd") + " " + Hex(v.key) + " " + Hex(v.value) + "\n";
  }
  expected += Hex("caf\xc3\xa9 \xff.x") + " " + Hex("k-1") + " " + Hex("v") + "\n";
  expected += Hex("end") + " " + Hex("dvr") + " " + Hex("plexa9000") + "\n";
  sb::RunResult decoded = sb::RunProgram(kPython, {"-c", kDecode}, shown.out);
  EXPECT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_EQ(decoded.out, expected);
}

// The 8 keys count every line with a key: two in system, five in network with http_port twice, one
// in end. Warnings go to standard error and leave the status at 0.
TEST_F(CfgtoolTest, CheckCountsAndWarnsAboutWhatTheStoreShadows) {
  ExpectRun({"check", kFile}, 0, "/tmp/cfg/cam.cfg: valid (3 sections, 8 keys, 2 warnings)\n",
            "cfgtool: /tmp/cfg/cam.cfg: warning: the value of port in [network] has blanks at its "
            "ends, which the store keeps\n"
            "cfgtool: /tmp/cfg/cam.cfg: warning: key http_port comes 2 times in [network]; the "
            "store reads the first only\n");

  // Adding a second [end] makes six sections: system, net, empty, net, end, end. A repeated
  // section gets one warning for itself and none for the keys hidden in it, so gw is not
  // mentioned.
  ASSERT_TRUE(sb::WriteFile(kOther, kTwice + "[end]\ndvr=plexa9000\n"));
  ExpectRun({"check", kOther}, 0, "/tmp/cfg/other.cfg: valid (6 sections, 6 keys, 3 warnings)\n",
            "cfgtool: /tmp/cfg/other.cfg: warning: key ip comes 2 times in [net]; the store reads "
            "the first only\n"
            "cfgtool: /tmp/cfg/other.cfg: warning: section [net] comes 2 times; the store reads "
            "the first only\n"
            "cfgtool: /tmp/cfg/other.cfg: warning: section [end] comes 2 times; the store reads "
            "the first only\n");
}

TEST_F(CfgtoolTest, InvalidFilesAreReportedWithTheStoreCode) {
  struct {
    const char* name;
    std::string text;
    const char* line;
  } const cases[] = {
      {"malformed line", Framed("broken\n"),
       "cfgtool: /tmp/cfg/cam.cfg: invalid file format (9005)"},
      {"no tail section", "[system]\ndvr=plexa9000\n",
       "cfgtool: /tmp/cfg/cam.cfg: invalid file format (9005)"},
      {"no section at all", "; empty\n", "cfgtool: /tmp/cfg/cam.cfg: file holds no section (9006)"},
      {"blank CR line first", "\r\n" + Framed(""),
       "cfgtool: /tmp/cfg/cam.cfg: file type not recognised (-1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sb::WriteFile(kFile, c.text));
    // A file that does not load must give nothing on standard output, so a script never gets half
    // a document.
    for (const char* command : {"show", "sections"}) {
      sb::RunResult r = Cfgtool({command, kFile});
      EXPECT_EQ(r.status, 3) << command;
      EXPECT_EQ(r.out, "") << command;
      EXPECT_EQ(r.err, std::string(c.line) + "\n") << command;
    }
    sb::RunResult r = Cfgtool({"check", kFile});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, std::string(c.line) + "; no usable -bak copy\n");
    // check only reports: the broken file must still hold the same bytes afterwards.
    EXPECT_EQ(sb::ReadFileOr(kFile), c.text);
  }
  // With -v, the store's own line (through plexa_kel_log) comes first and
  // names the line.
  ASSERT_TRUE(sb::WriteFile(kFile, cases[0].text));
  EXPECT_EQ(Cfgtool({"-v", "show", kFile}).err,
            "CFS 2: [CConfig line 2150] Invalid File Format, No \"=\" operator Follow KeyName, "
            "Error Line = 3\n"
            "cfgtool: /tmp/cfg/cam.cfg: invalid file format (9005)\n");
}

// One line a file, the worst status; a failing file says whether its -bak
// copy would load.
TEST_F(CfgtoolTest, CheckOfManyFiles) {
  const char kBroken[] = "/tmp/cfg/broken.cfg";
  const char kBothBroken[] = "/tmp/cfg/both.cfg";
  ASSERT_TRUE(sb::WriteFile(kOther, Framed("")));
  ASSERT_TRUE(sb::WriteFile(kBroken, "garbage\n"));
  ASSERT_TRUE(sb::WriteFile(std::string(kBroken) + "-bak", Framed("")));
  ASSERT_TRUE(sb::WriteFile(kBothBroken, Framed("broken\n")));
  ASSERT_TRUE(sb::WriteFile(std::string(kBothBroken) + "-bak", "garbage\n"));
  // Only the backup exists here, so check must look for a -bak copy even when the file itself is
  // missing.
  ASSERT_TRUE(sb::WriteFile(std::string(kMissing) + "-bak", Framed("")));
  // A missing file counts 1 and an invalid one 3. With broken, good and missing files together the
  // status is 3, and the good one is still reported, so a failure does not stop the run. A file
  // named twice is checked twice.
  struct {
    std::vector<std::string> files;
    int status;
    const char* out;
    const char* err;
  } const cases[] = {
      {{kOther, kOther},
       0,
       "/tmp/cfg/other.cfg: valid (2 sections, 2 keys)\n"
       "/tmp/cfg/other.cfg: valid (2 sections, 2 keys)\n",
       ""},
      {{kOther, kMissing},
       1,
       "/tmp/cfg/other.cfg: valid (2 sections, 2 keys)\n",
       "cfgtool: /tmp/cfg/none.cfg: no such file; its -bak copy loads ('cfgtool recover' puts it "
       "back)\n"},
      {{kBroken, kOther, kMissing},
       3,
       "/tmp/cfg/other.cfg: valid (2 sections, 2 keys)\n",
       "cfgtool: /tmp/cfg/broken.cfg: file type not recognised (-1); its -bak copy loads "
       "('cfgtool recover' puts it back)\n"
       "cfgtool: /tmp/cfg/none.cfg: no such file; its -bak copy loads ('cfgtool recover' puts it "
       "back)\n"},
      {{kBothBroken},
       3,
       "",
       "cfgtool: /tmp/cfg/both.cfg: invalid file format (9005); its -bak copy does not load "
       "either\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    ExpectRun(args, c.status, c.out, c.err);
  }
}

// Compares documents, not text: kCam against its saved form gives status 0 and no output. Repeated
// keys are paired by their number, so changing the second http_port from 81 to 82 shows as
// http_port#2. A section on one side only gets a line of its own before its keys, which is all an
// empty one prints.
TEST_F(CfgtoolTest, DiffPrintsChangesInFileOrder) {
  struct {
    const char* name;
    std::string other;
    int status;
    const char* out;
  } const cases[] = {
      {"same document, other text", kCamSaved, 0, ""},
      {"keys changed, added, removed",
       Framed("model=VUK-R210\nlanguage=en\n"
              "[network]\nip=10.0.0.2\nport= 554 \nhttp_port=80\nhttp_port=81\n"),
       1,
       "+system.language=en\n"
       "-network.ip=192.168.1.88\n+network.ip=10.0.0.2\n"
       "-network.title=\n"},
      {"sections removed and added", Framed("model=VUK-R210\n[video]\nfps=25\n[empty]\n"), 1,
       "-[network]\n-network.ip=192.168.1.88\n-network.port= 554 \n-network.title=\n"
       "-network.http_port=80\n-network.http_port#2=81\n"
       "+[video]\n+video.fps=25\n"
       "+[empty]\n"},
      {"a repeated key",
       Framed("model=VUK-R210\n"
              "[network]\nip=192.168.1.88\nport= 554 \ntitle=\nhttp_port=80\nhttp_port=82\n"
              "[network]\nip=1\n"),
       1,
       "-network.http_port#2=81\n+network.http_port#2=82\n"
       "+[network#2]\n+network#2.ip=1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sb::WriteFile(kOther, c.other));
    ExpectRun({"diff", kFile, kOther}, c.status, c.out, "");
  }
  ExpectUntouched();
}

// Trouble is 3, never 1 (which means "different").
TEST_F(CfgtoolTest, DiffOfAMissingOrInvalidFileIsTrouble) {
  // A missing file gives status 1 in other commands. diff cannot use that, so the same message
  // comes with 3, whichever operand is at fault.
  ASSERT_TRUE(sb::WriteFile(kOther, Framed("broken\n")));
  struct {
    std::vector<std::string> args;
    const char* err;
  } const cases[] = {
      {{"diff", kFile, kMissing}, "cfgtool: /tmp/cfg/none.cfg: no such file\n"},
      {{"diff", kMissing, kFile}, "cfgtool: /tmp/cfg/none.cfg: no such file\n"},
      {{"diff", kOther, kFile}, "cfgtool: /tmp/cfg/other.cfg: invalid file format (9005)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    ExpectRun(c.args, 3, "", c.err);
  }
  EXPECT_FALSE(sb::Exists(kMissing));
}

// No command creates a file it is pointed at (the store would create it),
// and none reads what is not a regular file (a FIFO would block).
TEST_F(CfgtoolTest, MissingOrOddFilesAreRefusedAndNotCreated) {
  const char kFifo[] = "/tmp/cfg/fifo";
  ASSERT_EQ(mkfifo(kFifo, 0600), 0);
  // Reading /dev/zero never ends, so a link that leads to it has to be refused as well.
  ASSERT_EQ(symlink("/dev/zero", "/tmp/cfg/zero"), 0);
  const char kNoFile[] = "cfgtool: /tmp/cfg/none.cfg: no such file\n";
  // A missing file or a directory gives 1, any other kind that is not a regular file 3. The
  // writing commands are held to the same rule, and update also checks its second file.
  struct {
    std::vector<std::string> args;
    int status;
    const char* err;
  } const cases[] = {
      {{"show", kMissing}, 1, kNoFile},
      {{"sections", kMissing}, 1, kNoFile},
      {{"keys", kMissing, "system"}, 1, kNoFile},
      {{"get", kMissing, "system", "dvr"}, 1, kNoFile},
      {{"set", kMissing, "system", "model", "X"}, 1, kNoFile},
      {{"del", kMissing, "system", "model"}, 1, kNoFile},
      {{"batch", kMissing}, 1, kNoFile},
      {{"update", kMissing, kFile}, 1, kNoFile},
      {{"update", "--dry-run", kMissing, kFile}, 1, kNoFile},
      {{"restore", kMissing, kFile, kFile}, 1, kNoFile},
      {{"show", kDir}, 1, "cfgtool: /tmp/cfg: is a directory\n"},
      {{"show", kFifo}, 3, "cfgtool: /tmp/cfg/fifo: not a regular file\n"},
      {{"show", "/tmp/cfg/zero"}, 3, "cfgtool: /tmp/cfg/zero: not a regular file\n"},
      {{"set", kFifo, "a", "b", "c"}, 3, "cfgtool: /tmp/cfg/fifo: not a regular file\n"},
      {{"update", kFile, kFifo}, 3, "cfgtool: /tmp/cfg/fifo: not a regular file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    ExpectRun(c.args, c.status, "", c.err);
    // Checked after every command, so the trace names the one that created the file.
    EXPECT_FALSE(sb::Exists(kMissing));
  }
  ExpectUntouched();
}

TEST_F(CfgtoolTest, UsageErrors) {
  // The wait is tested just past its limit, with 3601. An option is judged by its command:
  // --dry-run belongs to update and restore, so show and set refuse it. A --format without a value
  // is reported as an empty format name.
  struct {
    std::vector<std::string> args;
    const char* err;
  } const cases[] = {
      {{}, "no command"},
      {{"-v"}, "no command"},
      {{"frob", kFile}, "unknown command 'frob'"},
      {{"-x", "show", kFile}, "unknown option '-x'"},
      {{"-w", "soon", "show", kFile}, "the wait is a whole number of seconds up to 3600"},
      {{"-w"}, "the wait is a whole number of seconds up to 3600"},
      {{"--wait=3601", "show", kFile}, "the wait is a whole number of seconds up to 3600"},
      {{"show"}, "usage: cfgtool show [--format=ini|sh|json|lines] FILE [SECTION]"},
      {{"show", "--format=xml", kFile}, "unknown format 'xml': ini, sh, json or lines"},
      {{"show", "--format"}, "unknown format '': ini, sh, json or lines"},
      {{"show", "--dry-run", kFile}, "unknown option '--dry-run' for show"},
      {{"sections"}, "usage: cfgtool sections FILE"},
      {{"keys", kFile}, "usage: cfgtool keys FILE SECTION"},
      {{"get", kFile}, "usage: cfgtool get FILE SECTION [KEY]"},
      {{"check"}, "usage: cfgtool check FILE..."},
      {{"diff", kFile}, "usage: cfgtool diff A B"},
      {{"set", kFile, "system", "model"}, "usage: cfgtool set FILE SECTION KEY VALUE"},
      {{"set", "--dry-run", kFile, "s", "k", "v"}, "unknown option '--dry-run' for set"},
      {{"del", kFile}, "usage: cfgtool del FILE SECTION [KEY]"},
      {{"batch", kFile, kFile}, "usage: cfgtool batch [-f SCRIPT] FILE"},
      {{"batch", "-f"}, "-f needs a SCRIPT"},
      {{"update", kFile}, "usage: cfgtool update [--dry-run] FILE UPDATE [FLAG]"},
      {{"restore", kFile, kFile, kFile, kFile},
       "usage: cfgtool restore [--dry-run] FILE DEFAULTS [FLAG]"},
      {{"recover"}, "usage: cfgtool recover FILE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    // Usage errors have status 2 to themselves, apart from 1 and 3, and print nothing on standard
    // output.
    ExpectRun(c.args, 2, "", std::string("cfgtool: ") + c.err + " (see cfgtool --help)\n");
  }
  ExpectUntouched();
}

TEST_F(CfgtoolTest, HelpAndVersionPrintAndTouchNothing) {
  sb::RunResult help = Cfgtool({"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind from position 0 can match only at the very start, so this asks whether the text begins
  // with the usage line.
  EXPECT_EQ(help.out.rfind("usage: cfgtool [-v] [-w SECONDS] COMMAND [OPTIONS] ARGS...\n", 0), 0u);
  EXPECT_NE(help.out.find("\nExit status:\n  0  done"), std::string::npos);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(Cfgtool({"-h"}).out, help.out);

  sb::RunResult version = Cfgtool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("cfgtool ") + PLEXA_VERSION + "\n");
  EXPECT_EQ(version.err, "");
  ExpectUntouched();
}

// A script must not take a full disk or a closed pipe for success.
TEST_F(CfgtoolTest, UnwrittenStandardOutputFailsTheRun) {
  // kOther has to differ from kFile, or diff would print nothing and lose nothing. As it is, its
  // usual status 1 must give way to 3.
  ASSERT_TRUE(sb::WriteFile(kOther, Framed("model=X\n")));
  const std::vector<std::vector<std::string>> printing = {
      {"sections", kFile},
      {"keys", kFile, "network"},
      {"get", kFile, "network"},
      {"get", kFile, "network", "ip"},
      {"show", kFile},
      {"show", "--format=sh", kFile},
      {"show", "--format=json", kFile},
      {"show", "--format=lines", kFile},
      {"check", kFile},
      {"diff", kFile, kOther},
      {"update", "--dry-run", kFile, kOther},
      {"--help"},
      {"--version"},
  };
  for (const auto& args : printing) {
    SCOPED_TRACE(args[0] + " " + args.back());
    // Every write to /dev/full fails as on a full disk, though opening it works.
    sb::RunResult r = sb::RunProgramWritingTo("/dev/full", CFGTOOL_PATH, args);
    // Only the last line of the error text is compared below, since check first writes its
    // warnings about kFile there.
    EXPECT_EQ(r.status, 3);
    // The reason is known when the last flush fails, not when an earlier
    // write did (the long help text).
    EXPECT_EQ(LastLine(r.err).rfind("cfgtool: cannot write standard output", 0), 0u) << r.err;
  }
  // Nothing printed, nothing lost.
  sb::RunResult r =
      sb::RunProgramWritingTo("/dev/full", CFGTOOL_PATH, {"set", kFile, "a", "b", "c"});
  // set prints nothing, so the full device must not turn a change that worked into a failure.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace cfgtool_test
