// What a program's --help lists against what its manual page lists: option
// words, command words and exit codes. A word one of them has and the other
// lacks is drift.
//
// Read from --help (free text, as the programs write it):
//   options   every -x or --word standing after a blank, "[", "(", "|" or
//             "," (or at a line's start) and before a blank, "=", "]", ",",
//             "|", ")" or a full stop, anywhere in the text (not "FILE-bak",
//             "-section.key");
//   commands  the first word of a line indented by exactly two blanks when
//             it is a lowercase word of two or more letters, digits and "-"
//             ("  set FILE SECTION KEY VALUE ...");
//   exit codes the numbers that open an item in the paragraph that starts
//             with a line beginning "Exit" (up to a blank line): at a line's
//             start, after "Exit status:" / "Exit:", or after ";" or ",".
// Read from the page (man(7) source, fonts and escapes taken out):
//   options   as above, in the section SYNOPSIS and in the tags (the line
//             after .TP, or .IP's argument) of the sections OPTIONS and
//             COMMANDS; prose may name other words ("its -bak copy",
//             another program's options);
//   commands  the first word of each tag (the line after .TP, or .IP's
//             argument) in the section COMMANDS;
//   exit codes the tags that are numbers in the section EXIT STATUS.
#ifndef PACKAGE_MAN_DRIFT_H
#define PACKAGE_MAN_DRIFT_H

#include <set>
#include <string>
#include <vector>

namespace mandrift {

struct Words {
  std::set<std::string> options;
  std::set<std::string> commands;
  std::set<std::string> exit_codes;
};

Words FromHelp(const std::string& help);
Words FromPage(const std::string& page);

// One line per word that only one side has, e.g.
// "--json: in --help, not in the page"; empty when they agree.
std::vector<std::string> Drift(const Words& help, const Words& page);

}  // namespace mandrift

#endif  // PACKAGE_MAN_DRIFT_H
