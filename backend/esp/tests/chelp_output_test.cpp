// What the charge code prints (a table of layouts) and the files of the exchange with the
// potential program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "qv/esp/chelp.h"
#include "qv/esp/chelp_fit.h"
#include "qv/testing/job_capture.h"
#include "qv/testing/temp_dir.h"

using qv::esp::ChelpFitInput;
using qv::esp::ChelpFitOutput;
using qv::esp::chelpcmp;
using qv::esp::chelpmom;
using qv::esp::chelpqext;
using qv::esp::chelpstat;
using qv::esp::espexchange;

using namespace qv;

namespace fs = std::filesystem;

namespace {

// Runs the body under a capture and returns what it printed as lines. The lines are fetched while
// the capture is still alive.
std::vector<std::string> printedBy(const std::function<void()>& body) {
  qvtest::CapturedOutput capture;
  body();
  return capture.lines();
}

}  // namespace

TEST(ChelpOutput, PrintedLayouts) {
  const double unit[3] = {1.0, 0.0, 0.0};
  const double one = 1.0;
  struct Case {
    const char* what;
    std::function<void()> body;
    std::vector<std::string> lines;
  };
  // A unit charge at distance 1 has a dipole of 2.5413 debye. The higher moments are traceless:
  // Qxx is 2 * 1.3448 and is balanced by -1.3448 in both Qyy and Qzz, and xxxx, xxyy, yyyy and
  // yyzz stand as 8 : -4 : 3 : 1. The empty strings are printed blank lines and belong to the
  // layout.
  const std::vector<Case> cases = {
      {"moments of a unit charge at (1, 0, 0), level 1",
       [&] { chelpmom(1, unit, &one, 1); },
       {"  Total Charge =    1.00", "  Fitted Dipole :  x  =    2.5413,  y  =    0.0000,  z  =    0.0000  =    2.5413 debye",
        ""}},
      {"moments, level 2",
       [&] { chelpmom(1, unit, &one, 2); },
       {"  Total Charge =    1.00", "  Fitted Dipole :  x  =    2.5413,  y  =    0.0000,  z  =    0.0000  =    2.5413 debye",
        "", "  Qxx =    2.6896  Qyy =   -1.3448  Qzz =   -1.3448", "  Qxy =    0.0000  Qxz =    0.0000  Qyz =    0.0000", "",
        " Qxxx =    4.2699 Qyyy =    0.0000 Qzzz =    0.0000", " Qxxy =    0.0000 Qxxz =    0.0000 Qxyy =   -2.1349",
        " Qxyz =    0.0000 Qxzz =   -2.1349 Qyyz =    0.0000", " Qyzz =    0.0000", "",
        " xxxx =    9.0381 xxxy =    0.0000 xxxz =    0.0000", " xxyy =   -4.5190 xxyz =    0.0000 xxzz =   -4.5190",
        " xyyy =    0.0000 xyyz =    0.0000 xyzz =    0.0000", " xzzz =    0.0000 yyyy =    3.3893 yyyz =    0.0000",
        " yyzz =    1.1298 yzzz =    0.0000 zzzz =    3.3893", "", ""}},
      {"statistics of an exact fit, level 1",
       [&] {
         // The unit charge at the origin gives 1/3 at distance 3 while the given potential is 1/2.
         // The error of 1/6 hartree is 104.585 kcal/mol, about a third of the given value.
         const double px = 3.0, py = 0.0, pz = 0.0, v = 0.5;
         double rms = 0, prms = 0;
         const double origin[3] = {0, 0, 0};
         chelpstat(1, origin, 1, &v, &px, &py, &pz, &one, rms, prms, 1);
       },
       {"", "  RMS fit:  104.585002", " %RMS fit:   33.328022", "", "  Total Charge =    1.00",
        "  Fitted Dipole :  x  =    0.0000,  y  =    0.0000,  z  =    0.0000  =    0.0000 debye", ""}},
      {"extreme charges and the point count",
       [&] {
         double qm = 0, qp = 0;
         // The minimum is the -0.3 of the first atom. The +0.3 on the atom of number 6 does not
         // enter the maximum, which comes back as -100, so a caller must be ready for that value.
         // Nothing is printed, hence the empty list of lines.
         const std::int32_t z[2] = {8, 6};
         const double q[2] = {-0.3, 0.3};
         chelpqext(2, z, q, qm, qp);
         EXPECT_EQ(qm, -0.3);
         EXPECT_EQ(qp, -100.0);
       },
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(printedBy(c.body), c.lines) << c.what;
}

TEST(ChelpOutput, ChargeTableOfAPlainFit) {
  const double centres[6] = {0, 0, 0, 0, 0, 1.8};
  const std::int32_t kinds[2] = {8, 1};
  // Labels are packed eight characters to an atom, padded with blanks and without separators, so
  // the second label starts at offset 8.
  const char labels[] = "O1      H2      ";
  // The charges have one slot more than there are atoms, like the mapping, because the fit carries
  // the constraint as an extra unknown.
  double q[3] = {-0.41, 0.41, 0.0};
  // The zero for the second atom is what puts the X at the end of its line in the table; its
  // charge is printed all the same.
  std::int32_t map[3] = {1, 0, 2};
  // Ten values per atom. chelptable stores the charge in the first of each group, so the two
  // charges are found at 0 and 10.
  double mm[20];
  ChelpFitInput in;
  in.n = 2;
  in.kinds = kinds;
  in.settings.print = 1;  // detailed
  in.settings.extraCentres = 0;
  in.centres = centres;
  in.labels = labels;
  ChelpFitOutput out{q, map, 0, mm, 2};
  const std::vector<std::string> lines = printedBy([&] { chelptable(in, out); });
  const std::vector<std::string> expect = {"",          "    Atom          Charge", "   ------      -------------", "",
                                           "    1 O1        -0.410000   ", "    2 H2         0.410000  X"};
  EXPECT_EQ(lines, expect);
  EXPECT_EQ(mm[0], -0.41);
  EXPECT_EQ(mm[10], 0.41);
}

namespace {

// espexchange works with fixed file names in the current directory, so each test moves into a
// fresh directory of its own. QUOR_SUBMIT is pointed at the directory given by QV_GETPOT_DIR for
// as long as this object lives.
struct ExchangeDir {
  qvtest::TempDir dir;
  // Read while the members are initialised, that is before the constructor body changes the
  // directory.
  fs::path previous = fs::current_path();
  ExchangeDir() {
    fs::current_path(dir.path());
    ::setenv("QUOR_SUBMIT", QV_GETPOT_DIR, 1);
  }
  ~ExchangeDir() {
    ::unsetenv("QUOR_SUBMIT");
    // The destructor body runs before the members are destroyed, so the process has left the
    // temporary directory by the time dir goes away.
    fs::current_path(previous);
  }
  // The stream is a temporary and closes at the end of the statement, so the text is on disk
  // before the exchange reads it.
  static void write(const char* name, const std::string& text) { std::ofstream(name) << text; }
  static std::string read(const char* name) {
    // A file that cannot be opened reads as an empty string and then fails the comparison in the
    // test.
    std::ifstream in(name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

}  // namespace

TEST(EspExchange, LeadingKeywordsAreBlankedForThePotentialProgram) {
  ExchangeDir d;
  // This line is 2 + 140 + 5 = 147 characters long, to show that a long line is carried over whole
  // and not cut.
  const std::string longLine = "C " + std::string(140, 'x') + " FREQ";
  // Keywords are replaced by blanks of the same length, so the rest of a line keeps its columns.
  // In the RHF line the first OPT is the one inside NOOPT: it becomes NO and three blanks, and the
  // later OPT stays. From the title line on the text is copied unchanged, even the final C OPT.
  d.write("input.cur", "C OPT FREQ SCF_GUESS=CORE MAXSCF=50\n" + longLine +
                           "\nRHF NOOPT OPTCYCLE=5 OPT\nTitle with OPT FREQ\nC OPT\n");
  // In this mode the exchange ends with status 5, but the grid and the changed deck have been
  // written by then and can be compared.
  d.write("getpot.mode", "none");
  const double x[2] = {1, 2}, y[2] = {0, 0}, z[2] = {0, 0.5};
  double pot[2];
  // The start value differs from the expected status, so a call that never sets it fails the test.
  std::int32_t status = -9;
  qvtest::MessageCapture messages;
  printedBy([&] { espexchange(2, x, y, z, pot, status); });
  EXPECT_EQ(status, 5);
  EXPECT_EQ(d.read("ESPGrid"), "     1.00000000      0.00000000      0.00000000\n"
                               "     2.00000000      0.00000000      0.50000000\n");
  EXPECT_EQ(d.read("input.pot"), "C  IGDESP=2 TERSE_OUTPUT=FALSE\nC SCF_GUESS=READ MAXSCF=300\n"
                                 "C                         MAXSCF=50\n" +
                                     longLine.substr(0, longLine.size() - 4) + "    \n" +
                                     "RHF NO    OPTCYCLE=5 OPT\nTitle with OPT FREQ\nC OPT\n");
}

TEST(EspExchange, AnEmptyDeckAndExtraRecords) {
  ExchangeDir d;
  d.write("input.cur", "");
  // Three records for two points. The potential is the fourth column, and the third record must be
  // ignored because pot has room for two values.
  d.write("extra.esp", "1 0 0 0.25\n2 0 0.5 0.125\n3 3 3 9\n");
  d.write("getpot.mode", "replay extra.esp");
  const double x[2] = {1, 2}, y[2] = {0, 0}, z[2] = {0, 0.5};
  double pot[2] = {0, 0};
  std::int32_t status = -9;
  qvtest::MessageCapture messages;
  printedBy([&] { espexchange(2, x, y, z, pot, status); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(pot[0], 0.25);
  EXPECT_EQ(pot[1], 0.125);
  // With nothing to copy from the deck, the file consists of the two leading lines that the
  // exchange puts in front.
  EXPECT_EQ(d.read("input.pot"), "C  IGDESP=2 TERSE_OUTPUT=FALSE\nC SCF_GUESS=READ MAXSCF=300\n");
}

TEST(EspExchange, AMissingDeckIsStatusThree) {
  ExchangeDir d;
  const double x = 1, y = 0, z = 0;
  double pot = 0;
  std::int32_t status = 0;
  qvtest::MessageCapture messages;
  printedBy([&] { espexchange(1, &x, &y, &z, &pot, status); });
  EXPECT_EQ(status, 3);
  // The number in brackets is the status, so message and return value must agree.
  EXPECT_EQ(messages.text(), "Error: Unable to create interface for electrostatic calc. (3)\n");
}

TEST(ChelpOutput, DebugComparisonOfTheTwoPotentials) {
  const double x = 1.0, y = 2.0, z = -0.5, vext = 0.5, vint = 0.25;
  const double atoms[6] = {0, 0, 0, 1, 2, 0};
  const std::vector<std::string> lines = printedBy([&] { chelpcmp(1, &x, &y, &z, &vext, &vint, 2, atoms); });
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], " DEBUG:                       X         Y         Z     Kelvo   Quorvel      diff    %diff.         R   1k*r*%d");
  // The difference is 0.5 - 0.25 = 0.25. The percentage is taken against the mean of both values,
  // 0.25 / 0.375 = 66.67, with the sign reversed. R is the distance to the nearer atom: the second
  // lies 0.5 away, the first about 2.29.
  EXPECT_EQ(lines[1], " DEBUG: CHELP points    1.00000   2.00000  -0.50000   0.50000   0.25000   0.25000 -66.66667   0.50000  20.00000");
  // For the last two lines just the beginning is checked, so their numbers are free to change.
  EXPECT_EQ(lines[2].rfind(" DEBUG: bad points", 0), 0u);
  EXPECT_EQ(lines[3].rfind(" DEBUG: val val2", 0), 0u);
}
