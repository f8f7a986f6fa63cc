// What the format tests share: reading a text through a reader into a list, and services that
// record alerts and answer questions with a chosen button (given to the lists and molecules
// under test).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../model/molecule/tests/fake_services.h"
#include "qv/formats/convert.h"
#include "qv/formats/filetype.h"
#include "qv/formats/molset.h"

struct AnsweringHost final : qvtest::FakeServices {
  std::vector<std::string> alerts, questions, notices;
  int answer = 1;
  std::string answerOnly;  // when set, only questions holding this text get the answer
  void alert(const char* text, int, int) override { alerts.emplace_back(text); }
  void notice(const char* text) override { notices.emplace_back(text); }
  int question(const char* text, const char*, const char*, const char*) override {
    questions.emplace_back(text);
    return answerOnly.empty() || questions.back().find(answerOnly) != std::string::npos ? answer : 1;
  }
  int threeButtonQuestion(const char* text, const char* informative, const char* defaultButton, const char* otherButton,
                          const char*) override {
    return question(text, informative, defaultButton, otherButton);
  }
  // The list's readers and its molecules (the writers ask through them) come here.
  void serve(qv::formats::MolList& list) {
    list.SetAlerts(this);
    for (int i = 0; i < list.Count(); ++i) list[i]->services = services();
  }
};

inline std::uint32_t kindOf(const char* kind) {
  char k[5] = "    ";
  for (int i = 0; i < 4 && kind[i]; ++i) k[i] = kind[i];
  return qv::formats::FourCC(k);
}

inline int readText(const std::string& text, const char* kind, qv::formats::MolList& list,
                    const std::string& path = "test") {
  qv::formats::CStream st(text);
  std::string message;
  return qv::formats::ReadMolecules(st, path, kindOf(kind), list, message);
}

inline std::string writeText(const qv::formats::MolList& list, const char* kind, int* status = nullptr) {
  qv::formats::CStream st;
  const int r = qv::formats::WriteMolecules(st, kindOf(kind), list);
  if (status) *status = r;
  return st.Text();
}

inline qv::molecule::CenterRecord* atomOf(const qv::formats::MolList& list, int molecule, int index) {
  return list[molecule]->mainStructure->centers[index];
}
