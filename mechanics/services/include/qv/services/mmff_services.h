// The force-field services of the mechanics back end: MMFF94 typing and terms, the energy
// dispatcher and the truncated-Newton minimiser behind the job layer's services table.
#pragma once

#include "qv/mm/mm_services.h"

#include <cstdint>

namespace qv::mm {
struct MmMolecule;
}  // namespace qv::mm

namespace qv::services {

// One centre line of a BEGINCFD (own centres) or BEGINPHARM (template, templ true) block: type
// name, x, y, z, then optional id (-1), radius (0), weight (0), flag (1), "{" atom numbers from 1
// "}" with its mode (0) and value (0), the form the mechanics input writer puts out. 0, or 1 when
// the line is refused (with a message).
std::int32_t readCentreLine(mm::MmMolecule* mol, bool templ, const char* line);

// Why the last force-field fill failed ("" after a fill that succeeded or before any): the end of
// a pass that stopped for it reports this rather than a generic parameter-file message.
const char* lastFillFailureReason();
// With it, when a parameter file was not found, the line naming the folder looked in (else "").
const char* lastFillFailureFolder();

// Installs the services (and the dispatcher's minimiser hooks) for the life of the process.
void installMmffServices();
// The next MMFF94 fill of the installed services reads its parameter file again (the
// installation's folder has changed).
void forgetMmffTables();

// The deck line of the molecule's charge: an MMFF94 typing whose formal charges add up to another
// charge ends the job, naming that line (0: the charge is not checked).
void setDeckChargeLine(std::int32_t line);

}  // namespace qv::services
