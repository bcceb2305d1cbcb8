// Lookups that stay cheap on large documents: a private hash index of the
// section names of a document, and of the key names of its large sections.
//
// The public records stay as they are: the index lives beside the document
// (a few slots for the process, taken by the documents that need one) and
// is a cache of where each name is first found. It is trusted only while
// the array it was built over is still the document's (m_pSectionHead or
// m_pKeyHead) with the same count, and a name it gives is compared with the
// record's name before it is answered; a name it does not know is looked
// for in full. So a caller that edits the public arrays directly (adds,
// removes, moves or renames records) gets what a scan gives, but for one
// case: a record renamed in place to the name of a later record, with the
// array and its count unchanged, is not seen until the array changes (the
// later record is answered). The store's own changes keep the index up to
// date, and a slot a caller takes with AddSection or InsertSection drops it.
//
// A document's index is read and changed only by lookups on that document,
// so the caller's discipline serves it too: m_mtxConfig for a shared
// document, nothing for a document only one thread uses. Memory for it is
// never a failure: without it, lookups scan.
#ifndef CFS_NAME_INDEX_H
#define CFS_NAME_INDEX_H

#include <stdint.h>

#include "CConfig.h"

namespace cfs {

// A document of at least this many sections is looked up through its index;
// a section of at least this many keys, through an index of its keys.
// Below, a scan costs less than hashing the name.
const int kIndexedSections = 16;
const int kIndexedKeys = 64;

// The first section of that name (pszName not null), or null.
CConfig::tagSection* FindIndexedSection(CConfig& cfg, const char* pszName);

// The first key of that name in section, a section of cfg, or null.
CConfig::tagKey* FindIndexedKey(CConfig& cfg, CConfig::tagSection& section, const char* pszKey);

// The store inserted a section just before the last one; the array was
// nOldHead with nOldCount sections before.
void NoteInsertedSection(CConfig& cfg, uintptr_t nOldHead, int nOldCount);

// The store appended a key to section; its key array was nOldKeys with
// nOldCount keys before.
void NoteAppendedKey(CConfig& cfg, CConfig::tagSection& section, uintptr_t nOldKeys, int nOldCount);

// The document's sections are released: its index goes with them.
void ForgetIndex(const CConfig& cfg);

}  // namespace cfs

#endif  // CFS_NAME_INDEX_H
