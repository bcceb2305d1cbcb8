// Built as the boards cannot load it (see abi/CMakeLists.txt).
#include <sys/stat.h>

#define FIXTURE_API __attribute__((visibility("default")))

FIXTURE_API int* UnfitFixtureNew(const char* pszPath) {
  struct stat st;
  return new int(stat(pszPath, &st));
}

FIXTURE_API void UnfitFixtureDelete(int* pn) { delete pn; }
