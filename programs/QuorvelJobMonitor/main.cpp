#include "monitor_server.h"

int main(int argc, char** argv) { return monitorMain(argc, argv); }
