// The disk-image maker the application's disk-image export runs. Disk images are made by a
// program outside this system, which this installation does not have: the stand-in checks its
// command line, says so, writes nothing and ends with EX_UNAVAILABLE, so the export reports a
// failure instead of a file that is not there.
//   qv_diskimage create -srcfolder <folder> <image>
#include <sysexits.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs("Usage: qv_diskimage create -srcfolder <folder> <image>\n"
               "  Disk images are not available in this installation: every request is refused.\n",
               stdout);
    return 0;
  }
  if (argc != 5 || std::strcmp(argv[1], "create") != 0 || std::strcmp(argv[2], "-srcfolder") != 0 || !*argv[3] ||
      !*argv[4]) {
    std::fprintf(stderr, "usage: qv_diskimage create -srcfolder <folder> <image>\n");
    return EX_USAGE;
  }
  std::fprintf(stderr, "qv_diskimage: disk images are not available in this installation\n");
  return EX_UNAVAILABLE;
}
