// What the writer's file offers the rest of the store: the text form of a
// document, and the save step of SaveFile and the merges.
#ifndef CFS_WRITER_H
#define CFS_WRITER_H

#include <stddef.h>
#include <stdio.h>

#include "CConfig.h"

namespace cfs {

// The document in the writer's text form ("\n[%s]\n" a section, "%s=%s\n"
// a key), in one heap block from the seam's allocator that free()
// releases, its *pnSize bytes followed by a NUL that is not counted; null
// when memory runs out. The caller holds m_mtxConfig where other threads
// can reach the document. Reads the records only (IniText.cpp, which
// cfgtool compiles in too).
char* RenderIni(const CConfig& cfg, size_t* pnSize);

// The same text written to a stream (Print), piece by piece.
void PutIni(const CConfig& cfg, FILE* fp);

// The save step of SaveFile and the merges, under m_mtxSaveFile: the file
// at pszPath kept as its "-bak" (as BackupFile does, with bSpareBackup a
// "-bak" that holds something staying as it is), then replaced by the nSize
// bytes of pText. Where the file holds those bytes already, neither
// happens (only a missing or empty "-bak" is made). 0; 2 for a null or
// empty path (logged); 20/22/23/25 as SaveIniFile. The caller does not
// hold m_mtxSaveFile.
int SaveTextWithBackup(const char* pszPath, const char* pText, size_t nSize, bool bSpareBackup);

// The document rendered and saved so (the caller holds m_mtxConfig):
// SaveTextWithBackup's answers, and 9001 for a document without a section
// array, 12 when memory runs out (nothing written either way).
int SaveWithBackup(const CConfig& cfg, const char* pszPath, bool bSpareBackup);

// IsFileExsit: whether the path exists (any kind of file); false for null.
bool FileExists(const char* pszFileName);

// Whether the document was loaded from an empty or missing file (no line
// read): the skeleton, and whatever came into it since, is not worth more
// than a "-bak" that holds something, so its saves spare that one. The
// caller holds m_mtxConfig.
inline bool LoadedFromNothing(const CConfig& cfg) { return cfg.m_nLineNo == 0; }

}  // namespace cfs

#endif  // CFS_WRITER_H
