// Sheets for the tests: n molecule rows without records (the language's own cases) and a rule
// evaluated in a chosen cell.
#pragma once

#include <string>

#include "qv/sheet/sheet.h"

struct Evaluated {
  int status;
  std::string text;
};

inline Evaluated evaluate(qv::sheet::Sheet& sheet, const std::string& rule, int row = 1, int column = 1,
                          const std::string& title = "T") {
  Evaluated e;
  e.status = qv::sheet::formulaParse(sheet, row, column, title, rule, e.text);
  return e;
}

// n molecules named M1 ... Mn, no structures.
inline void addNamedRows(qv::sheet::Sheet& sheet, int n) {
  for (int i = 1; i <= n; ++i) {
    qv::sheet::RowMolecule m;
    m.name = "M" + std::to_string(i);
    sheet.addMolecule(m);
  }
}
