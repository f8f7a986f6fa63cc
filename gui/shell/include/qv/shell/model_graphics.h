// The direct graphics run: the graphics back end started by the application itself on one saved
// molecule file, watched from the event loop, and the molecule's surfaces read again when it ends.
// The job runners' road does not use it.
#pragma once

#include <sys/types.h>

#include <string>

#include "qv/molecule/molecule.h"

namespace qv::shell {

// Unpacks the molecule's file into its working folder and starts qv_graphics there on the
// molecule's requests; a one-second timer watches the child. 0, or a negative code when the
// molecule has no saved file (-43), the file is busy (-54) or the program cannot be started (-108).
int SubmitModelGraphics(molecule::MoleculeRecord* molecule);

// Reaps the child, packs its results into the molecule file and reloads the surfaces of the
// molecule that ran it. The watch timer calls it; it is also safe to call for a child already gone.
void TerminateFunction(pid_t pid);

// The folder of the back ends the direct run starts.
std::string GraphicsProgramFolder();

}  // namespace qv::shell
