// Configuration texts shared by the tests of the store and of the programs
// built on it (cfgupdate, cfgtool): the signature sections that frame every
// valid file, as a person writes them and as the store's writer puts them
// back. Tests write the rest of their files, and of the files they expect,
// by hand around these.
#ifndef CFS_TEXTS_H
#define CFS_TEXTS_H

#include <string>

namespace cfstest {

// A valid file: [system] with dvr=plexa9000, then middle (more keys of
// [system], more sections), then [end] with dvr=plexa9000.
std::string Framed(const std::string& middle);

// The writer's text of such a document: "\n[system]\ndvr=plexa9000\n",
// middle in the writer's form ("\n[name]\n" per section, "key=value\n" per
// key), then "\n[end]\ndvr=plexa9000\n".
std::string Written(const std::string& middle);

}  // namespace cfstest

#endif  // CFS_TEXTS_H
