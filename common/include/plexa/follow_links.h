// Where a path leads once the symbolic links of its last component are
// followed, also when the last link points to a file that does not exist
// yet. Boards keep a read-only root with the configuration file a link into
// a writable partition; on the first boot the file there is not written yet.
// realpath() cannot say where such a link leads, yet a load must create the
// file there, a save write it there (the link staying a link), and a lock
// be taken on its directory.
//
// Links among the directories are left to the kernel: a file is replaced
// within the directory that holds it, whichever path leads there.
//
// Internal to the project (static library plexa_links): callers are the
// libraries and programs, which use nothing but the C library.
#ifndef PLEXA_FOLLOW_LINKS_H
#define PLEXA_FOLLOW_LINKS_H

#include <stddef.h>
#include <sys/types.h>

namespace plexa {

// The calls it makes, for a caller that routes them through a seam of its
// own. A null member, or a null table: the C library's function. pfnMalloc
// must give blocks that free() releases.
struct LinkCalls {
  ssize_t (*pfnReadlink)(const char* pszPath, char* pszBuffer, size_t nSize);
  void* (*pfnMalloc)(size_t nSize);
};

// A heap text (free() releases it): pszPath with the links of its last
// component followed, a relative target taken from the directory of its
// link. pszPath as it is when it is no link, when a link cannot be read,
// and when links go round (more than 40, as the kernel counts). Null when
// memory runs out.
char* FollowLinks(const char* pszPath, const LinkCalls* pCalls);

}  // namespace plexa

#endif  // PLEXA_FOLLOW_LINKS_H
