/*
 * Hands the command line to monitorMain and returns its result as the exit status.
 */
#include "qv/monitor/monitor_server.h"

int main(int argc, char** argv) { return qv::monitor::monitorMain(argc, argv); }
