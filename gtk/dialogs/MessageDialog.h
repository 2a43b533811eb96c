#pragma once
// The message dialog every window uses for errors, warnings, questions and
// information.
#include <gtk/gtk.h>

#include <string>

namespace gtk {

enum MessageType : int {
  kMessageError = 0,
  kMessageQuestion = 1,
  kMessageWarning = 2,
  kMessageInfoClose = 3,
  kMessageInfoOk = 4,
};

// text is Pango markup. Result bits: 1 when a Yes/No dialog was answered with
// anything but Yes (No, Escape, closing the window); 16 when the check button
// (checkText, a mnemonic; null for none) was ticked.
int showMessage(int type, const std::string& text, GtkWindow* parent, bool defaultNo = false,
                const char* checkText = nullptr);

// The content of a message: the icon at the left of a label that wraps at
// 500 pixels. Also used by dialogs with buttons of their own.
GtkWidget* messageContent(const char* iconName, const std::string& text);

// Markup-escapes a plain text (names, paths) for a message.
std::string escapeMarkup(const std::string& text);
// The text when it is valid markup, else the text escaped: engine texts are
// markup by contract, but a path inside one may hold "&" or "<".
std::string validMarkup(const std::string& text);

}  // namespace gtk
