// qv_molconv IN [OUT]: converts structure files through our readers and writers (gui/molconv).
#include "qv/molconv/molconv_app.h"

int main(int argc, char** argv) { return qv::molconv::runMolconvProgram(argc, argv); }
