// AMBER charges from the residue library: each residue the deck names is matched to a library
// entry (its N- and C-terminal forms and protonation variants tried in turn), heavy atoms by name
// and hydrogens by the heavy atom they sit on, whose hydrogens the libraries charge alike.
#include "qv/params/amber_params.h"

#include "qv/common/logical_files.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_molecule.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

using qv::common::logicalFilePath;
using qv::mm::BondEntry;
using qv::mm::BondTable;
using qv::mm::MmMolecule;
using qv::mm::MmResidue;

namespace qv::params {

namespace {

using LibraryAtom = AmberLibraryAtom;
using Library = std::map<std::string, std::vector<LibraryAtom>>;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Labels sit in fixed-width fields that need not end in a NUL, so strnlen stops at the field's
// width. A field of blanks alone gives an empty string, and " CA " gives "CA".
std::string trimmed(const char* text, std::size_t width) {
  std::string s(text, strnlen(text, width));
  const std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// The library beside params.AMBER99; an empty map when it is missing.
const Library& library(AmberResidueLibrary& held, std::string* path) {
  // The map and the path it was read from both live in the caller's object, so the returned
  // reference is good only as long as that object is, and until a load from another path refills
  // it.
  Library& lib = held.residues;
  std::string& loadedFrom = held.loadedFrom;
  char buffer[2048] = {};
  std::int32_t length = 0;
  logicalFilePath("AMBER", buffer, &length, 0, 0);
  std::string file(buffer);
  // Keeps the directory and swaps the file name: "/a/b/params.AMBER99" becomes
  // "/a/b/params.AMBERRES". With no slash the name is relative to the working directory.
  const std::size_t slash = file.find_last_of('/');
  file = (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + "params.AMBERRES";
  *path = file;
  if (file == loadedFrom) return lib;
  lib.clear();
  // Recorded before the open, so a file that cannot be opened is not tried again for the same
  // path; later calls get the empty map straight away.
  loadedFrom = file;
  std::FILE* f = std::fopen(file.c_str(), "r");
  if (!f) return lib;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    if (line[0] == '#') continue;
    std::istringstream in(line);
    std::string residue, atom, type, heavy;
    LibraryAtom a;
    // A line needs all five fields with a numeric charge; blank or short lines are skipped without
    // an error.
    if (!(in >> residue >> atom >> type >> a.charge >> heavy)) continue;
    a.name = upper(atom);
    // A "-" in the last column marks a heavy atom and leaves a.heavy empty, which is how the rest
    // of the code tells heavy atoms from hydrogens.
    if (heavy != "-") a.heavy = upper(heavy);
    lib[upper(residue)].push_back(a);
  }
  std::fclose(f);
  return lib;
}

// A library entry to try for a residue, with the residue the entry is a form of.
struct Candidate {
  std::string entry, base;
};

// Gives the entries in the order they are to be tried, for each base the plain form, then
// N-terminal, then C-terminal. "HIS" yields HID, NHID, CHID, HIE, NHIE and so on, nine in all; a
// name not in the table is its own single base.
std::vector<Candidate> candidates(const std::string& name) {
  static const std::map<std::string, std::vector<std::string>> variants = {
      {"HIS", {"HID", "HIE", "HIP"}}, {"CYS", {"CYS", "CYX", "CYM"}}, {"ASP", {"ASP", "ASH"}},
      {"GLU", {"GLU", "GLH"}},        {"LYS", {"LYS", "LYN"}},        {"WAT", {"HOH"}},
      {"H2O", {"HOH"}},               {"TIP3", {"HOH"}},              {"TP3", {"HOH"}},
      {"SOL", {"HOH"}},               {"NMA", {"NME"}}};
  const auto v = variants.find(name);
  const std::vector<std::string> bases = v == variants.end() ? std::vector<std::string>{name} : v->second;
  std::vector<Candidate> out;
  for (const std::string& b : bases)
    for (const char* end : {"", "N", "C"}) out.push_back({end + b, b});
  return out;
}

// The library name a heavy atom's label stands for in an entry: its own, else one of the other
// names PDB files commonly give it (the terminal oxygens of any residue; per residue, the names of
// the usual PDB dialects, such as NME's methyl carbon written C or CH3).
std::string libraryName(const std::string& label, const std::string& base, const std::vector<LibraryAtom>& entry) {
  auto has = [&](const std::string& n) {
    return std::any_of(entry.begin(), entry.end(), [&](const LibraryAtom& a) { return a.heavy.empty() && a.name == n; });
  };
  // An exact name wins before any alias, so an ACE entry that has both C and CH3 keeps a label C
  // on C.
  if (has(label)) return label;
  // Each row: a residue ("" for every one) and the names that are one atom.
  static const std::vector<std::pair<const char*, std::vector<const char*>>> kSameAtom = {
      {"", {"O", "O1", "OT1", "OCT1", "OC1"}},
      {"", {"OXT", "O2", "OT2", "OCT2", "OC2", "OT"}},
      {"ILE", {"CD1", "CD"}},
      {"SER", {"OG", "OG1"}},
      {"THR", {"OG1", "OG"}},
      {"THR", {"CG2", "CG"}},
      {"CYS", {"SG", "SG1"}}, {"CYX", {"SG", "SG1"}}, {"CYM", {"SG", "SG1"}},
      {"ASN", {"OD1", "OD"}},
      {"ASN", {"ND2", "ND"}},
      {"GLN", {"OE1", "OE"}},
      {"GLN", {"NE2", "NE"}},
      {"ACE", {"C", "CY"}},
      {"ACE", {"CH3", "CAY", "CA"}},
      {"ACE", {"O", "OY"}},
      {"NME", {"N", "NT"}},
      {"NME", {"CH3", "C", "CT", "CAT", "CA"}},
      {"NHE", {"N", "NT"}},
      {"HOH", {"OW", "O", "OH2"}},
  };
  // A row is used only if it lists the label and the entry has one of its names; otherwise the
  // search goes on. A water label O, in an entry that has only OW, passes the first row without a
  // hit and is settled by the HOH row.
  for (const auto& [residue, names] : kSameAtom) {
    if (*residue && base != residue) continue;
    if (std::find(names.begin(), names.end(), label) == names.end()) continue;
    for (const char* n : names)
      if (has(n)) return n;
  }
  // With no alias found the label comes back unchanged, and matchResidue then rejects the entry
  // because it has no such heavy atom.
  return label;
}

// Tests one entry against one residue by heavy-atom names and by the hydrogen count on each heavy
// atom. Charges are written only after every test has passed, so a failed candidate leaves the
// array as it was for the next one.
bool matchResidue(const MmMolecule& mol, const BondTable* bonds, const MmResidue& r, const std::string& base,
                  const std::vector<LibraryAtom>& entry, std::vector<double>* charges) {
  std::map<std::string, const LibraryAtom*> heavy;
  std::map<std::string, std::int32_t> hydrogensOn;
  for (const LibraryAtom& a : entry) {
    if (a.heavy.empty()) heavy[a.name] = &a;
    else ++hydrogensOn[a.heavy];
  }
  std::map<std::int32_t, std::string> nameOf;  // residue atom -> library heavy atom
  std::map<std::string, std::int32_t> used;
  for (std::int32_t i : r.atoms) {
    if (mol.elements[static_cast<std::size_t>(i)] == 1) continue;
    const std::string n =
        libraryName(upper(trimmed(mol.labels.data() + static_cast<std::size_t>(i) * mol.labelWidth, mol.labelWidth)),
                    base, entry);
    // The count in used stops two atoms from taking the same library atom, as when labels O and O1
    // both resolve to O.
    if (!heavy.count(n) || used[n]++) return false;
    nameOf[i] = n;
  }
  // The names are distinct and all occur in the entry, so equal sizes mean that no library heavy
  // atom is missing from the residue.
  if (nameOf.size() != heavy.size()) return false;
  std::map<std::string, std::int32_t> found;
  std::vector<std::pair<std::int32_t, std::string>> hydrogens;
  for (std::int32_t i : r.atoms) {
    if (mol.elements[static_cast<std::size_t>(i)] != 1) continue;
    std::string on;
    // Bond table indices count from 1 and the molecule's atoms from 0, hence the +1 and -1. Only
    // this residue's heavy atoms are in nameOf, so a hydrogen bonded to none of them fails the
    // match.
    for (const BondEntry& e : bondEntries(bonds, i + 1))
      if (const auto it = nameOf.find(e.neighbour - 1); it != nameOf.end()) on = it->second;
    if (on.empty()) return false;
    ++found[on];
    hydrogens.emplace_back(i, on);
  }
  // Compares the counts atom by atom, which separates protonation forms with the same heavy atoms:
  // one hydrogen on ND1 does not match an entry that has it on NE2. Heavy atoms without hydrogens
  // appear in neither map.
  if (found != hydrogensOn) return false;
  for (const auto& [i, n] : nameOf) (*charges)[static_cast<std::size_t>(i)] = heavy[n]->charge;
  // Each hydrogen takes the charge of the first library hydrogen listed on its heavy atom.
  for (const auto& [i, on] : hydrogens)
    for (const LibraryAtom& a : entry)
      if (a.heavy == on) {
        (*charges)[static_cast<std::size_t>(i)] = a.charge;
        break;
      }
  return true;
}

}  // namespace

// Returns true only when every residue matches; on failure *charges is left untouched. A molecule
// without residues returns false with *why empty, while the other failures give a reason.
bool amberResidueCharges(AmberResidueLibrary& held, const MmMolecule& mol, const BondTable* bonds,
                         std::vector<double>* charges, std::string* why) {
  why->clear();
  if (mol.residues.empty()) return false;
  std::string path;
  const Library& lib = library(held, &path);
  if (lib.empty()) {
    *why = "no residue library at " + path;
    return false;
  }
  const std::size_t n = static_cast<std::size_t>(mol.atomCount);
  std::vector<double> q(n, 0.0);
  std::vector<std::int32_t> owner(n, -1);
  for (std::size_t k = 0; k < mol.residues.size(); ++k)
    for (std::int32_t i : mol.residues[k].atoms) {
      // Each atom may belong to one residue only, or a later match would overwrite its charge. The
      // range test comes first because matchResidue indexes the molecule's arrays with these
      // numbers unchecked.
      if (i < 0 || static_cast<std::size_t>(i) >= n || owner[static_cast<std::size_t>(i)] >= 0) {
        *why = "residue " + mol.residues[k].name + " " + std::to_string(k + 1) + " shares or lacks its atoms";
        return false;
      }
      owner[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(k);
    }
  // Atoms with element number 0 may stay outside the residues, and they keep the charge 0.0 set
  // above.
  for (std::size_t i = 0; i < n; ++i)
    if (owner[i] < 0 && mol.elements[i] > 0) {
      *why = "atom " + std::to_string(i + 1) + " is in no residue";
      return false;
    }
  for (std::size_t k = 0; k < mol.residues.size(); ++k) {
    const MmResidue& r = mol.residues[k];
    bool matched = false;
    // The first entry that fits is taken, so the order given by candidates() decides between
    // entries with the same atoms and hydrogen counts.
    for (const Candidate& c : candidates(upper(r.name))) {
      const auto e = lib.find(c.entry);
      if (e != lib.end() && matchResidue(mol, bonds, r, c.base, e->second, &q)) {
        matched = true;
        break;
      }
    }
    if (!matched) {
      *why = "residue " + r.name + " " + std::to_string(k + 1) + " does not match the library";
      return false;
    }
  }
  *charges = std::move(q);
  return true;
}

}  // namespace qv::params
