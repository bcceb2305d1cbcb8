// The states a power cut may leave, for a crash after each change of a
// recording (fs_model.h), under two persistence models.
//
// Ordered metadata: a journalling file system in its default mode (ext4
// data=ordered, XFS, UBIFS). Name changes (a file made, a link, a rename,
// an unlink) and attribute changes reach the medium in the order they were
// made, as one journal: a crash keeps a prefix of them, and everything up
// to the last change forced by an fsync of its directory (of the file, for
// its mode and owner). A file's bytes are on the medium only once the file
// was fsynced; bytes written since may be lost, or kept in part: the
// writes in order up to one, and of that one a prefix or, where the size
// reached the medium and the data did not, zeros.
//
// Unordered: a file system without a journal (ext2, FAT/vfat). Of the
// changes since the last barrier that covers them (the directory's fsync
// for a name, the file's fsync for its bytes and attributes), any subset
// may have reached the medium, each write whole, in part or as zeros, and
// a rename may leave the old name, the new name, both or neither (vfat
// writes the new entry and removes the old one as two writes).
//
// Sources: fsync(2) (a file's fsync does not make its directory entry
// durable; that needs an fsync of the directory); the ext4 and UBIFS
// documentation of the kernel (data=ordered journalling; UBIFS's write-back
// and its journal); T. S. Pillai et al., "All File Systems Are Not Created
// Equal: On the Complexity of Crafting Crash-Consistent Applications",
// OSDI 2014 (the persistence properties of ext2, ext3, ext4, btrfs and
// XFS, measured); M. Zheng et al., "Torturing Databases for Fun and
// Profit", OSDI 2014; fs/fat/namei_vfat.c (vfat_rename).
//
// Bounds: a write is cut at 1, half and all but one of its bytes (or kept
// as zeros); a crash point may have at most kMaxStatesPerPoint states
// under a model, beyond which the enumeration is refused, not sampled.
#ifndef CRASH_CRASH_STATES_H
#define CRASH_CRASH_STATES_H

#include <stddef.h>

#include <functional>
#include <string>

#include "fs_model.h"

namespace crash {

enum class Model { kOrdered, kUnordered };

const char* ModelName(Model model);

constexpr size_t kMaxStatesPerPoint = 4096;

// Calls visit(point, state) for every state the model allows after a crash
// that follows the first `point` events of the recording, for every point
// from 0 (nothing done) to all of them (the operation returned). False,
// with *why, when a point has more states than the bound.
bool ForEachCrashState(const Recording& rec, Model model,
                       const std::function<void(size_t point, const FsState& state)>& visit,
                       std::string* why);

}  // namespace crash

#endif  // CRASH_CRASH_STATES_H
