// The shell's document record is the model's.
#pragma once

#include "qv/molecule/docinfo.h"
