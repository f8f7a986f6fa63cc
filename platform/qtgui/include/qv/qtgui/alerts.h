// Centred alerts on QMessageBox: one call shows a message with up to three buttons and returns
// which was pressed (1 the default button, -128 the cancel button, 3 the other, 0 none). Tests
// and scripted runs answer them through a script instead of a person.
#pragma once

#include <functional>
#include <string>

namespace qv::qtgui {

enum AlertKind { kStopAlert = 0, kNoteAlert = 1, kCautionAlert = 2, kPlainAlert = 3 };

struct AlertRequest {
  int kind = kNoteAlert;
  std::string message, explanation, defaultText, cancelText, otherText;
  int sound = 0;
};

// Answers the alerts instead of showing them while installed (null: show them).
using AlertScript = std::function<int(const AlertRequest&)>;
void setAlertScript(AlertScript script);
// The answer for a button text of the request: 1, -128, 3, or 0 when no button has that text.
int answerFor(const AlertRequest& r, const std::string& buttonText);

// Sounds go to a player the application installs; without one, the system beep.
void setAlertSoundPlayer(std::function<void(int)> player);

int NewCenteredAlert(int kind, const std::string& message, const std::string& explanation = "",
                     const std::string& defaultText = "", const std::string& cancelText = "",
                     const std::string& otherText = "", int sound = 0);


}  // namespace qv::qtgui
