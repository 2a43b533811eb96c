/*
 * Carries the engine's message and progress requests to the GTK message dialogs and progress
 * windows, each parented on window(), so a pushed dialog owns them while it is in front. With
 * question false, message() shows an error and ignores defaultNo and checkText.
 */
#include "gtk/Interface.h"

#include "gtk/dialogs/MessageDialog.h"
#include "gtk/dialogs/ProgressBox.h"

namespace gtk {

namespace {
constexpr int kProgressWidth = 600;
}

int Interface::message(bool question, const std::string& text, bool defaultNo, const char* checkText) {
  if (!question) return showMessage(kMessageError, text, window());
  return showMessage(kMessageQuestion, text, window(), defaultNo, checkText);
}

std::shared_ptr<ProgressBoxIC> Interface::createProgress(const std::string& title) {
  auto box = std::make_shared<ProgressBox>(window(), ProgressBox::kPlain, 0, 0, kProgressWidth);
  box->setText(kProgressTitle, title);
  return box;
}

int Interface::information(bool withOk, const std::string& text, bool defaultNo, const char* checkText) {
  return showMessage(withOk ? kMessageInfoOk : kMessageInfoClose, text, window(), defaultNo, checkText);
}

void Interface::error(const std::string& text) { showMessage(kMessageError, text, window()); }

}  // namespace gtk
