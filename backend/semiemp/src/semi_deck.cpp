/*
 * Loads one method's Slater exponents through the guess's own reader and copies 110 values per
 * shell.
 */
#include "semi_deck.h"

#include "qv/guess/guess.h"

using qv::guess::SeParameters;
using qv::guess::rdsepar;
using qv::guess::seParameters;

namespace qv::semiemp {

bool installedExponents(const std::string& method, ValenceExponents& out) {
  const int code = method == "MNDO" ? 0 : method == "PM3" ? 1 : method == "AM1" ? 2 : method == "MNDOD" ? 3 : -1;
  if (code < 0) return false;
  SeParameters& p = seParameters();
  // The parameters are shared state: each call with a known method discards what was loaded
  // before, even when the read then fails.
  p = SeParameters{};
  std::int32_t fail = 0;
  rdsepar(code, p.zs, p.zp, p.zd, fail);
  if (fail != 0) return false;
  out.zs.assign(p.zs, p.zs + 110);
  out.zp.assign(p.zp, p.zp + 110);
  out.zd.assign(p.zd, p.zd + 110);
  return true;
}

}  // namespace qv::semiemp
