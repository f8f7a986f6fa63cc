// The numbers behind a plotted quantity: list positions, spreadsheet columns, property arrays,
// filters and error bars.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "plot_fixture.h"
#include "qv/documents/properties.h"

using qv::documents::molProps;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;

using namespace qv::plot;
using qv::textbuf::SetQVString;

namespace {

// Stands for a value that is not there, both in the stored arrays and in the expected results.
const double kMissing = std::numeric_limits<double>::infinity();

// A list of bare molecules; the current one carries the properties.
struct Loaded {
  // Sized once in the constructor and not grown later, because pointers holds the addresses of
  // these elements and the list borrows that pointer array.
  std::vector<MoleculeRecord> molecules;
  std::vector<MoleculeRecord*> pointers;
  qvtest::PlotList list;
  explicit Loaded(int n) : molecules(static_cast<size_t>(n)) {
    for (MoleculeRecord& m : molecules) pointers.push_back(&m);
    list->molecules = pointers.data();
    list->moleculeCount = n;
    // The last molecule is the current one, so properties a loader should find go on index n - 1.
    list->currentIndex = n - 1;
  }
  // Runs before the members are destroyed, so the list has let go of the borrowed array when
  // PlotList disposes of its plots. The column hook is not tied to a list and would otherwise stay
  // set for the next test.
  ~Loaded() {
    for (MoleculeRecord& m : molecules) propDeleteAll(molProps(&m));
    list->molecules = nullptr;
    list->moleculeCount = 0;
    SetPlotColumnValues(nullptr);
  }
  void numbers(int at, const char* name, const std::vector<double>& v) {
    auto* a = static_cast<double*>(std::malloc(v.size() * sizeof(double)));
    std::memcpy(a, v.data(), v.size() * sizeof(double));
    propDeclareValue(molProps(&molecules[static_cast<size_t>(at)]), name, static_cast<int>(v.size()), 1, a);
  }
  // Returns the loaded values plus one entry for the default, so a result of {1.0} means no values
  // and a default of 1. A null name leaves the vector unnamed.
  std::vector<double> load(const char* name, void (*loader)(PlotVector*, MoleculeList*) = PlotVectorLoadData) {
    PlotVector v;
    PlotVectorInit(&v);
    if (name) SetQVString(&v.name, name);
    loader(&v, list.get());
    std::vector<double> out(v.values, v.values + v.count);
    out.push_back(GetPlotVectorDataValue(&v, v.count));  // what lies beyond: the default
    PlotVectorDispose(&v);
    return out;
  }
};

// Two missing values match even where == does not hold between them.
bool same(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i] || (PlotValueMissing(a[i]) && PlotValueMissing(b[i])))) return false;
  return true;
}

// Names that give one value per molecule have a default of 1 beyond the end, while a property
// array is missing there. Only the current molecule's numeric arrays count, so IR_INTENS on
// molecule 0 and the text array FREQ_LAB load nothing.
TEST(PlotLoading, EachKindOfNameGivesItsNumbers) {
  Loaded l(5);
  l.numbers(4, "FREQ_VAL", {1650, 3700, 3800});
  l.numbers(0, "IR_INTENS", {1, 2});  // not the current molecule's
  auto* labels = static_cast<char**>(std::calloc(1, sizeof(char*)));
  labels[0] = strdup("A1");
  propDeclareString(molProps(&l.molecules[4]), "FREQ_LAB", 1, 1, labels);
  // A column whose second and fourth molecules give no number.
  SetPlotColumnValues([](MoleculeList*, const char* title, std::vector<double>& v) {
    // False says that the title is not a column.
    if (std::strcmp(title, "Energy") != 0) return false;
    v = {-76.0, kMissing, -56.2, kMissing, -40.1};
    return true;
  });
  struct Case {
    const char* name;
    std::vector<double> want;  // the values, then the default
  } cases[] = {
      {"Molecule", {0, 1, 2, 3, 4, 1.0}},
      {nullptr, {0, 1, 2, 3, 4, 1.0}},
      {"Energy", {-76.0, kMissing, -56.2, kMissing, -40.1, 1.0}},
      {"freq_val", {1650, 3700, 3800, kMissing}},
      {"IR_INTENS", {1.0}},
      {"FREQ_LAB", {1.0}},
      {"Nothing", {1.0}},
  };
  for (const Case& c : cases) EXPECT_TRUE(same(l.load(c.name), c.want)) << (c.name ? c.name : "(none)");
}

// In ERR the smallest nonzero magnitude is 2, so 0 and the missing entry become 2, -2 turns into
// 2, 3 stays, and 2 is the default. ZERO has no such magnitude and falls back to 1. A filter keeps
// its 0, which hides a point, and turns only the missing entry into 1.
TEST(PlotLoading, FiltersLetMissingPointsThroughAndErrorBarsTakeTheSmallestSize) {
  Loaded l(1);
  l.numbers(0, "ERR", {0, -2, kMissing, 3});
  l.numbers(0, "ZERO", {0, kMissing});
  l.numbers(0, "KEEP", {0, kMissing, 5});
  EXPECT_TRUE(same(l.load("ERR", PlotVectorErrorLoadData), {2, 2, 2, 3, 2}));
  EXPECT_TRUE(same(l.load("ZERO", PlotVectorErrorLoadData), {1, 1, kMissing}));
  EXPECT_TRUE(same(l.load("KEEP", PlotVectorFilterLoadData), {0, 1, 5, kMissing}));
  EXPECT_TRUE(same(l.load(nullptr, PlotVectorFilterLoadData), {1.0}));
  EXPECT_TRUE(same(l.load(nullptr, PlotVectorErrorLoadData), {1.0}));
}

}  // namespace
