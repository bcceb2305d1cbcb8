// JSON lines read by Python's json module. The script prints one record per
// member, "key<TAB>kind<TAB>hex of the value's bytes", and "--" after each
// object, which this side decodes.
#include "plexa/json_lines.h"

#include <sstream>

#include "plexa/sandbox.h"

namespace plexa::json {
namespace {

// Keys and values travel as hex, so tabs and line feeds inside them cannot break a record: {"id":
// 7} prints "6964<TAB>n<TAB>37", then "--". Bool is tested before int because Python's bool is a
// subclass of int. An empty array has kind "a" with empty text. The first bad line ends the script
// with status 1.
const char kScript[] = R"(
import json, sys
def number(v):
    if isinstance(v, bool) or not isinstance(v, (int, float)):
        raise ValueError("array of non-numbers: %r" % (v,))
    return repr(v)
for n, line in enumerate(sys.stdin.buffer.read().split(b"\n"), 1):
    if not line.strip():
        continue
    try:
        obj = json.loads(line.decode("utf-8"))
        if not isinstance(obj, dict):
            raise ValueError("not an object")
        out = []
        for k, v in obj.items():
            if isinstance(v, str):
                kind, text = "s", v.encode("utf-8", "surrogateescape")
            elif isinstance(v, bool):
                kind, text = "b", b"true" if v else b"false"
            elif v is None:
                kind, text = "z", b"null"
            elif isinstance(v, (int, float)):
                kind, text = "n", repr(v).encode()
            elif isinstance(v, list) and v and all(isinstance(x, str) for x in v):
                kind, text = "l", b"\n".join(x.encode("utf-8", "surrogateescape") for x in v)
            elif isinstance(v, list):
                kind, text = "a", " ".join(number(x) for x in v).encode()
            else:
                raise ValueError("member %s: nested object" % k)
            out.append("%s\t%s\t%s" % (k.encode("utf-8", "surrogateescape").hex(), kind, text.hex()))
    except Exception as e:
        print("line %d: %s: %r" % (n, e, line), file=sys.stderr)
        sys.exit(1)
    print("\n".join(out + ["--"]))
)";

// Two digits make one byte, "4a" giving "J"; an odd last digit is dropped, and std::stoi throws on
// text that is not hex.
std::string Unhex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

}  // namespace

Parsed ParseLines(const std::string& text) {
  Parsed parsed;
  sandbox::RunResult r = sandbox::RunProgram("/usr/bin/python3", {"-c", kScript}, text);
  // On failure the objects printed before the bad line are discarded too: callers get an error and
  // no objects.
  if (r.status != 0) {
    parsed.error = r.err.empty() ? "python3 did not run" : r.err;
    return parsed;
  }
  std::istringstream in(r.out);
  Object object;
  std::vector<std::string> keys;
  for (std::string line; std::getline(in, line);) {
    // An empty object prints nothing but this mark and is still stored. Both collectors are
    // cleared so that no member leaks into the next object.
    if (line == "--") {
      parsed.objects.push_back(object);
      parsed.keys.push_back(keys);
      object.clear();
      keys.clear();
      continue;
    }
    size_t tab1 = line.find('\t');
    size_t tab2 = line.find('\t', tab1 + 1);
    std::string key = Unhex(line.substr(0, tab1));
    // The map sorts its keys, so their order in the text is kept separately.
    keys.push_back(key);
    object[key] = Value{line[tab1 + 1], Unhex(line.substr(tab2 + 1))};
  }
  parsed.ok = true;
  return parsed;
}

Value String(const std::string& bytes) { return Value{'s', bytes}; }
// The text must be spelled as Python's repr prints it: 1e3 in the JSON equals Number("1000.0"),
// not Number("1e3").
Value Number(const std::string& text) { return Value{'n', text}; }

}  // namespace plexa::json
