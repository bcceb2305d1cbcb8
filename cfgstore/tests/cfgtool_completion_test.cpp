// The bash completion of cfgtool, run by bash on the cfgtool as built.
#include <unistd.h>

#include <set>
#include <sstream>

#include "cfgtool_test.h"

namespace cfgtool_test {
namespace {

const char kBash[] = "/bin/bash";

// What the completion offers for the words of a command line, the last one
// being completed: the words of COMPREPLY, one a line.
sb::RunResult Complete(const std::vector<std::string>& words) {
  std::string script =
      "cfgtool() { $CFGTOOL_EMULATOR \"$CFGTOOL\" \"$@\"; }\n"
      "source \"$1\" || exit 9\n"
      "shift\n"
      "COMP_WORDS=(\"$@\")\n"
      "COMP_CWORD=$(($# - 1))\n"
      "_cfgtool\n"
      "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  std::vector<std::string> args = {
      "-c", "CFGTOOL_EMULATOR='" CFGTOOL_EMULATOR "' CFGTOOL='" CFGTOOL_PATH "'\n" + script, "bash",
      CFGTOOL_COMPLETION};
  args.insert(args.end(), words.begin(), words.end());
  return sb::RunProgram(kBash, args);
}

std::set<std::string> Words(const std::string& text) {
  std::set<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.insert(word);
  return words;
}

// The commands --help lists: lines indented by two blanks.
std::set<std::string> HelpCommands() {
  std::set<std::string> commands;
  std::istringstream in(Cfgtool({"--help"}).out);
  for (std::string line; std::getline(in, line);) {
    if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] >= 'a' && line[2] <= 'z') {
      commands.insert(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return commands;
}

TEST_F(CfgtoolTest, BashCompletionOffersCommandsOptionsAndNames) {
  if (access(kBash, X_OK) != 0) GTEST_SKIP() << "no " << kBash;
  const std::set<std::string> kFormats = {"ini", "sh", "json", "lines"};
  struct {
    std::vector<std::string> words;
    std::set<std::string> offered;
  } const cases[] = {
      {{"cfgtool", ""}, HelpCommands()},
      {{"cfgtool", "-v", "sh"}, {"show"}},
      {{"cfgtool", "show", "--format", "=", ""}, kFormats},
      {{"cfgtool", "show", "--format", "j"}, {"json"}},
      {{"cfgtool", "get", kFile, ""}, {"system", "network", "end"}},
      {{"cfgtool", "-w", "5", "get", "--", kFile, "network", "h"}, {"http_port"}},
      {{"cfgtool", "get", "--default", "x", kFile, "s"}, {"system"}},
      {{"cfgtool", "del", kFile, "--", "system", ""}, {"dvr", "model"}},
      {{"cfgtool", "update", "--d"}, {"--dry-run"}},
      {{"cfgtool", "get", "-", ""}, {}},  // standard input is not read
  };
  for (const auto& c : cases) {
    std::string line;
    for (const std::string& word : c.words) line += "[" + word + "]";
    SCOPED_TRACE(line);
    sb::RunResult r = Complete(c.words);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Words(r.out), c.offered);
  }
  EXPECT_EQ(HelpCommands().count("recover"), 1u) << "the commands of --help read";
}

}  // namespace
}  // namespace cfgtool_test
