// qv_mechanics: the mechanics back end.
#include "qv/mechapp/mechanics_app.h"

int main(int argc, char** argv) { return qv::mechapp::runMechanicsProgram(argc, argv); }
