// The typing tests' own MMFF94 type table (the fill tests link theirs from their fixture).
#include "suite_fixture.h"

namespace suite {

qv::typing::MmffTypeTable& types() {
  static qv::typing::MmffTypeTable table;
  return table;
}

}  // namespace suite
