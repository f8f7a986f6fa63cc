// qv_conf: the conformer-search back end.
#include "qv/composer/cmd_list.h"
#include "qv/conformers/conf_program.h"

namespace {

std::string runnerCheck(const std::string& keywords, const int* atomCounts, int multiplicity) {
  return qv::composer::CheckKeywordLine(keywords, atomCounts, multiplicity);
}

}  // namespace

int main(int argc, char** argv) {
  // Another method's sub-jobs go through the molecule runner: its check of their words runs
  // before the search.
  qv::conformers::setSubJobKeywordCheck(&runnerCheck);
  qv::common::BackendRun run;
  return qv::conformers::runConfProgram(run, argc, argv);
}
