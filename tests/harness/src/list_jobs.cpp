/*
 * Builds the text of a molecule calculation, either as a list file with a fixed-size header or as
 * a plain input that two back ends run on in a scratch directory, and reads the energy from the
 * archive left there.
 */
#include <cstdlib>

#include "qv/e2e/e2e.h"

namespace qv::e2e {

std::string listMoleculeFile(const std::string& keywords, const std::string& name, const std::string& body) {
  const std::string sec = "BEGININPUT\n " + keywords + "\n" + name + "\n" + body + "ENDCART\nENDINPUT\n";
  const char* keys[] = {"INPUT=", "ARCHIVE=", "PROPARC=", "PROPIN=", "MOLSTATE=", "VIBSTATE=",
                        "OUTPUT=", "CELLS=", "ISOD=", "ISOE=", "RETCODE=", "VOUT="};
  std::string header;
  for (int i = 0; i < 12; ++i)
    header += std::string(keys[i]) + (i == 0 ? "256~" + std::to_string(sec.size()) + "~" : "0~0~");
  // With the newline added below, the header takes exactly 256 bytes, the offset that its INPUT=
  // entry gives for the section.
  header.resize(255, ' ');
  return header + "\n" + sec;
}

double archiveEnergy(const std::string& text) {
  // The number is read from the line after the ENERGY heading; 0.0 means there was no such
  // heading.
  const size_t at = text.find("\nENERGY");
  if (at == std::string::npos) return 0.0;
  const size_t line = text.find('\n', at + 1);
  return std::strtod(text.c_str() + line + 1, nullptr);
}

double directEnergy(const std::string& keywords, const std::string& name, const std::string& body) {
  TempDir d("qv-direct");
  const fs::path job = d.path() / (name + ".qmol_Fld");
  fs::create_directories(job);
  writeFile(job / "input", keywords + "\n" + name + "\n" + body + "ENDCART\n");
  RunOptions o;
  o.args = {(job / "input").string()};
  o.workingDirectory = job;
  o.timeout = std::chrono::seconds(120);
  run(backendPath("qv_startbackend"), o);
  run(backendPath("qv_abinitio"), o);
  // The archive has to be read here, while d still keeps the job directory alive.
  return archiveEnergy(readFile(job / "archive"));
}

}  // namespace qv::e2e
