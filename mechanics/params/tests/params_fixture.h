// The shipped parameter file, read afresh into the tests' shared type table (suite::types()) and
// left open for the section readers (load state 1), as a first fill leaves it.
#pragma once

#include "qv/typing/param_file.h"

qv::typing::ParamFile* shippedParams();
