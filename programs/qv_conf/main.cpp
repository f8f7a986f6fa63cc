// qv_conf: the conformer-search back end.
#include "qv/conformers/conf_program.h"

int main(int argc, char** argv) { return qv::conformers::runConfProgram(argc, argv); }
