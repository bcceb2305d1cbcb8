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

// The replacement is made at the first match of from, and that match has to start a line. "port=
// 554 \n" is accepted, but "port=80\n" is first found inside "http_port=80\n", so it is reported
// and the text comes back unchanged. The end of the match is not checked, so from needs its own
// "\n" to stand for whole lines.
std::string CamSavedWith(const std::string& from, const std::string& to) {
  std::string text = kCamSaved;
  size_t at = text.find(from);
  // A match at 0 is the start of a line with no newline before it; testing at > 0 first keeps
  // text[at - 1] from reading before the text.
  if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) {
    ADD_FAILURE() << "no line " << from << " in kCamSaved";
    return text;
  }
  // The length replaced is that of from, so to may be longer or shorter, and an empty to takes the
  // lines out.
  return text.replace(at, from.size(), to);
}

// Status, standard output and standard error come back separately, so a test can check that a
// message went to the right stream.
sb::RunResult Cfgtool(const std::vector<std::string>& args, const std::string& stdin_text) {
  return sb::RunProgram(CFGTOOL_PATH, args, stdin_text);
}

// Both streams are compared whole, so one extra warning fails the run. The checks are EXPECT, not
// ASSERT: a wrong status still shows the two texts, and a table of cases goes on with its next
// row.
void ExpectRun(const std::vector<std::string>& args, int status, const std::string& out,
               const std::string& err, const std::string& stdin_text) {
  sb::RunResult r = Cfgtool(args, stdin_text);
  EXPECT_EQ(r.status, status);
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, err);
}

// The text may end with a newline or not: "a\nb\n" and "a\nb" both give "b". An empty text gives
// an empty line, and so does one that ends with a blank line, such as "a\n\n".
std::string LastLine(const std::string& text) {
  size_t end = text.size();
  if (end > 0 && text[end - 1] == '\n') --end;
  // The search starts before end, so the closing newline just dropped is not taken for the start
  // of the line. In "a\nb\n" end is 3, the search from 2 finds the newline at 1, and the line
  // starts at 2.
  size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  start = start == std::string::npos ? 0 : start + 1;
  return text.substr(start, end - start);
}

namespace {

// A section that comes twice, keys that do, and a section without keys.
const std::string kTwice = Framed(
    "[net]\nip=1\nip=2\n"
    "[empty]\n"
    "[net]\ngw=3\n");

// Where this cannot be run, the whole JSON test is skipped, not failed.
const char kPython[] = "/usr/bin/python3";

// The output differs from kCam: the comment and the blank before "=" in "port = 554 " are gone.
// The blanks inside the value, the empty title and both http_port lines stay.
TEST_F(CfgtoolTest, ShowPrintsTheDocumentInTheWritersForm) {
  ExpectRun({"show", kFile}, 0, kCamSaved, "");
  ExpectUntouched();
}

// get adds one newline to the stored bytes and changes nothing else, so an empty title prints as
// an empty line. The blank before "=" in the file is not part of the name: the key is found as
// "port".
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
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    ExpectRun({"get", kFile, c.section, c.key}, 0, c.out, "");
  }
  ExpectUntouched();
}

// sections, keys and get of a section list what the store's lookups find:
// a repeated section or key once, with its first value.
TEST_F(CfgtoolTest, ListingsShowWhatLookupsFind) {
  // A lookup stops at the first [net] and at its first ip, so keys prints ip once, get prints
  // ip=1, and gw=3 from the second [net] appears in neither. [empty] exists without keys: that is
  // status 0 with no output, while a section that is not there ends with 1.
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
  // Names are matched with their case, so System and IP are not found although system and ip are
  // there. Control bytes come out as text: the newline in "net\nwork" is printed as \x0a and the
  // escape byte as \x1b, which keeps the report on one line and the terminal unaffected. The same
  // holds for a file name.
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
      // After "--", "--help" is a name.
      {{"get", kFile, "network", "--", "--help"},
       "cfgtool: /tmp/cfg/cam.cfg: no key --help in section [network]\n"},
      {{"show", "/tmp/cfg/a\nb.cfg"}, "cfgtool: /tmp/cfg/a\\x0ab.cfg: no such file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    ExpectRun(c.args, 1, "", c.err);
  }
  ExpectUntouched();
}

TEST_F(CfgtoolTest, ShowFormats) {
  // kTwice shows how the formats treat repeats. ini prints both [net] sections as they are; lines
  // and json number the later ones, as ip#2 and net#2; sh leaves them out without a warning.
  // [empty] has no line in lines and is {} in json. With a SECTION operand the first [net] alone
  // is shown, without gw.
  ASSERT_TRUE(sb::WriteFile(kOther, kTwice));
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
      {{"show", "--format=ini", kOther, "net"}, "\n[net]\nip=1\nip=2\n"},
      {{"show", "--", kFile}, kCamSaved},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    ExpectRun(c.args, 0, c.out, "");
  }
}

// Values (and names) holding every kind of byte a file can hold.
struct OddValue {
  // Letters, digits and underscores only: the shell test appends the key to "CFG_odd_" and expects
  // that very variable name.
  const char* key;
  const char* value;
};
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

// After the odd values comes a section whose name is odd itself: it holds bytes outside ASCII, a
// blank and a dot, and its key holds a "-". Tests that use this file thus cover how names are
// written too. Framed adds the [system] and [end] sections the store asks for.
std::string OddFile() {
  std::string middle = "[odd]\n";
  for (const OddValue& v : kOddValues) middle += std::string(v.key) + "=" + v.value + "\n";
  return Framed(middle + "[caf\xc3\xa9 \xff.x]\nk-1=v\n");
}

// eval of the sh output in a POSIX shell gives back every value exactly.
TEST_F(CfgtoolTest, ShFormatEvaluatesToEveryValueByteForByte) {
  // The file is replaced as a whole, so the variables read below come from OddFile and not from
  // the hand-written text.
  ASSERT_TRUE(sb::WriteFile(kFile, OddFile()));
  sb::RunResult shown = Cfgtool({"show", "--format=sh", kFile});
  ASSERT_EQ(shown.status, 0);
  ASSERT_EQ(shown.err, "");

  // printf repeats its format for each argument, which puts one value on a line; echo would not
  // do, as some shells expand backslashes in it. Status 9 marks output that eval itself refused.
  // The loop builds script and expected in the same order, so the two have to grow together.
  std::string script = "eval \"$1\" || exit 9\nprintf '%s\\n'";
  std::string expected;
  for (const OddValue& v : kOddValues) {
    // The double quotes keep the shell from splitting the value at blanks or expanding * and ? in
    // it; without them the comparison would fail on values that were in fact restored.
    script += std::string(" \"$CFG_odd_") + v.key + "\"";
    expected += std::string(v.value) + "\n";
  }
  // Each byte that cannot stand in a variable name becomes one underscore. Between "caf" and "x"
  // the section name has five: the two bytes of the accented letter, the blank, \xff and the dot.
  // The "-" of k-1 is replaced in the same way.
  script += " \"$CFG_caf_____x_k_1\"";
  expected += "v\n";
  for (const char* shell : {"/bin/sh", "/bin/bash"}) {
    // A shell that is not installed is passed over, so the test also runs on systems without bash.
    if (access(shell, X_OK) != 0) continue;
    SCOPED_TRACE(shell);
    // After the script, "sh" becomes $0 and the output of cfgtool becomes $1, the text that eval
    // reads. Passed as an argument, it needs no further quoting here.
    sb::RunResult r = sb::RunProgram(shell, {"-c", script, "sh", shown.out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
  }
}

// Two names that map to one variable: the first keeps it.
TEST_F(CfgtoolTest, ShFormatLeavesOutANameWhoseVariableIsTaken) {
  // The dot of [a.b] becomes an underscore, so c of both sections maps to CFG_a_b_c. The first in
  // file order keeps it with the value 1. The rest of [a_b] is not dropped: d has a free variable
  // and is printed. The status stays 0, and the warning goes to standard error, away from what a
  // script would eval.
  ASSERT_TRUE(sb::WriteFile(kFile, Framed("[a.b]\nc=1\n[a_b]\nc=2\nd=3\n")));
  sb::RunResult r = Cfgtool({"show", "--format=sh", kFile});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "CFG_system_dvr='plexa9000'\nCFG_a_b_c='1'\nCFG_a_b_d='3'\nCFG_end_dvr='plexa9000'\n");
  EXPECT_EQ(r.err,
            "cfgtool: /tmp/cfg/cam.cfg: warning: c in [a_b] left out: CFG_a_b_c already holds c "
            "in [a.b]\n");
}

// What show --format=lines prints, batch takes back: every value comes
// back byte for byte. A name with "." is split where the file has such a
// section; a repeated name (shown "#N") is skipped, with a warning: the
// store never reads it.
TEST_F(CfgtoolTest, BatchTakesBackTheLinesShowPrints) {
  // This is OddFile without its last section. That section has a dot in its name, and the target
  // of this case has no such section by which batch could split the line.
  std::string odd = "[odd]\n";
  for (const OddValue& v : kOddValues) odd += std::string(v.key) + "=" + v.value + "\n";
  // Taken before the loop, which overwrites kFile in its first pass. The third case keeps the part
  // before network.http_port#2 and adds the end.dvr line that follows it. The skipped line is the
  // seventh: two of system, then ip, port, title and http_port of network.
  const std::string kCamLines = Cfgtool({"show", "--format=lines", kFile}).out;
  struct {
    const char* name;
    std::string source;
    // In the dots case the target already has [a.b], so the line a.b.c.d=1 sets the key c.d there.
    std::string target;  // before the batch
    // Left empty when the target should show the same lines as the source.
    std::string lines;   // show --format=lines of the target after it
    std::string err;
  } const cases[] = {
      {"every byte a value holds", Framed(odd), Framed(""), "", ""},
      {"names with dots", Framed("[a.b]\nc.d=1\n[x]\ny.z=2\n"), Framed("[a.b]\n"), "", ""},
      {"repeated names", kCam, Framed(""),
       kCamLines.substr(0, kCamLines.find("network.http_port#2")) + "end.dvr=plexa9000\n",
       "cfgtool: /tmp/cfg/other.cfg: batch line 7: warning: network.http_port#2 skipped: show "
       "marks a repeated name so, and the store never reads it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sb::WriteFile(kFile, c.source));
    ASSERT_TRUE(sb::WriteFile(kOther, c.target));
    sb::RunResult shown = Cfgtool({"show", "--format=lines", kFile});
    ASSERT_EQ(shown.status, 0);
    // The output of show is passed on unchanged as standard input, where batch reads its script
    // when no -f is given.
    ExpectRun({"batch", kOther}, 0, "", c.err, shown.out);
    ExpectRun({"show", "--format=lines", kOther}, 0, c.lines.empty() ? shown.out : c.lines, "");
  }
}

// Two lowercase digits a byte, as hex() of Python's bytes prints them, so that both sides of the
// JSON test can be compared as text. The byte \xe9 gives 14 and 9, thus "e9".
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  // The bytes are taken as unsigned: with a signed char, those from 0x80 up would be negative and
  // the shift would index before kDigits.
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// The json output is strict JSON (UTF-8), and every name and value decodes
// back to its bytes.
TEST_F(CfgtoolTest, JsonFormatParsesAndKeepsEveryByte) {
  // Python serves as an independent JSON parser. Without it no part of this test runs.
  if (access(kPython, X_OK) != 0) GTEST_SKIP() << "no " << kPython;
  ASSERT_TRUE(sb::WriteFile(kFile, OddFile()));
  sb::RunResult shown = Cfgtool({"show", "--format=json", kFile});
  ASSERT_EQ(shown.status, 0);
  ASSERT_EQ(shown.err, "");

  // A first pass through a plain parser: if the output is not JSON, its message shows where. The
  // decoding below then checks the content.
  sb::RunResult tool = sb::RunProgram(kPython, {"-m", "json.tool"}, shown.out);
  EXPECT_EQ(tool.status, 0) << tool.err;

  const char kDecode[] =
      "import json, sys\n"
      "doc = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
      "b = lambda s: s.encode('utf-8', 'surrogateescape').hex()\n"
      "for s, keys in doc.items():\n"
      "    for k, v in keys.items():\n"
      "        print(b(s), b(k), b(v))\n";
  // The expected lines follow the file: the [system] key from Framed, the odd values, the oddly
  // named section, then [end].
  std::string expected = Hex("system") + " " + Hex("dvr") + " " + Hex("plexa9000") + "\n";
  for (const OddValue& v : kOddValues) {
    // The empty value leaves a blank at the end of its line, just as print does with an empty last
    // argument.
    expected += Hex("odd") + " " + Hex(v.key) + " " + Hex(v.value) + "\n";
  }
  expected += Hex("caf\xc3\xa9 \xff.x") + " " + Hex("k-1") + " " + Hex("v") + "\n";
  expected += Hex("end") + " " + Hex("dvr") + " " + Hex("plexa9000") + "\n";
  sb::RunResult decoded = sb::RunProgram(kPython, {"-c", kDecode}, shown.out);
  EXPECT_EQ(decoded.status, 0) << decoded.err;
  EXPECT_EQ(decoded.out, expected);
}

// A file that loads gets one line on standard output: "ok", or its
// warnings (what the store shadows, keeps or drops) one after another.
TEST_F(CfgtoolTest, CheckWarnsOnOneLineAboutWhatSurprises) {
  // Used within a longer expected line. The warnings of a file follow one "warning: " and are
  // joined by "; ".
  const char kShadows[] =
      "key http_port comes 2 times in [network] (the store reads the first only)";
  // The rows also fix the finer rules. The comment count includes the one after "[system]", so ";
  // top", "; main" and "# note" make 3, and one comment is worded in the singular. In [osd] the "
  // ; east" of title is warned about, but the # in a#b is not.
  struct {
    const char* name;
    std::string text;
    std::string warnings;  // empty: ok
  } const cases[] = {
      {"nothing to say", Framed("[net]\nip=1\n"), ""},
      {"the hand-written file", kCam,
       std::string(
           "the value of port in [network] has blanks at its ends (the store keeps them); ") +
           kShadows + "; 1 comment from line 1 on (the next save drops it)"},
      {"repeated names", kTwice + "[end]\ndvr=plexa9000\n",
       "key ip comes 2 times in [net] (the store reads the first only); section [net] comes 2 "
       "times (the store reads the first only); section [end] comes 2 times (the store reads the "
       "first only)"},
      {"comment lines and a comment after a section name",
       "; top\n[system] ; main\ndvr=plexa9000\n  # note\n[end]\ndvr=plexa9000\n",
       "3 comments from line 1 on (the next save drops them)"},
      {"what looks like a comment in a value", Framed("[osd]\ntitle=Gate 1 ; east\nurl=a#b\n"),
       "the value of title in [osd] holds what looks like a comment (the store keeps it as part of "
       "the value)"},
      {"DOS line ends", "[system]\r\ndvr=plexa9000\r\n[end]\r\ndvr=plexa9000\r\n",
       "DOS (CRLF) line ends (the next save writes LF only)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sb::WriteFile(kFile, c.text));
    // Warnings leave the status at 0: the file loads, and a script that tests the status goes on.
    ExpectRun({"check", kFile}, 0,
              std::string("/tmp/cfg/cam.cfg: ") +
                  (c.warnings.empty() ? "ok" : "warning: " + c.warnings) + "\n",
              "");
  }
}

// A file the store refuses is reported with the line (the reader's count)
// and the reason in words; check prints the same on standard output.
TEST_F(CfgtoolTest, InvalidFilesAreReportedWithLineAndReason) {
  const char kHeader[] =
      "the first section must be [system] with dvr=plexa9000 first, or [oxlen] with "
      "device=oxlentech first";
  const char kTail[] =
      "the last section must be [end] with dvr=plexa9000 first, or [tail] with device=oxlentech "
      "first";
  struct {
    const char* name;
    std::string text;
    int line;  // 0: none
    std::string why;
  } const cases[] = {
      {"malformed line", Framed("broken\n"), 3, "no \"=\" after the key name"},
      {"key line without a name", Framed("[net]\n=1\n"), 4,
       "a key line without a name (it starts with \"=\")"},
      {"section name not closed", Framed("[net\n"), 3, "no \"]\" after the section name"},
      {"text after a section name", Framed("[net] x\n"), 3,
       "text after the \"]\" of the section name"},
      {"value too long", Framed("[net]\nk=" + std::string(256, 'v') + "\n"), 4,
       "a value longer than 255 characters"},
      {"key name too long", Framed("[net]\n" + std::string(49, 'k') + "=1\n"), 4,
       "a key name longer than 48 characters"},
      {"wrong signature", "[system]\ndvr=plexa9001\n[end]\ndvr=plexa9000\n", 2, kHeader},
      {"no tail section", "[system]\ndvr=plexa9000\n", 2, kTail},
      {"text before the first section", "garbage\n" + Framed(""), 1,
       "the first line that is not blank or a comment does not start a section (\"[\")"},
      {"XML", "<cfg>\n" + Framed(""), 1, "text before the first section"},
      {"blank CRLF line first", "\r\n" + Framed(""), 1,
       "a line holding only a carriage return before the first section: the file has DOS (CRLF) "
       "line ends; convert it with: sed -i 's/\\r$//' /tmp/cfg/cam.cfg"},
      {"no section at all", "; empty\n", 0, "file holds no section (9006)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sb::WriteFile(kFile, c.text));
    // A file without any section has no line to point at. show then prints the reason alone, while
    // check still puts "error: " before it.
    std::string where = c.line > 0 ? "error at line " + std::to_string(c.line) + ": " : "";
    // Two commands with different output, both of which load the file first: neither prints
    // anything before the error.
    for (const char* command : {"show", "sections"}) {
      ExpectRun({command, kFile}, 3, "", "cfgtool: /tmp/cfg/cam.cfg: " + where + c.why + "\n");
    }
    // check treats the verdict as its result, so it goes to standard output and standard error
    // stays empty. No -bak lies beside kFile here, hence the ending; the other endings are in
    // CheckOfManyFiles.
    ExpectRun(
        {"check", kFile}, 3,
        "/tmp/cfg/cam.cfg: " + (c.line > 0 ? where : "error: ") + c.why + "; no usable -bak copy\n",
        "");
    // A file that is refused is left exactly as it was, neither repaired nor rewritten.
    EXPECT_EQ(sb::ReadFileOr(kFile), c.text);
  }
  // With -v, the store's own line (through plexa_kel_log) comes first.
  ASSERT_TRUE(sb::WriteFile(kFile, cases[0].text));
  EXPECT_EQ(Cfgtool({"-v", "show", kFile}).err,
            "CFS 2: [CConfig line 2150] Invalid File Format, No \"=\" operator Follow KeyName, "
            "Error Line = 3\n"
            "cfgtool: /tmp/cfg/cam.cfg: error at line 3: no \"=\" after the key name\n");
}

// One line a file on standard output, the worst status; a failing file
// says whether its -bak copy would load. Nothing goes to standard error.
TEST_F(CfgtoolTest, CheckOfManyFiles) {
  const char kBroken[] = "/tmp/cfg/broken.cfg";
  const char kBothBroken[] = "/tmp/cfg/both.cfg";
  // The files cover the possible endings: kOther loads, kBroken is invalid and kMissing absent
  // with a good -bak each, and kBothBroken is invalid with a -bak that is invalid too.
  ASSERT_TRUE(sb::WriteFile(kOther, Framed("")));
  ASSERT_TRUE(sb::WriteFile(kBroken, "garbage\n"));
  ASSERT_TRUE(sb::WriteFile(std::string(kBroken) + "-bak", Framed("")));
  ASSERT_TRUE(sb::WriteFile(kBothBroken, Framed("broken\n")));
  ASSERT_TRUE(sb::WriteFile(std::string(kBothBroken) + "-bak", "garbage\n"));
  ASSERT_TRUE(sb::WriteFile(std::string(kMissing) + "-bak", Framed("")));
  // Ends with the newline that closes the line of the file, so the expected texts below add none
  // after it.
  const char kBackupLoads[] = "; its -bak copy loads ('cfgtool recover' puts it back)\n";
  struct {
    std::vector<std::string> files;
    // A missing file counts as 1 and an invalid one as 3, and the highest wins wherever it stands:
    // broken, good and missing together give 3.
    int status;
    std::string out;
  } const cases[] = {
      {{kOther, kOther}, 0, "/tmp/cfg/other.cfg: ok\n/tmp/cfg/other.cfg: ok\n"},
      {{kOther, kMissing},
       1,
       std::string("/tmp/cfg/other.cfg: ok\n/tmp/cfg/none.cfg: error: no such file") +
           kBackupLoads},
      {{kBroken, kOther, kMissing},
       3,
       std::string("/tmp/cfg/broken.cfg: error at line 1: the first line that is not blank or a "
                   "comment does not start a section (\"[\")") +
           kBackupLoads + "/tmp/cfg/other.cfg: ok\n/tmp/cfg/none.cfg: error: no such file" +
           kBackupLoads},
      {{kBothBroken},
       3,
       "/tmp/cfg/both.cfg: error at line 3: no \"=\" after the key name; its -bak copy does not "
       "load either\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    std::vector<std::string> args = {"check"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    ExpectRun(args, c.status, c.out, "");
  }
}

// kFile is the first operand in all the cases, so "-" marks what only it has and "+" what only
// kOther has.
TEST_F(CfgtoolTest, DiffPrintsChangesInFileOrder) {
  // The documents are compared, not their text: kCam against its saved form gives 0 although the
  // comment and blanks differ. A changed value is a "-" line followed by its "+" line. A section
  // that one side lacks is named first, then its keys. Repeats are matched by their number, so the
  // second http_port is compared with the second, and a second [network] counts as a new section
  // network#2.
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
  // The missing file is tried as first and as second operand, and the message names the file at
  // fault in both places.
  ASSERT_TRUE(sb::WriteFile(kOther, Framed("broken\n")));
  struct {
    std::vector<std::string> args;
    const char* err;
  } const cases[] = {
      {{"diff", kFile, kMissing}, "cfgtool: /tmp/cfg/none.cfg: no such file\n"},
      {{"diff", kMissing, kFile}, "cfgtool: /tmp/cfg/none.cfg: no such file\n"},
      {{"diff", kOther, kFile},
       "cfgtool: /tmp/cfg/other.cfg: error at line 3: no \"=\" after the key name\n"},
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
  // Opening a FIFO to read waits for a writer, and none comes here: a command that opened it would
  // hang the test instead of failing it.
  ASSERT_EQ(mkfifo(kFifo, 0600), 0);
  // The link leads to a device without an end. The message says "a device", so it is the target of
  // the link that is judged, not the link itself.
  ASSERT_EQ(symlink("/dev/zero", "/tmp/cfg/zero"), 0);
  const char kNoFile[] = "cfgtool: /tmp/cfg/none.cfg: no such file\n";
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
      {{"show", kDir}, 3, "cfgtool: /tmp/cfg: cannot be read: a directory\n"},
      {{"show", kFifo}, 3, "cfgtool: /tmp/cfg/fifo: cannot be read: a FIFO\n"},
      {{"show", "/tmp/cfg/zero"}, 3, "cfgtool: /tmp/cfg/zero: cannot be read: a device\n"},
      {{"set", kFifo, "a", "b", "c"}, 3, "cfgtool: /tmp/cfg/fifo: cannot be read: a FIFO\n"},
      {{"update", kFile, kFifo}, 3, "cfgtool: /tmp/cfg/fifo: cannot be read: a FIFO\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    ExpectRun(c.args, c.status, "", c.err);
    // Checked after each command, so that the trace names the one that created the file, and a
    // file left by one cannot change the result of the next.
    EXPECT_FALSE(sb::Exists(kMissing));
  }
  ExpectUntouched();
}

// Wrong usage is status 2, apart from 1 for what is not there and 3 for trouble with a file, and
// it prints nothing on standard output.
TEST_F(CfgtoolTest, UsageErrors) {
  // The wait of 3601 is one past the limit. "-abc" is reported as '-a' because short options are
  // read letter by letter. An option that exists is still refused by a command that does not take
  // it, as --dry-run by show.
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
      {{"show", kFile, "-x"}, "unknown option '-x'"},
      {{"--bogus", "show", kFile}, "unknown option '--bogus'"},
      {{"update", kFile, kFile, "--dry-run=yes"}, "option '--dry-run' takes no value"},
      // A value that starts with "-" and a letter comes after "--".
      {{"set", kFile, "osd", "title", "-abc"}, "unknown option '-a'"},
      {{"show", "--format=xml", kFile}, "unknown format 'xml': ini, sh, json or lines"},
      {{"show", "--format"}, "unknown format '': ini, sh, json or lines"},
      {{"show", "--dry-run", kFile}, "unknown option '--dry-run' for show"},
      {{"sections"}, "usage: cfgtool sections FILE"},
      {{"keys", kFile}, "usage: cfgtool keys FILE SECTION"},
      {{"get", kFile}, "usage: cfgtool get [--default=VALUE] FILE SECTION [KEY]"},
      {{"get", kFile, "system", "--default"}, "--default needs a VALUE"},
      {{"get", "--default=x", kFile, "system"}, "--default needs a KEY"},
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
    ExpectRun(c.args, 2, "", std::string("cfgtool: ") + c.err + " (see cfgtool --help)\n");
  }
  ExpectUntouched();
}

TEST_F(CfgtoolTest, HelpAndVersionPrintAndTouchNothing) {
  sb::RunResult help = Cfgtool({"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 tries the start of the text alone, so a result of 0 means that the help
  // begins with this line.
  EXPECT_EQ(help.out.rfind("usage: cfgtool [-v] [-q] [-w SECONDS] COMMAND [OPTIONS] ARGS...\n", 0),
            0u);
  EXPECT_NE(help.out.find("\nExit status:\n  0  done"), std::string::npos);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(Cfgtool({"-h"}).out, help.out);

  sb::RunResult version = Cfgtool({"--version"});
  EXPECT_EQ(version.status, 0);
  // The version comes from the header, so a new release needs no change here.
  EXPECT_EQ(version.out, std::string("cfgtool ") + PLEXA_VERSION + "\n");
  EXPECT_EQ(version.err, "");
  ExpectUntouched();
}

// "cfgtool COMMAND --help" (or "--help COMMAND", or --help among the
// operands) prints that command's usage and touches nothing.
TEST_F(CfgtoolTest, EveryCommandHasItsOwnHelp) {
  // The loop tries the names listed here; a new command has to be added by hand.
  const char* const kCommands[] = {"sections", "keys", "get",   "show",   "check",   "diff",
                                   "set",      "del",  "batch", "update", "restore", "recover"};
  for (const char* command : kCommands) {
    SCOPED_TRACE(command);
    sb::RunResult help = Cfgtool({command, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // The blank after the command makes the name end there, so a longer name that starts the same
    // does not pass.
    EXPECT_EQ(
        help.out.rfind(std::string("usage: cfgtool [-v] [-q] [-w SECONDS] ") + command + " ", 0),
        0u)
        << help.out;
    EXPECT_NE(help.out.find("See cfgtool --help"), std::string::npos);
    EXPECT_EQ(Cfgtool({"-h", command}).out, help.out);
    // The operands are not counted or looked at once --help is among them: "x" would be one too
    // many for some of these commands.
    EXPECT_EQ(Cfgtool({command, kFile, "--help", "x"}).out, help.out);
  }
  EXPECT_NE(Cfgtool({"get", "--help"}).out.find("--default=VALUE"), std::string::npos);
  ExpectUntouched();
}

// Options stand anywhere, and their values follow "=", come as the next
// word, or are joined to a short option.
TEST_F(CfgtoolTest, OptionsGoBeforeOrAfterTheOperands) {
  const std::string kSh = Cfgtool({"show", "--format=sh", kFile}).out;
  // All the runs below are compared with this output; if it were empty, their agreement would
  // prove little.
  ASSERT_NE(kSh, "");
  // "-vq" joins two short options, and "-w5" joins an option to its value. None of the placements
  // may change the output or add a line to standard error.
  const std::vector<std::vector<std::string>> same = {
      {"show", kFile, "--format=sh"},
      {"show", kFile, "--format", "sh"},
      {"--format=sh", "show", kFile},
      {"-w5", "show", kFile, "--format=sh"},
      {"show", "-w", "5", kFile, "--format", "sh"},
      {"show", kFile, "--wait=5", "--format=sh", "-vq"},
      {"show", "--format=sh", "--", kFile},
  };
  for (const auto& args : same) {
    SCOPED_TRACE(args[0] + " " + args[1] + " " + args.back());
    ExpectRun(args, 0, kSh, "");
  }
  // 0 is a valid wait, the lowest, and may come after the operands.
  ExpectRun({"get", kFile, "network", "ip", "-w", "0"}, 0, "192.168.1.88\n", "");
  // "-f -" names standard input as the script. A script with nothing but a comment is a success
  // that prints nothing.
  ExpectRun({"batch", kFile, "-f", "-"}, 0, "", "", "# nothing\n");
}

// -q: the exit status alone tells; check prints nothing either.
TEST_F(CfgtoolTest, QuietGivesTheStatusOnly) {
  // c of [a_b] maps to a variable that is taken, which gives a warning without -q. The last case
  // expects the same output with that warning left out.
  ASSERT_TRUE(sb::WriteFile(kOther, Framed("[a.b]\nc=1\n[a_b]\nc=2\n")));
  // -q silences messages, including those about usage, but not the data asked for: get and show
  // still print. check prints nothing, since its lines are the message. A key name with "=" in it
  // is refused with 3.
  struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } const cases[] = {
      {{"-q", "get", kFile, "video", "fps"}, 1, ""},
      {{"get", kMissing, "system", "dvr", "--quiet"}, 1, ""},
      {{"-q", "check", kFile, kMissing}, 1, ""},
      {{"-q", "frob"}, 2, ""},
      {{"set", "-q", kFile, "network", "a=b", "1"}, 3, ""},
      {{"-q", "get", kFile, "network", "ip"}, 0, "192.168.1.88\n"},
      {{"-q", "show", "--format=sh", kOther},
       0,
       "CFG_system_dvr='plexa9000'\nCFG_a_b_c='1'\nCFG_end_dvr='plexa9000'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    ExpectRun(c.args, c.status, c.out, "");
  }
  ExpectUntouched();
}

// "-" reads standard input where a file is only read; nothing is left in
// /tmp, and the -bak of a file named "-" is never looked for.
TEST_F(CfgtoolTest, DashIsStandardInputForReads) {
  // Taken before the runs and compared after them. The listing does not go into /tmp/cfg, so
  // writing kOther there leaves it the same; -A includes names that start with a dot, so a hidden
  // temporary file would show.
  const std::string before = sb::RunProgram("/bin/ls", {"-A", "/tmp"}).out;
  ASSERT_TRUE(sb::WriteFile(kOther, Framed("model=X\n")));
  // Either side of diff may be standard input, and check takes it among other files. The line for
  // an invalid "-" ends after the reason, without the remark on a -bak that a named file gets.
  // Empty input is treated as a file without a section, status 3.
  struct {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out;
    std::string err;
  } const cases[] = {
      {{"get", "-", "system", "model"}, kCam, 0, "VUK-R210\n", ""},
      {{"show", "--format=lines", "-", "system"},
       kCam,
       0,
       "system.dvr=plexa9000\nsystem.model=VUK-R210\n",
       ""},
      {{"sections", "-"}, kCam, 0, "system\nnetwork\nend\n", ""},
      {{"keys", "-", "end"}, kCam, 0, "dvr\n", ""},
      {{"diff", kOther, "-"}, Framed("model=Y\n"), 1, "-system.model=X\n+system.model=Y\n", ""},
      {{"diff", "-", kFile}, kCam, 0, "", ""},
      {{"check", "-", kOther}, Framed(""), 0, "-: ok\n/tmp/cfg/other.cfg: ok\n", ""},
      {{"check", "-"},
       Framed("broken\n"),
       3,
       "-: error at line 3: no \"=\" after the key name\n",
       ""},
      {{"get", "-", "system", "model"}, "", 3, "", "cfgtool: -: file holds no section (9006)\n"},
      // A change never takes standard input for FILE: "-" is a name there.
      {{"set", "-", "system", "model", "X"}, kCam, 1, "", "cfgtool: -: no such file\n"},
      {{"update", kFile, "-"}, kCam, 1, "", "cfgtool: -: no such file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    ExpectRun(c.args, c.status, c.out, c.err, c.input);
  }
  EXPECT_EQ(sb::RunProgram("/bin/ls", {"-A", "/tmp"}).out, before);
  ExpectUntouched();
}

// get --default VALUE: the value for a key or section that is not there, as
// git config --default; a file that is not there is still an error.
TEST_F(CfgtoolTest, GetDefaultStandsForWhatIsNotThere) {
  // The default stands in for a missing key and for a missing section alike. A title that is there
  // but empty prints an empty line, not the default. "--default=" gives an empty default, whereas
  // "--default" with no word after it is a usage error.
  struct {
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
  } const cases[] = {
      {{"get", "--default", "1.1.1.1", kFile, "network", "gateway"}, 0, "1.1.1.1\n", ""},
      {{"get", kFile, "video", "fps", "--default=25"}, 0, "25\n", ""},
      {{"get", kFile, "video", "fps", "--default="}, 0, "\n", ""},
      {{"get", kFile, "network", "ip", "--default=1.1.1.1"}, 0, "192.168.1.88\n", ""},
      {{"get", kFile, "network", "title", "--default=x"}, 0, "\n", ""},  // there, and empty
      {{"get", kMissing, "network", "ip", "--default=x"},
       1,
       "",
       "cfgtool: /tmp/cfg/none.cfg: no such file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    ExpectRun(c.args, c.status, c.out, c.err);
  }
  ExpectUntouched();
}

// A script must not take a full disk or a closed pipe for success.
TEST_F(CfgtoolTest, UnwrittenStandardOutputFailsTheRun) {
  // kOther differs from kFile, so that diff and update --dry-run have something to print and thus
  // something to lose.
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
    // Writes to /dev/full fail as on a full disk. Output may sit in a buffer until the program
    // ends, so the last flush has to be checked as well as the writes before it.
    sb::RunResult r = sb::RunProgramWritingTo("/dev/full", CFGTOOL_PATH, args);
    // The failed write overrides the status a command would give otherwise, such as the 1 of diff
    // for files that differ.
    EXPECT_EQ(r.status, 3);
    // The reason is known when the last flush fails, not when an earlier
    // write did (the long help text).
    EXPECT_EQ(LastLine(r.err).rfind("cfgtool: cannot write standard output", 0), 0u) << r.err;
  }
  // Nothing printed, nothing lost.
  sb::RunResult r =
      sb::RunProgramWritingTo("/dev/full", CFGTOOL_PATH, {"set", kFile, "a", "b", "c"});
  // The same unwritable output does no harm to a command that prints nothing: it is lost output
  // that fails a run. This run changes kFile, so it comes after the reading commands.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace cfgtool_test
