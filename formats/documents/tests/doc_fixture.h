// Shared pieces of the document tests: a scripted host and small molecules.
#pragma once

#include <string>
#include <vector>

#include "qv/documents/moldoc.h"
#include "qv/testing/temp_dir.h"

namespace doctest {

// Answers questions from a script (button indices, the default once it runs out) and keeps what
// it was asked and shown. A test gives it to the documents and lists it reads (their host and
// their readers' alerts).
class ScriptedHost : public qv::documents::DocHost, public qv::molecule::Alerts {
 public:
  explicit ScriptedHost(std::vector<int> answers = {}) : answers_(std::move(answers)) {}
  int ask(const std::string& message, const std::string&, const std::vector<std::string>&) override {
    asked.push_back(message);
    return next();
  }
  void alert(const std::string& message, const std::string&, int) override { alerts.push_back(message); }
  void alert(const char* text, int, int) override { alerts.push_back(text); }
  int question(const char* text, const char*, const char*, const char*) override {
    asked.push_back(text);
    return next() == 0 ? 1 : 3;
  }
  std::vector<std::string> asked, alerts;

 private:
  int next() {
    if (answers_.empty()) return 0;
    const int a = answers_.front();
    answers_.erase(answers_.begin());
    return a;
  }
  std::vector<int> answers_;
};

// Water (angstrom) with the job line and title given.
inline void makeWater(qv::documents::MolDoc& doc, const std::string& keywords = "SOPT HF 3-21G") {
  qv::molecule::MoleculeRecord* m = doc.molecule();
  qv::molecule::insertAtom(m, "O", 8, 0, 0, 0.0, 0.0, 0.117790);
  qv::molecule::insertAtom(m, "H", 1, 0, 0, 0.0, 0.755453, -0.471161);
  qv::molecule::insertAtom(m, "H", 1, 0, 0, 0.0, -0.755453, -0.471161);
  int n = 0;
  qv::molecule::linkSet2(m->mainStructure, &n);
  qv::formats::SetMoleculeName(m, "water");
  doc.title = "water";
  doc.setup.keywords = keywords;
}

}  // namespace doctest
