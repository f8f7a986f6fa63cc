// The build-script runner: each line becomes the kit choice or view action it names.
#include "qv/builder/build_script.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

#include "qv/builder/build_mode.h"
#include "qv/builder/measure.h"
#include "qv/builder/minimizer.h"
#include "qv/builder/peptides.h"
#include "qv/builder/units.h"
#include "qv/formats/mdl.h"
#include "qv/formats/stream.h"

using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::kCenterOpenValence;

namespace qv::builder {

namespace {

// Returns the first atom in model order with this label, so a duplicate further on is not reached.
// Atoms without a label are skipped.
CenterRecord* byLabel(MoleculeRecord* m, const std::string& label) {
  StructureRecord* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i)
    if (s->centers[i]->label && label == s->centers[i]->label) return s->centers[i];
  return nullptr;
}

// ATOM or ATOM:open[K]
CenterRecord* resolve(MoleculeRecord* m, const std::string& name) {
  // The suffix picks among the open valences bonded to the named atom, counted from 1 in link
  // order. For C1:open[2], k starts at 2, the first open valence lowers it to 1 and the second to
  // 0, which is the one returned. Without brackets k is 1; an index of 0 or one past the last
  // gives null.
  const size_t colon = name.find(":open");
  if (colon == std::string::npos) return byLabel(m, name);
  CenterRecord* base = byLabel(m, name.substr(0, colon));
  if (!base) return nullptr;
  int k = 1;
  const size_t br = name.find('[', colon);
  if (br != std::string::npos) k = std::atoi(name.c_str() + br + 1);
  for (int i = 0; i < base->linkCount; ++i) {
    CenterRecord* o = otherEnd(base->links[i], base);
    if ((o->flags & kCenterOpenValence) && --k == 0) return o;
  }
  return nullptr;
}

// Units are numbered from 1, which leaves 0 free to mean that no unit has this name.
int sybylByMnemonic(const std::string& name) {
  for (int u = 1; u <= kSybylUnits; ++u)
    if (name == sybylUnitMnemonic(u)) return u;
  return 0;
}

// Run after commands that add or retype atoms, so that later script lines can find the new atoms
// by label.
void relabel(MoleculeRecord* m) { fillLabels(m->mainStructure); }

}  // namespace

// Runs the script line by line against the model and writes measurements and messages to out.
// Returns 0 when it reaches the end, or the number of the line that stopped it, counted from 1.
// Edits made by earlier lines stay in the model, and a beep does not stop the script.
int runBuildScript(std::istream& script, std::ostream& out, MoleculeRecord* m) {
  std::string line;
  int number = 0;
  BuildContext builder;  // the script's own kit choice, without a kit window
  BuildModeRecord& bm = builder.mode;
  PickRecord measured;  // the last "pick", which "type" sets
  auto fail = [&](const std::string& why) {
    out << "line " << number << ": " << why << "\n";
    return number;
  };
  while (std::getline(script, line)) {
    // Counted before blank and comment lines are skipped, so the reported number matches the line
    // in the script.
    ++number;
    const size_t hash = line.find('#');
    // Cuts from the first # wherever it stands, so no label or path in a script can contain that
    // character.
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string cmd;
    if (!(in >> cmd)) continue;
    if (cmd == "level") {
      in >> bm.kitLevel;
    } else if (cmd == "sybyl") {
      std::string name;
      in >> name;
      bm.sybylUnit = sybylByMnemonic(name);
      // Unit choices exclude one another: a group or ring left from an earlier line would still be
      // passed to addSybylAtom.
      bm.groupUnit = bm.ringUnit = 0;
      if (!bm.sybylUnit) return fail("no Sybyl unit " + name);
    } else if (cmd == "group" || cmd == "ring") {
      int n = 0;
      in >> n;
      (cmd == "group" ? bm.groupUnit : bm.ringUnit) = n;
      (cmd == "group" ? bm.ringUnit : bm.groupUnit) = 0;
      bm.sybylUnit = 0;
    } else if (cmd == "hybrid") {
      in >> bm.hybridUnit >> bm.elementNumber;
      // These must be zero for the hybrid to count, since BuilderAdd passes hybrid 0 as soon as
      // one of them is set.
      bm.groupUnit = bm.ringUnit = bm.ligandUnit = 0;
    } else if (cmd == "residue") {
      std::string code;
      in >> code;
      bm.aminoAcid = aminoAcidNumber(code.c_str());
    } else if (cmd == "angles") {
      in >> bm.psi >> bm.phi;
      double omega;
      // The third angle is optional and read into a local, so a line with only two numbers keeps
      // the current omega.
      if (in >> omega) bm.omega = omega;
    } else if (cmd == "click") {
      std::string what;
      in >> what;
      int r;
      if (what == "empty") {
        // Without a point or the 0x800 bit this builds only while the model has no atoms;
        // otherwise BuilderAdd returns 1 and adds nothing.
        r = BuilderAdd(builder, m, BuildPick{}, nullptr, 0);
      } else if (what == "point") {
        double p[3] = {0, 0, 0};
        in >> p[0] >> p[1] >> p[2];
        // The 0x800 bit is what makes BuilderAdd use the point, even in a model that already has
        // atoms.
        r = BuilderAdd(builder, m, BuildPick{}, p, 0x800);
      } else {
        CenterRecord* a = resolve(m, what);
        if (!a) return fail("no atom " + what);
        r = BuilderAdd(builder, m, BuildPick{kObjectAtom, a, 0}, nullptr, 0);
      }
      if (r == 0) out << "beep\n";
      relabel(m);
    } else if (cmd == "sequence") {
      std::string text, at, where;
      in >> text;
      CenterRecord* site = nullptr;
      // The site is optional: without "at ATOM" it stays null and the chain is built unattached.
      // The assignment inside the condition runs only once the word "at" has been matched.
      if (in >> at >> where && at == "at" && !(site = resolve(m, where))) return fail("no atom " + where);
      PeptideSettings& ps = builder.peptides;
      // This path bypasses BuilderAdd, which otherwise copies the mode's angles and chain into the
      // peptide settings.
      ps.psi = bm.psi, ps.phi = bm.phi, ps.omega = bm.omega, ps.chainID = bm.chainID;
      if (!addPeptideSequence(ps, nullptr, m, site, nullptr, text, &m->rotatableAtoms, &m->rotatableLinks,
                              &m->rotationBond))
        return fail("sequence not built");
      relabel(m);
    } else if (cmd == "bond") {
      std::string a, b;
      in >> a >> b;
      LinkRecord* l = GetLink(resolve(m, a), resolve(m, b));
      if (!l) return fail("no bond " + a + "-" + b);
      // Makes the bond the rotation bond that "drag" needs. A later click ends it again, because
      // BuilderAdd clears the rotation first.
      BuilderAdd(builder, m, BuildPick{kObjectBond, l, 0}, nullptr, 0);
    } else if (cmd == "drag") {
      std::string how;
      int pixels = 0;
      in >> how >> pixels;
      // Any word other than "stretch" rotates. Zero pixels is accepted without a message as long
      // as a rotation bond is active.
      const int r = how == "stretch" ? translateAboutBond(m, pixels) : rotateAboutBond(m, pixels);
      if (r == 0) out << "no rotation bond\n";
    } else if (cmd == "double") {
      std::string a;
      in >> a;
      CenterRecord* atom = resolve(m, a);
      if (!atom) return fail("no atom " + a);
      // BuilderDoubleClick refuses an atom that is not the anchor, so the preceding single click
      // is stood in for here.
      m->anchorCenter = atom;
      out << (BuilderDoubleClick(bm, m, BuildPick{kObjectAtom, atom, 0}, false) ? "retyped\n" : "beep\n");
      relabel(m);
    } else if (cmd == "pick") {
      std::vector<std::string> names;
      std::string n;
      while (in >> n) names.push_back(n);
      if (names.size() < 2 || names.size() > 4) return fail("pick two to four atoms");
      PickRecord& p = measured;
      // The record outlives this line because "type" works on the last pick, so it is cleared
      // before the new atoms go in.
      PickClearMeasureObject(p);
      for (size_t i = 0; i < names.size(); ++i) {
        CenterRecord* a = resolve(m, names[i]);
        if (!a) return fail("no atom " + names[i]);
        p.e[i] = {kObjectAtom, a, 0};
      }
      char text[64];
      if (names.size() == 2) {
        double d = 0;
        calcDistance(p, &d);
        std::snprintf(text, sizeof text, "%.3f Angstroms", d);
      } else if (names.size() == 3) {
        p.rotate[0] = p.rotate[1] = p.rotate[2] = 0;
        double a = 0;
        getAngle(p.e[0], p.e[1], p.e[2], nullptr, nullptr, &a);
        std::snprintf(text, sizeof text, "%.1f degrees", a);
      } else {
        std::snprintf(text, sizeof text, "%.1f degrees", getDihedral(p.e[0], p.e[1], p.e[2], p.e[3]));
      }
      out << text << "\n";
    } else if (cmd == "type") {
      std::string value;
      in >> value;
      int n = 0;
      while (n < 4 && measured.e[n].kind) ++n;
      // The number of picked atoms selects the quantity: after a pick of three atoms n stops at 3
      // and the typed value is taken as an angle.
      const int mode = n == 2 ? kModeDistance : n == 3 ? kModeAngle : kModeDihedral;
      const TypedValueResult r = ProcessNumericTextData(measured, m, value.c_str(), mode, nullptr);
      out << r.shown << (r.applied ? "" : " (unchanged)") << "\n";
    } else if (cmd == "terminate") {
      int c = 0, n = 0;
      in >> c >> n;
      TerminateFragment(m, c, n);
      relabel(m);
    } else if (cmd == "hydrogens") {
      // The rotation lists were gathered for the model as it was before the hydrogens, so the
      // rotation ends first.
      noBondRotate(&m->rotatableAtoms, &m->rotatableLinks, &m->rotationBond);
      addHydrogens(m->mainStructure, 0);
    } else if (cmd == "minimise") {
      std::string how;
      in >> how;
      noBondRotate(&m->rotatableAtoms, &m->rotatableLinks, &m->rotationBond);
      const int st = builder.minimizer.StartMinimize(m, nullptr);
      if (st != 0) return fail("the minimiser did not start (" + std::to_string(st) + ")");
      // A cancelled run is still polled below until it reports its end, so the next script line
      // does not start while it is going on.
      if (how == "cancel") builder.minimizer.cancelMinimizer();
      MinimizeProgress progress;
      int polls = 0;
      while (builder.minimizer.CheckForMinimizeResults(m, &progress) != 2) {
        // With a sleep of 1 ms between polls, 600000 polls allow at least ten minutes before the
        // script gives up.
        if (++polls > 600000) return fail("the minimiser did not end");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      out << progress.message << "\n";
      if (m->energies && how != "cancel") {
        char text[64];
        // Dividing the stored energy by kKcalToHartree gives the kcal/mol that is printed.
        std::snprintf(text, sizeof text, "energy %.6f kcal/mol", m->energies->energy / kKcalToHartree);
        out << text << "\n";
      }
    } else if (cmd == "write") {
      std::string path;
      in >> path;
      qv::formats::CStream s;
      qv::formats::CMDLsd writer;
      writer.WriteMolfile(s, m, "built");
      if (s.CommitToFile(path) != 0) return fail("cannot write " + path);
    } else if (cmd == "count") {
      out << m->mainStructure->centerCount << " atoms\n";
    } else {
      return fail("unknown command " + cmd);
    }
  }
  return 0;
}

}  // namespace qv::builder
