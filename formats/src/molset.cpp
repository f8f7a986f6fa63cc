/*
 * Holds the list that file readers fill with molecules, together with helpers for naming,
 * checking, dumping and finishing them. MolList owns its records and keeps each one's data items
 * at the same index in a parallel vector. A reader adds a molecule, fills it, and then drops it on
 * failure or calls Pass, which hands it to the sink if there is one. Without a sink the molecules
 * stay until the list is destroyed.
 */
#include "qv/formats/molset.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "qv/formats/stream.h"
#include "qv/formats/text.h"
#include "qv/molecule/lists.h"

using qv::molecule::CenterRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::defaultMassNumber;
using qv::molecule::elementSymbol;
using qv::molecule::kCenterOpenValence;

namespace qv::formats {

MolList::~MolList() {
  // The records come from calloc, so their contents are freed first and the record itself with
  // free.
  for (MoleculeRecord* m : mols_) {
    freeMoleculeData(m);
    freeMoleculeTexts(m);
    std::free(m);
  }
}

// Returns null when memory or initMolecule fails, with the list unchanged. The list keeps
// ownership of the pointer it returns.
MoleculeRecord* MolList::Add() {
  auto* m = static_cast<MoleculeRecord*>(std::calloc(1, sizeof(MoleculeRecord)));
  if (!m) return nullptr;
  if (initMolecule(m, 1) != 0) {
    freeMoleculeData(m);
    std::free(m);
    return nullptr;
  }
  mols_.push_back(m);
  items_.emplace_back();
  return m;
}

void MolList::DropLast() {
  if (mols_.empty()) return;
  MoleculeRecord* m = mols_.back();
  freeMoleculeData(m);
  freeMoleculeTexts(m);
  std::free(m);
  mols_.pop_back();
  items_.pop_back();
}

// The molecule is freed as soon as the sink returns, whatever its status, so the sink has to copy
// what it wants to keep. Without a sink this does nothing and returns 0.
int MolList::Pass() {
  if (!sink_ || mols_.empty()) return 0;
  MoleculeRecord* m = mols_.back();
  if (m->mainStructure && m->mainStructure->centerCount > 0) passedAtoms_ = true;
  ++passed_;
  const int status = sink_(m, items_.back());
  DropLast();
  return status;
}

// The old name is freed before the new one is copied, so name must not point to the molecule's
// current name. An empty name is stored as null.
void SetMoleculeName(MoleculeRecord* molecule, const char* name) {
  std::free(molecule->name);
  molecule->name = name && *name ? strdup(name) : nullptr;
}

// An empty name changes nothing. With a list, the name is first made unique in it, and a failure
// there returns its status before the molecule is renamed.
int AdoptFileName(MoleculeRecord* molecule, std::string name, MoleculeList* list) {
  if (name.empty()) return 0;
  if (!list) {
    SetMoleculeName(molecule, name.c_str());
    return 0;
  }
  if (int st = MoleculeGetUniqueSignificantMolName(list, name)) return st;
  MoleculeCopyName(molecule, name.c_str());
  return 0;
}

// Stops at the first coordinate that does not fit. With width 10 and precision 4, 123456 needs
// eleven characters and is refused. The message names the atom by label, short label or element,
// and a width of 0 means there is no field to mention.
int CheckCoordinates(const molecule::StructureRecord* s, int width, int precision, std::string* why) {
  const int n = s ? s->centerCount : 0;
  for (int i = 0; i < n; ++i) {
    const CenterRecord* a = s->centers[i];
    const double xyz[3] = {a->x, a->y, a->z};
    for (int k = 0; k < 3; ++k) {
      if (FixedFits(xyz[k], width, precision)) continue;
      if (why) {
        const char* label = a->label && *a->label ? a->label : a->shortLabel && *a->shortLabel ? a->shortLabel : nullptr;
        char value[32];
        std::snprintf(value, sizeof value, "%g", xyz[k]);
        *why = "atom " + std::to_string(i + 1) + " (" +
               (label ? std::string(label) : std::string(a->atomicNumber ? elementSymbol(a->atomicNumber) : "*")) +
               ") has " + std::string(1, "xyz"[k]) + " = " + value + ", more than the format's " +
               (width > 0 ? std::to_string(width) + "-character field holds" : std::string("coordinates can be"));
      }
      return kErrCoordinateTooLarge;
    }
  }
  return kStatusOk;
}

std::string DumpMolecule(const MoleculeRecord* molecule) {
  std::string out;
  const StructureRecord* s = molecule->mainStructure;
  const int n = s ? s->centerCount : 0;
  out += "atoms ";
  AppendInt(out, n);
  out += '\n';
  for (int i = 0; i < n; ++i) {
    const CenterRecord* a = s->centers[i];
    AppendInt(out, i + 1);
    out += ' ';
    out += a->atomicNumber == 0 ? "*" : elementSymbol(a->atomicNumber);
    for (double v : {a->x, a->y, a->z}) {
      out += ' ';
      AppendFixed(out, v, 0, 4);
    }
    out += " q=";
    if (CenterHasFormalCharge(a)) {
      char t[24];
      a->formalCharge.PutToString(t);
      out += t;
    } else {
      out += '0';
    }
    out += " iso=";
    // 0 stands for the default mass, so only real isotopes show a number.
    AppendInt(out, a->atomicNumber > 0 && a->massNumber != defaultMassNumber(a->atomicNumber) ? a->massNumber : 0);
    if (a->residue && a->residue->name) {
      out += " res=";
      out += Trim(a->residue->name);
      out += ':';
      AppendInt(out, a->residue->seqNo);
      out += ':';
      out += a->residue->chain ? a->residue->chain->label : "";
    }
    out += '\n';
  }
  std::vector<std::tuple<int, int, int>> bonds;
  // Overwrites the scratch indices with 1-based numbers, so values set by other code do not
  // survive a dump.
  for (int i = 0; i < n; ++i) s->centers[i]->scratchIndex = i + 1;
  for (int i = 0; s && i < s->linkCount; ++i) {
    const LinkRecord* l = s->links[i];
    if (!l->center1 || !l->center2) continue;
    int p = static_cast<int>(l->center1->scratchIndex), q = static_cast<int>(l->center2->scratchIndex);
    // The smaller number goes first and the bonds are sorted, so the text does not depend on their
    // stored order or direction.
    if (p > q) std::swap(p, q);
    bonds.emplace_back(p, q, l->type);
  }
  std::sort(bonds.begin(), bonds.end());
  out += "bonds ";
  AppendInt(out, static_cast<long long>(bonds.size()));
  out += '\n';
  for (const auto& [p, q, t] : bonds) {
    AppendInt(out, p);
    out += ' ';
    AppendInt(out, q);
    out += ' ';
    AppendInt(out, t);
    out += '\n';
  }
  return out;
}

BondTally TallyBonds(const CenterRecord* a) {
  BondTally t{0, 0, 0, 0, 0};
  for (int k = 0; k < a->linkCount; ++k) {
    const int type = a->links[k]->type;
    // Zero-order bonds are left out of the total too. A type without a counter of its own, such as
    // 4, adds to the total alone.
    if (type == 0) continue;
    ++t.total;
    t.single += type == 1, t.dbl += type == 2, t.triple += type == 3, t.aromatic += type == 5;
  }
  return t;
}

void FinishForeignMolecule(MoleculeRecord* molecule) {
  StructureRecord* s = molecule->mainStructure;
  if (!s) return;
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* a = s->centers[i];
    if (a->atomicNumber == 0 || a->atomicNumber == 1) {
      // A hydrogen isotope above 1 keeps its mass, so 2 stays 2; an unset mass, and that of an
      // atom without an element, becomes 1.
      a->massNumber = a->atomicNumber == 1 && a->massNumber > 1 ? a->massNumber : 1;
      a->flags |= kCenterOpenValence;
    }
  }
  orientLinks(s);
  loadVDWRadius(s);
  fillLabels(s);
}

}  // namespace qv::formats
