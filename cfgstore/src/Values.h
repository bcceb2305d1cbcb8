// The value operations as the store's own code calls them: without a lock
// (the caller holds m_mtxConfig, or the document is its own).
#ifndef CFS_VALUES_H
#define CFS_VALUES_H

#include "CConfig.h"

namespace cfs {

// InternalGetValue: the buffer, or null.
char* GetValueIn(CConfig& cfg, const char* pszSection, const char* pszKey, const char* pszDefault,
                 char* pszBuffer, int nSize);

// InternalSetValue: 0, 2 or 12.
int SetValueIn(CConfig& cfg, const char* pszSection, const char* pszKey, const char* pszValue);

}  // namespace cfs

#endif  // CFS_VALUES_H
