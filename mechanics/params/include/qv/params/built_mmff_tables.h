// The tables of the shipped MMFF94 parameter file, read when the program was built
// (qv_mmff_tables_gen): a job on that same file takes them instead of parsing it.
#pragma once

#include "qv/params/mmff_params.h"
#include "qv/typing/param_file.h"

namespace qv::params {

// Null when the shipped file's tables cannot stand for every read of it (every job reads the file).
const typing::BuiltTypeSections* builtMmffTables();

}  // namespace qv::params
