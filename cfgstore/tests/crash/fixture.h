// What the crash tests of the store and of its programs start from: the
// device's directory (cfstest::kDeviceDir) on a tmpfs of its own, with its
// file and an older "-bak".
#ifndef CRASH_FIXTURE_H
#define CRASH_FIXTURE_H

#include <string>
#include <vector>

namespace crash {

// The file as a person writes it (a save drops its comment), and an older
// one.
extern const std::string kCurrentText;
extern const std::string kOlderText;

// Mounts the directory and writes the file (0600: it holds secrets) and,
// with withBackup, kOlderText as its "-bak".
void PrepareDevice(bool withBackup);

// Lines of text, each ended by a line feed (failures for a message).
std::string Lines(const std::vector<std::string>& lines);

}  // namespace crash

#endif  // CRASH_FIXTURE_H
