// The auxiliary file MOPAC writes with AUX: entries "NAME[:UNITS][[count]]=values", the values on
// the same line or the lines that follow. Only this file is read for results: MOPAC's exit status
// and its closing words say nothing about whether it computed anything.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qv::semiemp {

struct AuxEntry {
  std::string units;                // text after ':' in the name, empty without one
  int declared = -1;                // the count in brackets, -1 without one
  std::vector<std::string> values;  // blank-separated tokens; a quoted text is one token
};

class MopacAux {
 public:
  // Reads the text; a later entry of a name replaces an earlier one (the final results come last).
  explicit MopacAux(std::string_view text);
  bool has(const std::string& name) const { return entries_.count(name) != 0; }
  const AuxEntry* find(const std::string& name) const;
  // The numbers of an entry (Fortran D exponents read as E); false when it is missing, holds
  // something that is not a number, or holds fewer values than it declared or than want (when
  // want >= 0).
  bool numbers(const std::string& name, std::vector<double>& out, long want = -1) const;
  bool number(const std::string& name, double& out) const;
  // The tokens of an entry, empty when missing.
  std::vector<std::string> texts(const std::string& name) const;

 private:
  std::map<std::string, AuxEntry> entries_;
};

}  // namespace qv::semiemp
