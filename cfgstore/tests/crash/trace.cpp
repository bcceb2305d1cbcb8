/*
 * Turns one recorded call into a line of text, and a whole trace file back into calls. Writing
 * escapes the arguments but puts the name and both numbers out as they are; reading splits at line
 * ends and spaces first and unescapes each field after that, so an escaped space or line end
 * inside an argument cannot split it. Numbers are parsed last, from the unescaped fields.
 */
#include "trace.h"

#include <stdlib.h>

#include "plexa/sandbox.h"

namespace crash {
namespace {

// The unsigned char keeps bytes from 0x80 up positive, so they fail the range test and index kHex
// correctly. A space (0x20) becomes "%20".
void AppendEscaped(std::string* line, const std::string& field) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : field) {
    if (c > ' ' && c < 0x7f && c != '%') {
      *line += static_cast<char>(c);
    } else {
      *line += '%';
      *line += kHex[c >> 4];
      *line += kHex[c & 15];
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(const std::string& text, std::string* field) {
  field->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *field += text[i];
      continue;
    }
    // Both digits must be there: "%4" has size 2, so 0 + 2 >= 2 refuses it, while "%41" passes.
    if (i + 2 >= text.size()) return false;
    int hi = HexDigit(text[i + 1]);
    int lo = HexDigit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    *field += static_cast<char>(hi << 4 | lo);
    i += 2;
  }
  return true;
}

bool ParseNumber(const std::string& text, long long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = strtoll(text.c_str(), &end, 10);
  // strtoll stops at the first character it cannot use, so "12x" is refused here.
  return *end == '\0';
}

}  // namespace

std::string TraceLine(const Call& call) {
  std::string line = call.name + " " + std::to_string(call.result) + " " + std::to_string(call.err);
  for (const std::string& arg : call.args) {
    line += ' ';
    AppendEscaped(&line, arg);
  }
  return line + "\n";
}

bool ReadTrace(const std::string& path, std::vector<Call>* calls, std::string* why) {
  std::string text;
  calls->clear();
  if (!plexa::sandbox::ReadFile(path, &text)) {
    // A run that changed nothing may leave no trace at all.
    return true;
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      *why = "trace ends in the middle of a line";
      return false;
    }
    std::vector<std::string> fields;
    size_t pos = start;
    for (;;) {
      size_t space = text.find(' ', pos);
      // The last field of a line has no space before the line end; the search may then hit a later
      // line, so it is cut back to end.
      if (space == std::string::npos || space > end) space = end;
      std::string field;
      if (!Unescape(text.substr(pos, space - pos), &field)) {
        *why = "bad escape in trace line: " + text.substr(start, end - start);
        return false;
      }
      fields.push_back(field);
      if (space == end) break;
      pos = space + 1;
    }
    Call call;
    long long err = 0;
    if (fields.size() < 3 || !ParseNumber(fields[1], &call.result) ||
        !ParseNumber(fields[2], &err)) {
      *why = "bad trace line: " + text.substr(start, end - start);
      return false;
    }
    call.name = fields[0];
    call.err = static_cast<int>(err);
    // "fsync 0 0 3" gives four fields, of which only "3" is an argument.
    call.args.assign(fields.begin() + 3, fields.end());
    calls->push_back(call);
    start = end + 1;
  }
  return true;
}

}  // namespace crash
