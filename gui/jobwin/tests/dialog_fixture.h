// The molecule both calculation-dialog tests open their dialogs on.
#pragma once

#include "qv/jobwin/calc_dialog.h"

namespace qv::jobwintest {

// Water with its default set-up; helium > 0 puts a helium in place of the first hydrogen.
struct Water {
  molecule::MoleculeRecord m;
  calc::NewSetup setup = calc::DefaultNewSetup();
  explicit Water(int helium = 0) {
    molecule::initMolecule(&m, 1);
    molecule::insertAtom(&m, "O1", 8, 0, 0, 0, 0, 0.12);
    molecule::insertAtom(&m, "H1", helium ? 2 : 1, 0, 0, 0, 0.76, -0.47);
    molecule::insertAtom(&m, "H2", 1, 0, 0, 0, -0.76, -0.47);
  }
  ~Water() { molecule::freeMoleculeData(&m); }
};

// A dialog's input with the water as the current molecule, first of the list.
inline jobwin::CalcDialogInput waterInput(Water& w) {
  jobwin::CalcDialogInput in;
  in.current = w.setup;
  in.all.push_back({&w.m, "water", &w.setup, {}, 0});
  in.paramsDir = QV_PARAMS_DIR;
  return in;
}

}  // namespace qv::jobwintest
