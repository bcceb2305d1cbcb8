// The words of --help and of a manual page, and where they differ.
#include "man_drift.h"

#include <string.h>

#include <regex>
#include <sstream>

namespace mandrift {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The character after an option is only looked at, not consumed, so it can also open the next
// match: "-v,--verbose" gives both words although one comma stands between them. The set drops
// repeats, so callers may add from overlapping texts.
void AddOptions(const std::string& text, std::set<std::string>* options) {
  static const std::regex kOption(
      R"((?:^|[\s\[(|,])(--?[A-Za-z][A-Za-z0-9-]*)(?=[\s=\],|)]|\.\s|\.?$))");
  for (std::sregex_iterator it(text.begin(), text.end(), kOption), end; it != end; ++it) {
    options->insert((*it)[1]);
  }
}

// A page line as it reads: a macro's arguments without their quotes (run
// together for the alternating-font macros .BR, .IR, ...), no font changes,
// the escapes of characters replaced by them.
std::string PlainPageText(const std::string& line) {
  static const std::regex kMacro(R"(^\.([A-Za-z]+)\s*)");
  // The closing quote is optional, so an unterminated argument runs to the end of the line. Group
  // 1 is a quoted argument, group 2 a bare word.
  static const std::regex kArgument(R"re("([^"]*)"?|(\S+))re");
  static const std::regex kFont(R"(\\f(\(..|\[[^\]]*\]|.))");
  static const std::pair<const char*, const char*> kEscapes[] = {
      {"\\-", "-"}, {"\\(aq", "'"}, {"\\(rs", "\\"}, {"\\(em", "--"}, {"\\e", "\\"}, {"\\&", ""},
  };
  std::string text = line;
  std::smatch macro;
  if (std::regex_search(line, macro, kMacro)) {
    std::string name = macro[1];
    bool alternating = name.size() == 2 && name[0] != name[1] &&
                       strchr("BIR", name[0]) != nullptr && strchr("BIR", name[1]) != nullptr;
    std::string rest = macro.suffix();
    text.clear();
    for (std::sregex_iterator it(rest.begin(), rest.end(), kArgument), end; it != end; ++it) {
      if (!text.empty() && !alternating) text += ' ';
      text += (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
    }
  }
  // Fonts go before escapes: \e becomes a backslash, and one followed by "fB" would then be
  // deleted as a font change.
  text = std::regex_replace(text, kFont, "");
  for (const auto& [from, to] : kEscapes) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, strlen(from), to);
      // Steps past the replacement, so a backslash just put in is not matched again with the text
      // behind it in the same pass.
      at += strlen(to);
    }
  }
  return text;
}

// Gives an empty string when text is empty or blank.
std::string FirstWord(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  in >> word;
  return word;
}

}  // namespace

Words FromHelp(const std::string& help) {
  static const std::regex kCommand(R"(^  ([a-z][a-z0-9-]+)(\s|$))");
  // The word boundary keeps a sentence such as "Exits early when 7 things happen." from opening
  // the exit paragraph.
  static const std::regex kExitHead(R"(^\s*Exit( status)?\b:?\s*)", std::regex::icase);
  static const std::regex kCode(R"((?:^\s*|[:;,]\s*)(\d+)\s+\S)");
  Words words;
  AddOptions(help, &words.options);
  bool in_exit = false;
  for (const std::string& line : Lines(help)) {
    std::smatch m;
    if (std::regex_search(line, m, kCommand)) words.commands.insert(m[1]);
    if (std::regex_search(line, kExitHead)) in_exit = true;
    if (line.find_first_not_of(" \t") == std::string::npos) in_exit = false;
    if (!in_exit) continue;
    // The heading becomes ":", one of the separators kCode accepts, so the first code is found
    // like the later ones: "Exit status: 0 done; 1 not there," turns into ":0 done; 1 not there,"
    // and yields 0 and 1. A continuation line has no heading and passes unchanged.
    std::string items = std::regex_replace(line, kExitHead, ":");
    for (std::sregex_iterator it(items.begin(), items.end(), kCode), end; it != end; ++it) {
      words.exit_codes.insert((*it)[1]);
    }
  }
  return words;
}

Words FromPage(const std::string& page) {
  static const std::regex kNumber(R"(^\d+$)");
  Words words;
  std::string section;
  bool tag_next = false;
  for (const std::string& raw : Lines(page)) {
    // Skipped before tag_next is touched, so a comment between .TP and its tag does not use up the
    // tag.
    if (raw.rfind(".\\\"", 0) == 0) continue;  // a comment
    if (raw.rfind(".SH", 0) == 0) {
      section = PlainPageText(raw);
      tag_next = false;
      continue;
    }
    // Takes the flag the previous line left before this line sets it anew; .TP thus marks exactly
    // one following line.
    bool tag = tag_next;
    tag_next = raw.rfind(".TP", 0) == 0;
    std::string text = PlainPageText(raw);
    // .IP carries its tag itself; without an argument it only starts another paragraph and counts
    // as no tag.
    if (raw.rfind(".IP", 0) == 0) tag = !text.empty();
    if (section == "SYNOPSIS") AddOptions(text, &words.options);
    if (!tag) continue;
    if (section == "OPTIONS" || section == "COMMANDS") AddOptions(text, &words.options);
    if (section == "COMMANDS") words.commands.insert(FirstWord(text));
    if (section == "EXIT STATUS" && std::regex_match(FirstWord(text), kNumber)) {
      words.exit_codes.insert(FirstWord(text));
    }
  }
  return words;
}

// The order is fixed: options, commands, exit codes, each with the words only in help first, and
// sorted within a group as the sets are. The tests compare the whole vector and rely on it.
std::vector<std::string> Drift(const Words& help, const Words& page) {
  std::vector<std::string> drift;
  auto compare = [&](const char* kind, const std::set<std::string>& a,
                     const std::set<std::string>& b, const char* only_a) {
    for (const std::string& word : a) {
      if (b.count(word) == 0) drift.push_back(std::string(kind) + " " + word + ": " + only_a);
    }
  };
  compare("option", help.options, page.options, "in --help, not in the page");
  compare("option", page.options, help.options, "in the page, not in --help");
  compare("command", help.commands, page.commands, "in --help, not in the page");
  compare("command", page.commands, help.commands, "in the page, not in --help");
  compare("exit code", help.exit_codes, page.exit_codes, "in --help, not in the page");
  compare("exit code", page.exit_codes, help.exit_codes, "in the page, not in --help");
  return drift;
}

}  // namespace mandrift
