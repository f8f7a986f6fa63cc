// The mechanics side of QM/MM jobs over the mechanics library (MMFF94 and its minimiser), for
// the shipped ab initio back end.
#pragma once

namespace qv::qmmm_mm {

// Installs the mechanics library's force-field services and the QM/MM interface over it, for
// the life of the process.
void installQmmmMechanicsLibrary();

}  // namespace qv::qmmm_mm
