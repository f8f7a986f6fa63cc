/*
 * Passes the command line to subjobMain and exits with its result.
 */
#include "qv/runners/programs.h"

int main(int argc, char** argv) { return qv::runners::subjobMain(argc, argv); }
