// What the format tests share: reading a text through a reader into a list, and a host that
// records alerts and answers questions with a chosen button.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/formats/convert.h"
#include "qv/formats/filetype.h"
#include "qv/formats/molset.h"

struct AnsweringHost final : qv::ModelHost {
  std::vector<std::string> alerts, questions;
  int answer = 1;
  std::string answerOnly;  // when set, only questions holding this text get the answer
  AnsweringHost() { qv::setModelHost(this); }
  ~AnsweringHost() override { qv::setModelHost(nullptr); }
  void alert(const char* text, int, int) override { alerts.emplace_back(text); }
  int question(const char* text, const char*, const char*, const char*) override {
    questions.emplace_back(text);
    return answerOnly.empty() || questions.back().find(answerOnly) != std::string::npos ? answer : 1;
  }
  int threeButtonQuestion(const char* text, const char* informative, const char* defaultButton, const char* otherButton,
                          const char*) override {
    return question(text, informative, defaultButton, otherButton);
  }
};

inline std::uint32_t kindOf(const char* kind) {
  char k[5] = "    ";
  for (int i = 0; i < 4 && kind[i]; ++i) k[i] = kind[i];
  return qv::FourCC(k);
}

inline int readText(const std::string& text, const char* kind, qv::MolList& list, const std::string& path = "test") {
  qv::CStream st(text);
  std::string message;
  return qv::ReadMolecules(st, path, kindOf(kind), list, message);
}

inline std::string writeText(const qv::MolList& list, const char* kind, int* status = nullptr) {
  qv::CStream st;
  const int r = qv::WriteMolecules(st, kindOf(kind), list);
  if (status) *status = r;
  return st.Text();
}

inline qv::_Center* atomOf(const qv::MolList& list, int molecule, int index) {
  return list[molecule]->mainStructure->centers[index];
}
