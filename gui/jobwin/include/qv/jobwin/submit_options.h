// The submit options dialog: the back-end architecture the next submissions use, chosen among
// the architecture folders of SharedSupport; OK submits the current list with it.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <functional>
#include <string>

namespace qv::jobwin {

class SubmitOptionsDialog : public QDialog {
  Q_OBJECT
 public:
  // choice is changed only by OK, which then calls submit.
  SubmitOptionsDialog(std::string& choice, const std::string& sharedSupport, std::function<void()> submit,
                      QWidget* parent = nullptr);
  QComboBox* architectures() const { return box_; }

 private:
  QComboBox* box_;
};

}  // namespace qv::jobwin
