// The structure-file converter of qv_molconv, as its main runs it: the arguments are the command
// line's, the result the exit status.
#pragma once

namespace qv::molconv {

int runMolconvProgram(int argc, char** argv);

}  // namespace qv::molconv
