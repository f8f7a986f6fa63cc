// Prints the command list the composer writes for a new molecule (no archive) with a keyword line:
// the steps both runners would run. bench/scf_vs_psi4 --road shows and times them.
//   qv_cmdlist_print "SP HF 6-31G*" 6:8 7:4 8:2 1:10   (atomic number:count of each element)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qv/composer/cmd_list.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: qv_cmdlist_print KEYWORDS Z:COUNT [Z:COUNT ...]\n");
    return 2;
  }
  qv::composer::CmdListParams params;
  params.currentKeywords = argv[1];
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    const long z = std::strtol(argv[i], &end, 10);
    if (end == argv[i] || *end != ':' || z < 1 || z >= static_cast<long>(params.atomCounts.size())) {
      std::fprintf(stderr, "qv_cmdlist_print: not Z:COUNT: %s\n", argv[i]);
      return 2;
    }
    const char* countText = end + 1;
    const long count = std::strtol(countText, &end, 10);
    if (end == countText || *end != '\0' || count < 0) {
      std::fprintf(stderr, "qv_cmdlist_print: not Z:COUNT: %s\n", argv[i]);
      return 2;
    }
    params.atomCounts[static_cast<std::size_t>(z)] += static_cast<int>(count);
  }
  const std::string problem = qv::composer::CheckJobKeywords(params);
  if (!problem.empty()) {
    std::fprintf(stderr, "qv_cmdlist_print: %s\n", problem.c_str());
    return 1;
  }
  std::vector<char> list(qv::composer::kCmdListSize, '\0');
  const qv::composer::CmdListOptions options;
  const int mode = qv::composer::CmdList2(params, options, list.data(), static_cast<int>(list.size()));
  std::fputs(list.data(), stdout);
  if (qv::composer::CmdListOverflowed(list.data()) || mode == qv::composer::kModeError) return 1;
  return 0;
}
