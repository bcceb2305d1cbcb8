/*
 * Joins the fixed opening and closing sections around the caller's middle, which goes in
 * unchanged.
 */
#include "cfs_texts.h"

namespace cfstest {

std::string Framed(const std::string& middle) {
  return "[system]\ndvr=plexa9000\n" + middle + "[end]\ndvr=plexa9000\n";
}

std::string Written(const std::string& middle) {
  return "\n[system]\ndvr=plexa9000\n" + middle + "\n[end]\ndvr=plexa9000\n";
}

}  // namespace cfstest
