// What the writer's file offers the rest of the store: the document's text
// form, and the backup step that comes before a document is written back
// to its file.
#ifndef CFS_WRITER_H
#define CFS_WRITER_H

#include <stddef.h>

#include "CConfig.h"

namespace cfs {

// The document in the writer's text form, in one heap block of *pnSize
// bytes from the seam's allocator (freed by the caller); null when memory
// runs out. Reads the records only (IniText.cpp).
char* RenderIni(const CConfig& cfg, size_t* pnSize);

// BackupFile: keeps pszFileName under its "-bak" name, trying again a few
// times while that cannot be done now. With bSpareBackup a "-bak" that holds
// something stays as it is.
void KeepBackup(const char* pszFileName, bool bSpareBackup);

// Whether the document was loaded from an empty or missing file (no line
// read): the skeleton, and whatever came into it since, is not worth more
// than a "-bak" that holds something, so its saves spare that one. The
// caller holds m_mtxConfig.
inline bool LoadedFromNothing(const CConfig& cfg) { return cfg.m_nLineNo == 0; }

}  // namespace cfs

#endif  // CFS_WRITER_H
