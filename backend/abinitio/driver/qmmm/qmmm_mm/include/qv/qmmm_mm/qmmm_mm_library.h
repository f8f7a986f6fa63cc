// The mechanics side of QM/MM jobs over the mechanics library (MMFF94 and its minimiser), for
// the shipped ab initio back end.
#pragma once

namespace qv::inline qmmm {

// Installs the mechanics library's force-field services and the QM/MM interface over it, for
// the life of the process.
void installQmmmMechanicsLibrary();

}  // namespace qv::inline qmmm
