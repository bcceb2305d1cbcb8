// The load as the store's own code calls it (the merges load their inputs
// and reload their target through it).
#ifndef CFS_LOADER_H
#define CFS_LOADER_H

#include "CConfig.h"

namespace cfs {

// LoadFile (bReadOnly false) or LoadFileRO (true), with their answers;
// takes m_mtxConfig (recursive) as they do.
int LoadDocument(CConfig& cfg, const char* pszFileName, bool bReadOnly);

}  // namespace cfs

#endif  // CFS_LOADER_H
