// What the dialogs' check makes of a set-up equals what the runners' composer makes of the
// molecule file holding the same molecule: one composer for both.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "qv/calc/cmdlist.h"
#include "qv/composer/cmdlist_params.h"
#include "qv/molfile/molfile.h"
#include "qv/testing/temp_dir.h"

using qv::molecule::MoleculeRecord;

using namespace qv;
using qv::composer::CmdList2;
using qv::composer::CmdListOptions;
using qv::composer::CmdListParams;
using qv::composer::GetCmdListParams;
using qv::composer::kCmdListSize;
using qv::composer::kModeError;
using qv::molfile::GetSectionKeyword;
using qv::molfile::WriteHeaderRecordPOSIX;
using qv::molfile::initKeywordArrayPOSIX;
using qv::molfile::kMolHeaderSize;
using qv::molfile::kMolSectionCount;
using qv::molfile::kSecArchive;
using qv::molfile::kSecInput;
using qv::molfile::kSecPropArc;
using qv::molfile::sKeywordArray;
using qv::textbuf::BuftoContinuatedQVString;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::NewQVString;
using qv::textbuf::QVStringBuf;

using namespace qv::calc;

namespace {

// Both sides are built from these values in the same order, the file's text lines and the
// insertAtom calls, so the two composers see one geometry.
struct Atom {
  int z;
  double x, y, w;
};
const std::vector<Atom> kWater = {{8, 0.0, 0.0, 0.1173}, {1, 0.0, 0.7572, -0.4692}, {1, 0.0, -0.7572, -0.4692}};

// A molecule file as the application saves it: the INPUT section with the keyword line, charge,
// atoms and property input; with an archive, its header lines and the property archive's record
// of the keywords it was made with.
std::string moleculeFile(const std::string& keys, const std::string& propin, int charge, int mult, bool archive,
                         int state, const std::string& hessian, const std::string& oldKeys) {
  // Keyword lines and property input as the document storage writes them: continued lines of at
  // most 79 characters, column 1 blank or "C".
  auto continued = [](const std::string& text) {
    // The buffer belongs to this lambda: its text is copied into a std::string before
    // DisposeQVString releases it.
    QVStringBuf* b = nullptr;
    NewQVString(&b);
    BuftoContinuatedQVString(text.c_str(), 79, &b);
    std::string out = GetQVStringBuffer(b);
    DisposeQVString(&b);
    return out;
  };
  // Indexed by section number. Sections left empty get neither text nor an entry in the table.
  std::vector<std::string> body(kMolSectionCount);
  body[kSecInput] = continued(keys) + "water\n" + std::to_string(charge) + " " + std::to_string(mult) + "\n";
  char line[160];
  for (const Atom& a : kWater) {
    std::snprintf(line, sizeof line, "%d %12.6f %12.6f %12.6f\n", a.z, a.x, a.y, a.w);
    body[kSecInput] += line;
  }
  // The property block's markers are written even when there is no property input, with nothing
  // between them.
  body[kSecInput] += "ENDCART\nBEGINPROPIN\n" + (propin.empty() ? "" : continued(propin)) + "ENDPROPIN\n";
  if (archive) {
    // Eight integers in columns of four characters, with charge and multiplicity in the fifth and
    // sixth and the archive's state in the last. A state of -88 fills its column as " -88".
    std::snprintf(line, sizeof line, "%4d%4d%4d%4d%4d%4d%4d%4d\n", 3, 0, 0, 0, charge, mult, 0, state);
    body[kSecArchive] = "title\nHF 3-21G\n" + std::string(line) + (hessian.empty() ? "" : "HESSIAN " + hessian + "\n");
    // The earlier keywords are stored here so that the runners' side can compare them with the
    // keyword line in the INPUT section.
    body[kSecPropArc] = "PROP STRING INITIAL_KEYWORDS 1 BEGIN\n     \"" + oldKeys +
                        "\"\nEND\nPROP STRING MAC_PRO_MARKER = \"YES\"\n";
  }
  sKeywordArray table;
  // Sections skipped in the loop below keep what this call puts into the table, so it has to come
  // before any offset is set.
  initKeywordArrayPOSIX(table);
  std::string sections;
  for (int s : {kSecInput, kSecArchive, kSecPropArc}) {
    if (body[static_cast<size_t>(s)].empty()) continue;
    const std::string text = std::string(GetSectionKeyword(s, true)) + "\n" + body[static_cast<size_t>(s)] +
                             GetSectionKeyword(s, false) + "\n";
    // Offsets count from the start of the file, hence the header size, and are taken before the
    // text is appended. The length includes the section's opening and closing keyword lines.
    table[s].offset = kMolHeaderSize + static_cast<int64_t>(sections.size());
    table[s].length = static_cast<int64_t>(text.size());
    sections += text;
  }
  std::string header;
  // WriteHeaderRecordPOSIX writes to a stream, so the header goes through a temporary file and is
  // read back from there. The rewind is needed between writing and reading.
  if (FILE* f = std::tmpfile()) {
    if (WriteHeaderRecordPOSIX(f, table) == 0) {
      std::rewind(f);
      char buf[kMolHeaderSize];
      header.assign(buf, std::fread(buf, 1, sizeof buf, f));
    }
    std::fclose(f);
  }
  // The offsets hold because the header takes up exactly kMolHeaderSize bytes in front of the
  // first section.
  return header + sections;
}

// The list without its comment lines: the steps both runners execute.
std::string steps(const char* list) {
  // A line counts as a comment if "#" is its first character. Each kept line ends in a line feed
  // even if the last one had none: "# a\nrun" becomes "run\n". Two lists thus do not differ merely
  // by a missing final line end.
  std::string out, text = list;
  size_t at = 0;
  while (at < text.size()) {
    size_t eol = text.find('\n', at);
    if (eol == std::string::npos) eol = text.size();
    if (text[at] != '#') out += text.substr(at, eol - at) + "\n";
    at = eol + 1;
  }
  return out;
}

}  // namespace

TEST(OneComposer, TheChecksListEqualsTheRunnersListOfTheSavedFile) {
  // change is a plain function pointer, so the lambdas in the table cannot capture anything.
  struct SetUp {
    const char* what;
    void (*change)(NewSetup&);
  };
  const SetUp setups[] = {
      {"default optimisation", [](NewSetup&) {}},
      {"energy, skipping properties",
       [](NewSetup& s) {
         SetSetupText(s.taskName, "Energy");
         SetSetupText(s.optionLine, "SKIPPROP GUESS=CORE");
       }},
      {"B3LYP with printing and a percent",
       [](NewSetup& s) {
         SetSetupText(s.methodFamily, "Density-Functional");
         SetSetupText(s.methodName, "B3LYP");
         SetSetupText(s.basisName, "6-31G*");
         s.printFlags = kPrintMO | kPrintPop;
         SetSetupText(s.optionLine, "TITLE=5% MAXCYCLE=20");
       }},
      {"semi-empirical from a conformer",
       [](NewSetup& s) {
         SetSetupText(s.methodFamily, "Semi-Empirical");
         SetSetupText(s.methodName, "AM1");
         s.basisName[0] = '\0';
         SetSetupText(s.startFrom, "MMFF Conformer");
         s.jobFlags = kJobFreq;
       }},
      {"doublet cation", [](NewSetup& s) { s.charge = 1, s.multiplicity = 2; }},
  };
  // Without an archive the other members have no effect on either list; the -99 then appears just
  // in the failure label.
  struct Archive {
    bool present;
    int state;
    const char* hessian;
    bool sameKeys;
  };
  const Archive archives[] = {{false, -99, "", false}, {true, 0, "", true},      {true, 0, "HESS", false},
                              {true, 1, "", true},     {true, -88, "", true},    {true, -88, "", false}};
  qvtest::TempDir dir;
  // Collects the modes seen over all rounds for the check at the end.
  std::set<int> modes;
  // Five set-ups, six archives and two change values make 60 rounds, all writing to the same file
  // name.
  for (const SetUp& su : setups)
    for (const Archive& ar : archives)
      for (unsigned changed : {0u, 0x2u}) {
        // Made anew in each round, because both the set-up's change and the archive's fields are
        // written into it.
        NewSetup s = DefaultNewSetup();
        su.change(s);
        QVStringBuf* kb = nullptr;
        ASSERT_EQ(ComposeQUORVELKeywordsLine(&s, &kb), 0);
        const std::string keys = GetQVStringBuffer(kb);
        DisposeQVString(&kb);
        std::string propin;
        ASSERT_EQ(composePropin(nullptr, PropinSetupOf(s), propin), 0);
        // These keywords serve twice: as the archive's record in the file and as the history given
        // to the application's side.
        const std::string oldKeys = ar.sameKeys ? keys : "OPT HF STO-3G";

        // The application's molecule, and what it knows of its archive.
        MoleculeRecord m;
        ASSERT_EQ(initMolecule(&m, 1), 0);
        for (const Atom& a : kWater) insertAtom(&m, "X", a.z, 0, 0, a.x, a.y, a.w);
        m.changeFlags = changed;
        CmdListHistory h;
        // The history is filled whenever an archive is present, even if the molecule was changed.
        // The file then holds no archive, so the lists agree only if RunCmdList disregards the
        // history because of changeFlags.
        if (ar.present) {
          s.archiveState = ar.state;
          SetSetupText(s.archiveHessianWord, ar.hessian);
          h.oldKeywords = oldKeys;
          h.oldPropertyKeywords = "";
        }
        std::vector<char> app(kCalcCmdListSize);
        // Lies outside the modes 0 to 4 looked for at the end, so a mode that was never set stands
        // out.
        int appMode = -7;
        ASSERT_EQ(RunCmdList(&m, &s, h, &appMode, app.data(), kCalcCmdListSize), 0);
        // The list is in its own buffer by now, so the molecule can be released before the file
        // side runs.
        freeMoleculeData(&m);

        // The file the application saves: a changed molecule keeps no archive.
        const std::string path = dir / "water.qmol";
        const bool keepArchive = ar.present && changed == 0;
        {
          FILE* f = std::fopen(path.c_str(), "wb");
          ASSERT_NE(f, nullptr);
          const std::string bytes = moleculeFile(keys, propin, s.charge, s.multiplicity, keepArchive, ar.state,
                                                 ar.hessian, oldKeys);
          std::fwrite(bytes.data(), 1, bytes.size(), f);
          // Closing flushes the bytes to the file, which is opened again for reading just below.
          std::fclose(f);
        }
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        CmdListParams p;
        ASSERT_EQ(GetCmdListParams(f, p), 0);
        std::fclose(f);
        std::vector<char> runner(kCmdListSize);
        // If nothing is written to the buffer, it reads as an empty list.
        runner[0] = '\0';
        const int runnerMode = CmdList2(p, CmdListOptions{}, runner.data(), kCmdListSize);

        const std::string what = std::string(su.what) + ", archive " + std::to_string(ar.present) + "/" +
                                 std::to_string(ar.state) + ar.hessian + (ar.sameKeys ? " same keys" : "") +
                                 ", change bits " + std::to_string(changed);
        // Comment lines are left out of the comparison, but a failure prints both lists in full.
        EXPECT_EQ(steps(app.data()), steps(runner.data())) << what << "\n--- app\n" << app.data() << "\n--- runner\n"
                                                           << runner.data();
        // The two sides name one outcome differently: where the runners' composer returns
        // kModeError, the application is expected to report kModeReuse.
        EXPECT_EQ(appMode, runnerMode == kModeError ? kModeReuse : runnerMode) << what;
        // Without this record, an edit to the tables could leave a mode untried while every
        // comparison still passed.
        modes.insert(appMode);
      }
  // The table reaches the modes that matter: nothing to do, retry, rerun, pending, with archive.
  for (int mode : {0, 1, 2, 3, 4}) EXPECT_EQ(modes.count(mode), 1u) << mode;
}
