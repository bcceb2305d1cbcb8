// Every program's manual page against its --help (as built, in the
// sandbox): the same options, commands and exit codes. The programs and
// pages are those registered with plexa_add_man_page, listed in the
// manifest the build writes.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "man_drift.h"
#include "plexa/sandbox.h"

namespace {

namespace sb = plexa::sandbox;

struct Page {
  std::string program;  // name
  std::string path;     // the built program
  std::string page;     // its page source
};

// The manifest: "name<TAB>program<TAB>page" lines.
std::vector<Page> Registered() {
  std::vector<Page> pages;
  // A manifest that cannot be opened reads as one without lines, and the list stays empty.
  std::ifstream in(PLEXA_MAN_MANIFEST);
  for (std::string line; std::getline(in, line);) {
    size_t tab1 = line.find('\t');
    // Without a first tab, tab1 + 1 wraps to 0 and this search fails too, so the one check below
    // covers lines with no tab and with one. For "tool<TAB>/b/tool<TAB>/s/tool.1" the tabs are at
    // 4 and 12, and the program path is the 7 characters from 5.
    size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) continue;
    pages.push_back(
        {line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1)});
  }
  return pages;
}

// Test names show the program.
void PrintTo(const Page& page, std::ostream* out) { *out << page.program; }

class ManPage : public ::testing::TestWithParam<Page> {};

TEST_P(ManPage, ListsWhatHelpLists) {
  const Page& p = GetParam();
  sb::RunResult help = sb::RunProgram(p.path, {"--help"});
  // A failed run or an unreadable page ends the test here, since comparing partial text would
  // report drift that is not there.
  ASSERT_EQ(help.status, 0) << help.err;
  std::string page;
  ASSERT_TRUE(sb::ReadFile(p.page, &page)) << p.page;

  mandrift::Words from_help = mandrift::FromHelp(help.out);
  mandrift::Words from_page = mandrift::FromPage(page);
  // Two empty sets agree, so a parser that found nothing in either text would pass the comparison
  // below; these checks prevent that.
  EXPECT_FALSE(from_help.options.empty()) << "--help lists no options: read the wrong text?";
  EXPECT_FALSE(from_help.exit_codes.empty()) << "--help lists no exit codes";
  std::string drift;
  // Joined into one string so that a single failure shows all the differing words.
  for (const std::string& line : mandrift::Drift(from_help, from_page)) drift += line + "\n";
  EXPECT_EQ(drift, "") << p.page << " drifted from " << p.program << " --help";
}

INSTANTIATE_TEST_SUITE_P(Programs, ManPage, ::testing::ValuesIn(Registered()),
                         [](const ::testing::TestParamInfo<Page>& info) {
                           // Google Test accepts only letters, digits and underscores in these
                           // names and wants them unique, which binds the names in the manifest.
                           return info.param.program;
                         });

// The check itself, on small texts: each kind of drift is found and named,
// in either direction; help and page that agree give nothing.
TEST(ManDrift, FindsEachKindOfDrift) {
  // Holds near misses next to the real words: FILE-bak, a quoted -x, -section.key, and a sentence
  // with a 7 after the blank line that closes the exit paragraph. The exit list also wraps, so
  // code 2 must be found at the start of a line.
  const std::string help =
      "usage: tool [-v] COMMAND ARGS\n"
      "  get FILE KEY       the value\n"
      "  set FILE KEY VALUE store it (FILE-bak kept)\n"
      "Options:\n"
      "  -v, --verbose      more\n"
      "  --format=F         json or \"-x\" (not an option)\n"
      "diff prints -section.key=value lines (see --verbose).\n"
      "\n"
      "Exit status: 0 done; 1 not there,\n"
      "2 usage error\n"
      "\n"
      "Exits early when 7 things happen.\n";
  // The exit codes are tagged in three ways: .B after .TP, the argument of .IP, and a bare line
  // with font changes. The words -bak, -q and the --verbose under EXIT STATUS stand in prose and
  // must not be collected.
  const std::string agreeing =
      ".TH TOOL 1\n"
      ".SH SYNOPSIS\n"
      ".B tool\n"
      ".RB [ \\-v ]\n"
      ".SH COMMANDS\n"
      ".TP\n"
      ".BI \"get \" \"FILE KEY\"\n"
      "the value\n"
      ".TP\n"
      ".B set \\fIFILE KEY VALUE\\fR\n"
      ".SH OPTIONS\n"
      ".TP\n"
      ".BR \\-v \", \" \\-\\-verbose\n"
      "more; keeps\n"
      ".IR FILE \\-bak ,\n"
      "its \\-bak copy\n"
      ".TP\n"
      ".BI \\-\\-format= F\n"
      ".SH DESCRIPTION\n"
      "Works like \\fBother \\-q\\fR does.\n"
      ".SH \"EXIT STATUS\"\n"
      ".TP\n"
      ".B 0\n"
      "done (run \\-\\-verbose to see more)\n"
      ".IP 1\n"
      "not there\n"
      ".TP\n"
      "\\fB2\\fR\n"
      "usage error\n";
  // Each case changes one piece of the agreeing page; an empty from leaves it as it is. Renaming a
  // word rather than deleting it yields drift in both directions at once.
  struct {
    const char* what;
    std::string from;  // a line of the agreeing page
    std::string to;    // what it becomes
    std::vector<std::string> drift;
  } const cases[] = {
      {"agreeing", "", "", {}},
      {"option missing",
       ".BI \\-\\-format= F\n",
       ".BI \\-\\-form= F\n",
       {"option --format: in --help, not in the page",
        "option --form: in the page, not in --help"}},
      {"command missing",
       ".B set \\fIFILE KEY VALUE\\fR\n",
       ".B put \\fIFILE\\fR\n",
       {"command set: in --help, not in the page", "command put: in the page, not in --help"}},
      {"exit code missing",
       "\\fB2\\fR\n",
       "\\fB3\\fR\n",
       {"exit code 2: in --help, not in the page", "exit code 3: in the page, not in --help"}},
      {"an option only in the page's prose counts not", "Works like", "Works (-z) like", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string page = agreeing;
    // The from text must occur in the page exactly as written: otherwise find gives npos and
    // replace throws std::out_of_range. Only the first occurrence is changed.
    if (!c.from.empty()) page.replace(page.find(c.from), c.from.size(), c.to);
    mandrift::Words from_help = mandrift::FromHelp(help);
    // The help side is pinned as well, since a word missed in both texts would not show as drift.
    EXPECT_EQ(from_help.options, (std::set<std::string>{"-v", "--verbose", "--format"}));
    EXPECT_EQ(from_help.commands, (std::set<std::string>{"get", "set"}));
    EXPECT_EQ(from_help.exit_codes, (std::set<std::string>{"0", "1", "2"}));
    EXPECT_EQ(mandrift::Drift(from_help, mandrift::FromPage(page)), c.drift);
  }
}

}  // namespace
