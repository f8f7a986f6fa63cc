// Files of many records read one record at a time: a reader hands each record to the list's sink
// as it is complete and drops it, and the writers take them one by one, so that what a file of
// many records costs does not grow with their count.
#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "formats_fixture.h"
#include "qv/formats/convert.h"
#include "qv/formats/mdl.h"
#include "qv/formats/xyz.h"

using qv::formats::CStream;
using qv::formats::DumpMolecule;
using qv::formats::MolList;
using qv::formats::MoleculeWriter;
using qv::formats::ReadMolecules;
using qv::formats::SDItem;
using qv::molecule::MoleculeRecord;

namespace {

std::string fixture(const char* name) {
  std::ifstream in(std::string(QV_FORMATS_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Twenty drug-like molecules (RDKit's cdk2 set) as SD, and as XYZ frames written from them.
struct Corpus {
  std::string sd = fixture("rdkit-data/cdk2.sdf"), xyz;
  Corpus() {
    MolList all;
    EXPECT_EQ(readText(sd, "sdf", all), 0);
    xyz = writeText(all, "xyzj");
  }
};

TEST(RecordStreaming, EachRecordReachesTheSinkAloneAndAsTheWholeReadingHasIt) {
  AnsweringHost host;
  const Corpus corpus;
  for (const auto& [text, kind] : {std::pair{corpus.sd, "sdf"}, std::pair{corpus.xyz, "xyzj"}}) {
    SCOPED_TRACE(kind);
    MolList whole;
    whole.SetAlerts(&host);
    ASSERT_EQ(readText(text, kind[0] == 'x' ? "xyz" : kind, whole), 0);
    ASSERT_EQ(whole.Count(), 20);
    MolList streamed;
    streamed.SetAlerts(&host);
    std::vector<std::string> dumps, names, firstItems;
    int largest = 0;
    streamed.SetSink([&](MoleculeRecord* m, std::vector<SDItem>& items) {
      largest = std::max(largest, streamed.Count());
      dumps.push_back(DumpMolecule(m));
      names.emplace_back(m->name ? m->name : "");
      firstItems.push_back(items.empty() ? "" : items[0].name + items[0].rule);
      return 0;
    });
    ASSERT_EQ(readText(text, kind[0] == 'x' ? "xyz" : kind, streamed), 0);
    EXPECT_EQ(streamed.Count(), 0);
    EXPECT_EQ(streamed.PassedCount(), 20);
    EXPECT_EQ(largest, 1);
    ASSERT_EQ(dumps.size(), 20u);
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(dumps[size_t(i)], DumpMolecule(whole[i])) << "record " << i + 1;
      EXPECT_EQ(names[size_t(i)], whole[i]->name ? whole[i]->name : "");
      const auto& items = whole.Items(i);
      EXPECT_EQ(firstItems[size_t(i)], items.empty() ? "" : items[0].name + items[0].rule);
    }
  }
}

TEST(RecordStreaming, ASinkStatusStopsTheReadingAndAFileOfNoAtomsStaysEmpty) {
  AnsweringHost host;
  const Corpus corpus;
  MolList list;
  list.SetAlerts(&host);
  int seen = 0;
  list.SetSink([&](MoleculeRecord*, std::vector<SDItem>&) { return ++seen == 3 ? qv::formats::kErrWrite : 0; });
  CStream st(corpus.sd);
  std::string message;
  EXPECT_EQ(ReadMolecules(st, "cdk2.sdf", kindOf("sdf"), list, message), qv::formats::kErrWrite);
  EXPECT_EQ(seen, 3);
  // Frames without atoms are passed on but are no molecule read.
  MolList empty;
  empty.SetAlerts(&host);
  empty.SetSink([](MoleculeRecord*, std::vector<SDItem>&) { return 0; });
  EXPECT_EQ(readText("0\nnone\n0\nnone either\n", "xyz", empty), qv::formats::kErrNothingRead);
  EXPECT_EQ(empty.PassedCount(), 2);
  // A bad record later in the file still fails the whole file, after what came before.
  MolList cut;
  cut.SetAlerts(&host);
  int before = 0;
  cut.SetSink([&](MoleculeRecord*, std::vector<SDItem>&) { return ++before, 0; });
  EXPECT_EQ(readText("1\na\nC 0 0 0\n1\nb\nC nan 0 0\n", "xyz", cut), qv::formats::kErrBadCoordinate);
  EXPECT_EQ(before, 1);
}

// Written one by one, the many-record kinds give what their list writers give, a mol2 file holds
// every molecule as a block of its own, and the single-molecule kinds hold the first molecule only
// and count the rest.
TEST(RecordStreaming, WritingRecordByRecordEqualsTheListWriters) {
  AnsweringHost host;
  MolList all;
  all.SetAlerts(&host);
  ASSERT_EQ(readText(fixture("rdkit-data/cdk2.sdf"), "sdf", all), 0);
  auto streamed = [&](const char* kind, int count) {
    MoleculeWriter w(kindOf(kind));
    EXPECT_TRUE(w.Streams());
    CStream st;
    for (int i = 0; i < count; ++i) EXPECT_EQ(w.Write(st, all[i]), 0);
    return st.Text();
  };
  CStream sd, frames;
  qv::formats::CMDLsd sdWriter;
  sdWriter.WriteSDList(sd, all);
  qv::formats::WriteXYZFrames(frames, all);
  EXPECT_EQ(streamed("sdf", 20), sd.Text());
  EXPECT_EQ(streamed("xyzj", 20), frames.Text());
  const std::string smiles = streamed("Smil", 20);
  EXPECT_EQ(std::count(smiles.begin(), smiles.end(), '\n'), 20);
  EXPECT_EQ(smiles.substr(0, smiles.find('\n') + 1), streamed("Smil", 1));
  const std::string mol2 = streamed("Syb2", 20);
  EXPECT_EQ(mol2.substr(0, streamed("Syb2", 1).size()), streamed("Syb2", 1));
  MolList back;
  back.SetAlerts(&host);
  ASSERT_EQ(readText(mol2, "Syb2", back), 0);
  ASSERT_EQ(back.Count(), 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(back[i]->mainStructure->centerCount, all[i]->mainStructure->centerCount) << i;
  for (const char* kind : {"xyz", "pdb", "Sybl", "Macr"}) {
    SCOPED_TRACE(kind);
    const std::string first = streamed(kind, 1);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(streamed(kind, 20), first);
    MoleculeWriter w(kindOf(kind));
    CStream st;
    for (int i = 0; i < 20; ++i) ASSERT_EQ(w.Write(st, all[i]), 0);
    EXPECT_EQ(w.Written(), 1);
    EXPECT_EQ(w.LeftOut(), 19);
  }
  EXPECT_FALSE(MoleculeWriter(kindOf("skc")).Streams());
  CStream st;
  EXPECT_EQ(MoleculeWriter(kindOf("skc")).Write(st, all[0]), qv::formats::kErrBadParam);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// What the model holds for a molecule grows with its atoms: a one-atom frame costs a few
// kilobytes, not a block of fifty atoms and label lists for every element.
TEST(RecordStreaming, AMoleculeOfOneAtomCostsAFewKilobytes) {
  AnsweringHost host;
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "1\n\nH " + std::to_string(i) + " 0 0\n";
  const size_t before = mallinfo2().uordblks;
  {
    MolList list;
    list.SetAlerts(&host);
    ASSERT_EQ(readText(text, "xyz", list), 0);
    ASSERT_EQ(list.Count(), 2000);
    const double perMolecule = double(mallinfo2().uordblks - before) / 2000;
    EXPECT_LT(perMolecule, 6000.0);  // 20 KB a molecule before
  }
  // Read through a sink, the list never holds more than the record being read.
  MolList streamed;
  streamed.SetAlerts(&host);
  size_t peak = 0;
  streamed.SetSink([&](MoleculeRecord*, std::vector<SDItem>&) {
    peak = std::max(peak, size_t(mallinfo2().uordblks));
    return 0;
  });
  ASSERT_EQ(readText(text, "xyz", streamed), 0);
  EXPECT_LT(double(peak - before), 200000.0);
}
#endif

}  // namespace
