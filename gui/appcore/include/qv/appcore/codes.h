// The shell's four-character codes and status codes are the model's.
#pragma once

#include "qv/molecule/codes.h"
