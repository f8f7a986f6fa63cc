// qv_molconv carries a molecule through every document kind and back to the same dump.
#include <gtest/gtest.h>

#include "qv/e2e/e2e.h"

using namespace qv::e2e;

namespace {

RunResult molconv(std::vector<std::string> args, const fs::path& dir) {
  RunOptions o;
  o.args = std::move(args);
  o.workingDirectory = dir;
  o.timeout = std::chrono::seconds(60);
  return run(QV_MOLCONV, o);
}

TEST(MolconvDocuments, AMoleculeGoesThroughEveryDocumentKindUnchanged) {
  TempDir dir("qv-molconv");
  writeFile(dir.path() / "w.xyz", "3\nwater\nO 0 0 0.1178\nH 0 0.7555 -0.4712\nH 0 -0.7555 -0.4712\n");
  const RunResult first = molconv({"--dump", "w.xyz"}, dir.path());
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  const struct {
    std::vector<std::string> args;
    const char* dumped;
  } steps[] = {
      {{"--keywords", "SOPT HF 3-21G", "w.xyz", "w.qmol"}, "w.qmol"},
      {{"w.qmol", "--out", "QINP", "pkg"}, "pkg"},
      {{"pkg", "w2.qmol"}, "w2.qmol"},
      {{"w2.qmol", "w.qxf"}, "w.qxf"},
      {{"w.qxf", "l.qlst"}, "l.qlst"},
      {{"l.qlst", "c.qcol"}, "c.qcol"},
      {{"c.qcol", "w.quorvel"}, "w.quorvel"},
      {{"w.quorvel", "w3.qmol"}, "w3.qmol"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.dumped);
    const RunResult r = molconv(s.args, dir.path());
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const RunResult d = molconv({"--dump", s.dumped}, dir.path());
    ASSERT_EQ(d.exitStatus, 0) << d.err;
    EXPECT_EQ(d.out, first.out);
  }
  EXPECT_NE(readFile(dir.path() / "w2.qmol").find("BEGININPUT\n  SOPT HF 3-21G \n"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.path() / "pkg/_quorvel"));
  EXPECT_TRUE(fs::exists(dir.path() / "Molecule Data/c/l.qxf"));
  // A file that is no document of ours is refused with a message.
  writeFile(dir.path() / "bad.qxf", std::string("Qani\0\0\0\2", 8));  // version 2
  const RunResult bad = molconv({"--dump", "bad.qxf"}, dir.path());
  EXPECT_EQ(bad.exitStatus, 1);
  EXPECT_NE(bad.err.find("bad.qxf"), std::string::npos);
}

}  // namespace
