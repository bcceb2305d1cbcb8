// The values: typed getters and setters; a read of a missing key adds it
// with the default.
#include "Values.h"

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "CConfig.h"
#include "Document.h"
#include "Holds.h"
#include "ResultCodes.h"
#include "Signatures.h"
#include "Text.h"
#include "TextRules.h"

namespace cfs {
namespace {

// A new section of that name, just before the last section; null when
// there is no section to insert before or no memory.
tagSection* InsertNamedSection(CConfig& cfg, const char* pszSection) {
  char* pszName = DupText(pszSection);
  if (pszName == NULL) return NULL;
  uintptr_t nOldHead = reinterpret_cast<uintptr_t>(cfg.m_pSectionHead);
  int nOldCount = cfg.m_nSectionCount;
  tagSection* pSection = InsertSectionSlot(cfg);
  if (pSection == NULL) {
    free(pszName);
    return NULL;
  }
  pSection->m_strName = pszName;
  ++cfg.m_nSectionCount;
  NoteInsertedSection(cfg, nOldHead, nOldCount);
  return pSection;
}

// Appends copies of a key and its value; on failure the keys stay as they
// were.
tagKey* AppendKeyCopy(CConfig& cfg, tagSection& section, const char* pszKey, const char* pszValue) {
  char* pszKeyCopy = DupText(pszKey);
  char* pszValueCopy = pszKeyCopy != NULL ? DupText(pszValue) : NULL;
  uintptr_t nOldKeys = reinterpret_cast<uintptr_t>(section.m_pKeyHead);
  int nOldCount = section.m_nKeyCount;
  if (pszValueCopy == NULL || !AppendKey(section, pszKeyCopy, pszValueCopy)) {
    free(pszKeyCopy);
    free(pszValueCopy);
    return NULL;
  }
  NoteAppendedKey(cfg, section, nOldKeys, nOldCount);
  return &section.m_pKeyHead[section.m_nKeyCount - 1];
}

// The first nSize - 1 bytes of the value, NUL-padded, and a final NUL.
void CopyOut(const char* pszValue, char* pszBuffer, int nSize) {
  strncpy(pszBuffer, pszValue != NULL ? pszValue : "", static_cast<size_t>(nSize) - 1);
  pszBuffer[nSize - 1] = '\0';
}

// Reads a number as strtoll does with base 0; false when it does not fit
// between llMin and llMax.
bool ParseNumber(const char* pszText, long long llMin, long long llMax, long long* pllValue) {
  errno = 0;
  long long llValue = strtoll(pszText, NULL, 0);
  if (errno == ERANGE || llValue < llMin || llValue > llMax) return false;
  *pllValue = llValue;
  return true;
}

const int kNumberBufferSize = 50;  // at most 49 characters take part

// The typed getters: the value as a number between llMin and llMax, or
// llDefault (which a missing key is added holding, in decimal).
long long GetNumber(CConfig& cfg, const char* pszSection, const char* pszKey, long long llDefault,
                    long long llMin, long long llMax) {
  char szDefault[32];
  snprintf(szDefault, sizeof szDefault, "%lld", llDefault);
  char szValue[kNumberBufferSize];
  char* pszValue = NULL;
  {
    // Held for the lookup alone: the number is read from the private copy.
    MutexHold hold(CConfig::m_mtxConfig);
    pszValue = GetValueIn(cfg, pszSection, pszKey, szDefault, szValue, sizeof szValue);
  }
  long long llValue = 0;
  if (pszValue == NULL || !ParseNumber(szValue, llMin, llMax, &llValue)) return llDefault;
  return llValue;
}

// The typed setters: the value in decimal, as the text form stores it.
int SetNumber(CConfig& cfg, const char* pszSection, const char* pszKey, long long llValue) {
  char szValue[32];
  snprintf(szValue, sizeof szValue, "%lld", llValue);
  MutexHold hold(CConfig::m_mtxConfig);
  return SetValueIn(cfg, pszSection, pszKey, szValue);
}

}  // namespace

char* GetValueIn(CConfig& cfg, const char* pszSection, const char* pszKey, const char* pszDefault,
                 char* pszBuffer, int nSize) {
  if (pszSection == NULL || nSize <= 0 || pszBuffer == NULL || pszKey == NULL ||
      *pszSection == '\0' || *pszKey == '\0') {
    return NULL;
  }
  if (pszDefault == NULL) pszDefault = "";
  tagSection* pSection = FindSection(cfg, pszSection);
  tagKey* pKey = pSection != NULL ? FindKey(cfg, *pSection, pszKey) : NULL;
  if (pKey == NULL) {
    // Added with the default, as a setter would: only then does the
    // default have to be one that can be stored.
    if (!IsStorable(pszSection, pszKey, pszDefault) ||
        !KeepsSignatures(cfg, pSection, pszSection, pszKey, pszDefault)) {
      return NULL;
    }
    if (pSection == NULL && (pSection = InsertNamedSection(cfg, pszSection)) == NULL) {
      return NULL;
    }
    pKey = AppendKeyCopy(cfg, *pSection, pszKey, pszDefault);
    if (pKey == NULL) return NULL;
  }
  CopyOut(pKey->m_strValue, pszBuffer, nSize);
  return pszBuffer;
}

int SetValueIn(CConfig& cfg, const char* pszSection, const char* pszKey, const char* pszValue) {
  if (pszSection == NULL || pszKey == NULL || pszValue == NULL || *pszSection == '\0' ||
      *pszKey == '\0' || !IsStorable(pszSection, pszKey, pszValue)) {
    return kResultBadParameter;
  }
  tagSection* pSection = FindSection(cfg, pszSection);
  if (!KeepsSignatures(cfg, pSection, pszSection, pszKey, pszValue)) {
    return kResultBadParameter;
  }
  if (pSection == NULL && (pSection = InsertNamedSection(cfg, pszSection)) == NULL) {
    return kResultNoMemory;
  }
  tagKey* pKey = FindKey(cfg, *pSection, pszKey);
  if (pKey == NULL) {
    return AppendKeyCopy(cfg, *pSection, pszKey, pszValue) != NULL ? 0 : kResultNoMemory;
  }
  char* pszCopy = DupText(pszValue);
  if (pszCopy == NULL) return kResultNoMemory;
  free(pKey->m_strValue);
  pKey->m_strValue = pszCopy;
  return 0;
}

}  // namespace cfs

char* CConfig::InternalGetValue(const char* pszSection, const char* pszKey, const char* pszDefault,
                                char* pszBuffer, int nSize) {
  return cfs::GetValueIn(*this, pszSection, pszKey, pszDefault, pszBuffer, nSize);
}

char* CConfig::GetValue(const char* pszSection, const char* pszKey, const char* pszDefault,
                        char* pszBuffer, int nSize) {
  cfs::MutexHold hold(m_mtxConfig);
  return cfs::GetValueIn(*this, pszSection, pszKey, pszDefault, pszBuffer, nSize);
}

int CConfig::GetValue(const char* pszSection, const char* pszKey, int nDefault) {
  return static_cast<int>(cfs::GetNumber(*this, pszSection, pszKey, nDefault, INT_MIN, INT_MAX));
}

long long CConfig::GetValueLong(const char* pszSection, const char* pszKey, long long llDefault) {
  return cfs::GetNumber(*this, pszSection, pszKey, llDefault, LLONG_MIN, LLONG_MAX);
}

int CConfig::InternalSetValue(const char* pszSection, const char* pszKey, const char* pszValue) {
  return cfs::SetValueIn(*this, pszSection, pszKey, pszValue);
}

int CConfig::SetValue(const char* pszSection, const char* pszKey, const char* pszValue) {
  cfs::MutexHold hold(m_mtxConfig);
  return cfs::SetValueIn(*this, pszSection, pszKey, pszValue);
}

int CConfig::SetValue(const char* pszSection, const char* pszKey, int nValue) {
  return cfs::SetNumber(*this, pszSection, pszKey, nValue);
}

int CConfig::SetValueLong(const char* pszSection, const char* pszKey, long long llValue) {
  return cfs::SetNumber(*this, pszSection, pszKey, llValue);
}
