// JSON output of the programs, read back by a real JSON parser (Python's
// json module, /usr/bin/python3) so that a test sees what a script would.
#ifndef PLEXA_JSON_LINES_H
#define PLEXA_JSON_LINES_H

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace plexa::json {

// One member's value. Strings are the bytes they stand for (a lone
// \udcXX surrogate is byte XX, as Python's "surrogateescape" reads it);
// numbers are as Python prints them (8218, 1.5); arrays hold numbers,
// space-separated, or strings, one a line; true, false and null as written.
struct Value {
  char kind = '?';  // 's' string, 'n' number, 'a' array of numbers, 'l' array of strings,
                    // 'b' bool, 'z' null
  std::string text;
  bool operator==(const Value& other) const { return kind == other.kind && text == other.text; }
};

inline void PrintTo(const Value& value, std::ostream* out) {
  *out << value.kind << ":\"" << value.text << '"';
}

using Object = std::map<std::string, Value>;

struct Parsed {
  bool ok = false;
  std::string error;                           // what the parser said when a line is no JSON object
  std::vector<Object> objects;                 // one per non-empty line
  std::vector<std::vector<std::string>> keys;  // each object's keys in their order
};

// Parses text as JSON lines: one object on every non-empty line.
Parsed ParseLines(const std::string& text);

Value String(const std::string& bytes);
Value Number(const std::string& text);

}  // namespace plexa::json

#endif  // PLEXA_JSON_LINES_H
