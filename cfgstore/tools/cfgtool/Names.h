// Names that may repeat in a document (two [network] sections, two
// http_port keys): the store's lookups find the first of them only. An
// index tells which occurrence of its name each record is (1 for the one
// the store reads) and where the n-th occurrence of a name stands, in
// O(n log n), so a hostile file with many repeats stays quick.
#ifndef CFGTOOL_NAMES_H
#define CFGTOOL_NAMES_H

#include "Cfgtool.h"

namespace cfgtool {

class NameIndex {
 public:
  NameIndex() : m_pSlots(NULL), m_pnOccurrence(NULL), m_nCount(0) {}
  ~NameIndex();
  NameIndex(const NameIndex&) = delete;
  NameIndex& operator=(const NameIndex&) = delete;

  // Indexes the names of nCount records (sections or keys); false when
  // memory runs out.
  template <typename Record>
  bool Build(const Record* pRecords, int nCount) {
    return Build(pRecords, nCount, &RecordName<Record>);
  }
  // Indexes nCount texts.
  bool Build(char* const* ppszTexts, int nCount) { return Build(ppszTexts, nCount, &TextAt); }

  // Which occurrence of its name the record at nPosition is, from 1.
  int Occurrence(int nPosition) const { return m_pnOccurrence[nPosition]; }
  // The position of the nOccurrence-th record named pszName, or -1.
  int Find(const char* pszName, int nOccurrence) const;
  // How many records are named pszName.
  int Count(const char* pszName) const;

 private:
  struct Slot {
    const char* pszName;
    int nPosition;
  };

  typedef const char* (*NameAt)(const void* pItems, int nPosition);
  template <typename Record>
  static const char* RecordName(const void* pItems, int nPosition) {
    return TextOr(static_cast<const Record*>(pItems)[nPosition].m_strName);
  }
  static const char* TextAt(const void* pItems, int nPosition) {
    return TextOr(static_cast<char* const*>(pItems)[nPosition]);
  }
  bool Build(const void* pItems, int nCount, NameAt pfnNameAt);
  static int CompareSlots(const void* pA, const void* pB);
  int FirstSlot(const char* pszName) const;  // of that name, or where it would be

  Slot* m_pSlots;  // by name, then by position
  int* m_pnOccurrence;
  int m_nCount;
};

// A name as the machine-readable formats show it: the name, and "#N" after
// it for the N-th occurrence from the second on. Names never hold "#" (the
// reader takes it for a comment), so this cannot clash with a real name.
struct ShownName {
  const char* pszName;
  int nOccurrence;
};

// The "#N" of a shown name into szMark (empty for the first occurrence).
void OccurrenceMark(const ShownName& name, char (&szMark)[16]);

}  // namespace cfgtool

#endif  // CFGTOOL_NAMES_H
