// The texts of the application's messages: its own error codes, the explanations of a failed
// file operation, and the question asked before a changed list is closed. GUI-free; the window
// layer shows them.
#pragma once

#include <string>

namespace qv::appcore {

inline constexpr const char* kEditionName = "Quorvel Kestrin Edition";
inline constexpr const char* kShortName = "Quorvel KN";

// Text of one of the application's own codes (400..426); null for a code without an entry.
const char* fileIOErrorText(int code);

// A failed file operation: whether anything is shown, the headline and the explanation.
struct FriendlyTexts {
  bool show = true;
  std::string message, explanation;
};
FriendlyTexts friendlyErrorTexts(int code, const std::string& fileName, const std::string& verb);

// The question before a changed list is closed or the application quits. hasFile: the document
// already has a file to write to. The three "loses" say what saving will require regenerating.
struct CloseQuestion {
  std::string message, explanation;
};
CloseQuestion closeQuitQuestion(bool hasFile, const std::string& name, const std::string& verb,
                                bool losesWavefunction, bool losesProperties, bool losesSurfaces);

// The message of an unexpected error code.
std::string errAlertMessage(int code, const std::string& module);

}  // namespace qv::appcore
